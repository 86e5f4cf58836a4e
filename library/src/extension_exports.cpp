// The extension exports of tolvex_ext.h that sit on the library's own rules:
// the time limit, the scan, the block header, the address and MAC checks,
// the AD volts, the version as numbers and the AD status and reading.
#include <cstddef>

#include "ad_converter.h"
#include "block_header.h"
#include "call_lock.h"
#include "discovery.h"
#include "link.h"
#include "tolvex_ext.h"
#include "tolvex_version.h"

namespace {

constexpr int kMinIoTimeoutMs = 1;
constexpr int kMaxIoTimeoutMs = 3600000;
constexpr int kMaxScanWaitMs = 600000;

static_assert(sizeof(TvxModule) == 38 && offsetof(TvxModule, address) == 6 && offsetof(TvxModule, broadcast) == 22,
              "TvxModule is 38 bytes without padding");

}  // namespace

using namespace tolvex;

TOLVEX_API int TOLVEX_CALL Tvx_SetIoTimeout(int milliseconds) {
    const CallGuard guard;
    if (milliseconds < kMinIoTimeoutMs || milliseconds > kMaxIoTimeoutMs) return ERR_ILLEGAL_INPUT_PARAMETER;
    SetIoTimeout(milliseconds);
    return 0;
}

TOLVEX_API int TOLVEX_CALL Tvx_GetIoTimeout(void) {
    const CallGuard guard;
    return IoTimeoutMs;
}

TOLVEX_API int TOLVEX_CALL Tvx_Scan(int waitMs, TvxModule *modules, int capacity, int *overflow) {
    const CallGuard guard;
    if (waitMs < 1 || waitMs > kMaxScanWaitMs || capacity < 0 || (capacity > 0 && modules == nullptr)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    ScanTally tally;
    const int result = ScanModules(waitMs, modules, capacity, &tally);
    if (result != 0) return result;
    if (overflow != nullptr) *overflow = tally.overflow;
    return tally.found;
}

TOLVEX_API int TOLVEX_CALL Tvx_ParseBlockHeader(const char *bytes, int length, int *headerLength,
                                                 int *bodyLength) {
    const CallGuard guard;
    if (bytes == nullptr || headerLength == nullptr || bodyLength == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    int header = 0;
    int body = 0;
    if (!ParseBlockHeader(reinterpret_cast<const unsigned char *>(bytes), length, &header, &body)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    *headerLength = header;
    *bodyLength = body;
    return 0;
}

TOLVEX_API int TOLVEX_CALL Tvx_CheckAddress(const char *address) {
    const CallGuard guard;
    // A host name is looked up through the socket layer, which must be
    // started for that on some systems; the library need not be open.
    std::uint16_t granted = 0;
    const bool started = platform::StartSockets(0x0202, &granted);
    const int result = CheckDeviceAddress(address);
    if (started) platform::StopSockets();
    return result == 0 ? 0 : ERR_ILLEGAL_INPUT_PARAMETER;
}

TOLVEX_API int TOLVEX_CALL Tvx_ParseMac(const char *text, unsigned char *mac) {
    const CallGuard guard;
    unsigned char parsed[kMacLength];
    if (mac == nullptr || ParseMacText(text, parsed) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    for (int i = 0; i < kMacLength; ++i) mac[i] = parsed[i];
    return 0;
}

TOLVEX_API int TOLVEX_CALL Tvx_AdCodeToVolts(int code, int offsetBinary, int range, double *volts) {
    const CallGuard guard;
    if (volts == nullptr || range < 0 || range >= kAdRanges || (offsetBinary != 0 && offsetBinary != 1)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    const int low = offsetBinary ? 0 : -32768;
    if (code < low || code > low + 65535) return ERR_ILLEGAL_INPUT_PARAMETER;
    *volts = AdCodeToVolts(code, offsetBinary != 0, range);
    return 0;
}

TOLVEX_API int TOLVEX_CALL Tvx_GetVersion(int *major, int *minor, int *revision, int *build) {
    const CallGuard guard;
    if (major == nullptr || minor == nullptr || revision == nullptr || build == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    *major = TOLVEX_VERSION_MAJOR;
    *minor = TOLVEX_VERSION_MINOR;
    *revision = TOLVEX_VERSION_REVISION;
    *build = TOLVEX_VERSION_BUILD;
    return 0;
}

TOLVEX_API int TOLVEX_CALL Tvx_AdStatus(const char *address, int *status) {
    const CallGuard guard;
    if (CheckDeviceAddress(address) != 0 || status == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    return AdStatusRead(address, status);
}

TOLVEX_API int TOLVEX_CALL Tvx_AdReadAll(const char *address, int *codes, int *status) {
    const CallGuard guard;
    if (CheckDeviceAddress(address) != 0 || codes == nullptr || status == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    // The status is written once its read has succeeded, the codes only
    // when the whole reading has.
    return AdReadAllWithStatus(address, codes, status);
}
