// The extension exports of tolvex_ext.h that sit on the library's own rules:
// the time limit, the scan, the block header, the address and MAC checks,
// the AD volts, the version as numbers and the AD status and reading.
#include <cstddef>

#include "ad_converter.h"
#include "block_header.h"
#include "discovery.h"
#include "link.h"
#include "tolvex_ext.h"
#include "tolvex_version.h"
#include "trace.h"

namespace {

constexpr int kMinIoTimeoutMs = 1;
constexpr int kMaxIoTimeoutMs = 3600000;
constexpr int kMaxScanWaitMs = 600000;

static_assert(sizeof(TvxModule) == 38 && offsetof(TvxModule, address) == 6 && offsetof(TvxModule, broadcast) == 22,
              "TvxModule is 38 bytes without padding");

}  // namespace

using namespace tolvex;

namespace {

int SetLimit(int milliseconds) {
    if (milliseconds < kMinIoTimeoutMs || milliseconds > kMaxIoTimeoutMs) return ERR_ILLEGAL_INPUT_PARAMETER;
    SetIoTimeout(milliseconds);
    return 0;
}

int Scan(int waitMs, TvxModule *modules, int capacity, int *overflow) {
    if (waitMs < 1 || waitMs > kMaxScanWaitMs || capacity < 0 || (capacity > 0 && modules == nullptr)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    ScanTally tally;
    const int result = ScanModules(waitMs, modules, capacity, &tally);
    if (result != 0) return result;
    if (overflow != nullptr) *overflow = tally.overflow;
    return tally.found;
}

int ParseHeader(const char *bytes, int length, int *headerLength, int *bodyLength) {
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

int CheckAddress(const char *address) {
    // A host name is looked up through the socket layer, which must be
    // started for that on some systems; the library need not be open.
    std::uint16_t granted = 0;
    const bool started = platform::StartSockets(0x0202, &granted);
    const int result = CheckDeviceAddress(address);
    if (started) platform::StopSockets();
    return result == 0 ? 0 : ERR_ILLEGAL_INPUT_PARAMETER;
}

int ParseMac(const char *text, unsigned char *mac) {
    unsigned char parsed[kMacLength];
    if (mac == nullptr || ParseMacText(text, parsed) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    for (int i = 0; i < kMacLength; ++i) mac[i] = parsed[i];
    return 0;
}

int CodeToVolts(int code, int offsetBinary, int range, double *volts) {
    if (volts == nullptr || range < 0 || range >= kAdRanges || (offsetBinary != 0 && offsetBinary != 1)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    const int low = offsetBinary ? 0 : -32768;
    if (code < low || code > low + 65535) return ERR_ILLEGAL_INPUT_PARAMETER;
    *volts = AdCodeToVolts(code, offsetBinary != 0, range);
    return 0;
}

int ReadVersion(int *major, int *minor, int *revision, int *build) {
    if (major == nullptr || minor == nullptr || revision == nullptr || build == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    *major = TOLVEX_VERSION_MAJOR;
    *minor = TOLVEX_VERSION_MINOR;
    *revision = TOLVEX_VERSION_REVISION;
    *build = TOLVEX_VERSION_BUILD;
    return 0;
}

int ReadStatus(const char *address, int *status) {
    if (CheckDeviceAddress(address) != 0 || status == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    return AdStatusRead(address, status);
}

int ReadAll(const char *address, int *codes, int *status) {
    if (CheckDeviceAddress(address) != 0 || codes == nullptr || status == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    // The status is written once its read has succeeded, the codes only
    // when the whole reading has.
    return AdReadAllWithStatus(address, codes, status);
}

}  // namespace

TOLVEX_API int TOLVEX_CALL Tvx_SetIoTimeout(int milliseconds) {
    trace::TracedCall call("Tvx_SetIoTimeout", {trace::Int("milliseconds", milliseconds)});
    return call.Return(SetLimit(milliseconds));
}

TOLVEX_API int TOLVEX_CALL Tvx_GetIoTimeout(void) {
    trace::TracedCall call("Tvx_GetIoTimeout", {});
    return call.Return(IoTimeoutMs);
}

TOLVEX_API int TOLVEX_CALL Tvx_Scan(int waitMs, TvxModule *modules, int capacity, int *overflow) {
    trace::TracedCall call("Tvx_Scan",
                           {trace::Int("waitMs", waitMs), trace::Buffer("modules", modules),
                            trace::Int("capacity", capacity), trace::Buffer("overflow", overflow)});
    return call.Return(Scan(waitMs, modules, capacity, overflow),
                       {trace::IntAt("overflow", overflow)});
}

TOLVEX_API int TOLVEX_CALL Tvx_ParseBlockHeader(const char *bytes, int length, int *headerLength,
                                                int *bodyLength) {
    trace::TracedCall call(
        "Tvx_ParseBlockHeader",
        {trace::Bytes("bytes", bytes, length), trace::Int("length", length),
         trace::Buffer("headerLength", headerLength), trace::Buffer("bodyLength", bodyLength)});
    return call.Return(
        ParseHeader(bytes, length, headerLength, bodyLength),
        {trace::IntAt("headerLength", headerLength), trace::IntAt("bodyLength", bodyLength)});
}

TOLVEX_API int TOLVEX_CALL Tvx_CheckAddress(const char *address) {
    trace::TracedCall call("Tvx_CheckAddress", {trace::Address(address)});
    return call.Return(CheckAddress(address));
}

TOLVEX_API int TOLVEX_CALL Tvx_ParseMac(const char *text, unsigned char *mac) {
    trace::TracedCall call("Tvx_ParseMac",
                           {trace::MacText("text", text), trace::Buffer("mac", mac)});
    return call.Return(ParseMac(text, mac), {trace::MacBytes("mac", mac)});
}

TOLVEX_API int TOLVEX_CALL Tvx_AdCodeToVolts(int code, int offsetBinary, int range, double *volts) {
    trace::TracedCall call("Tvx_AdCodeToVolts",
                           {trace::Int("code", code), trace::Int("offsetBinary", offsetBinary),
                            trace::Int("range", range), trace::Buffer("volts", volts)});
    return call.Return(CodeToVolts(code, offsetBinary, range, volts),
                       {trace::DoubleAt("volts", volts)});
}

TOLVEX_API int TOLVEX_CALL Tvx_GetVersion(int *major, int *minor, int *revision, int *build) {
    trace::TracedCall call("Tvx_GetVersion", {});
    return call.Return(ReadVersion(major, minor, revision, build),
                       {trace::IntAt("major", major), trace::IntAt("minor", minor),
                        trace::IntAt("revision", revision), trace::IntAt("build", build)});
}

TOLVEX_API int TOLVEX_CALL Tvx_AdStatus(const char *address, int *status) {
    trace::TracedCall call("Tvx_AdStatus",
                           {trace::Address(address), trace::Buffer("status", status)});
    return call.Return(ReadStatus(address, status), {trace::Ints("status", status, 4)});
}

TOLVEX_API int TOLVEX_CALL Tvx_AdReadAll(const char *address, int *codes, int *status) {
    trace::TracedCall call("Tvx_AdReadAll", {trace::Address(address), trace::Buffer("codes", codes),
                                             trace::Buffer("status", status)});
    return call.Return(ReadAll(address, codes, status), {trace::Ints("codes", codes, kAdChannels),
                                                         trace::Ints("status", status, 4)});
}
