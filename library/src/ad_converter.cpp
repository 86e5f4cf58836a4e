// AD converter board: settings "f g s h n p", status "r", conversion "c".
#include "ad_converter.h"

#include <cstdint>
#include <cstdio>

#include "board_exchange.h"
#include "export_alias.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

using namespace tolvex;

namespace {

// Turns the AD board's settings and readings into short text commands, runs each through
// BoardExchange and decodes the hex digits of the reply. Fixed-range settings pass through
// CheckedSetting to SendSetting; the cyclic pair is masked instead and goes to SendSetting
// directly. A reading takes two exchanges in a fixed order, because the status supplies the
// offset-binary flag, timing factor and sample count needed to choose the wait and to average the
// sums that the conversion returns. No board settings are cached here, so each reading asks for
// the status again.
inline constexpr int kSetReplyLength = 7;
inline constexpr int kStatusReplyLength = 12;
inline constexpr int kConversionReplyLength = 53;
// With 255 samples the largest positive sum is 255 * 32767 = 0x7F7F01, below this limit, and the
// most negative wraps to exactly 0x808000, so one comparison separates the signs.
inline constexpr unsigned int kNegativeSumThreshold = 0x808000;  // 255 samples of -32768

// One setting: "<letter><two digits>\r", 4 bytes sent, 7 expected.
int SendSetting(const char *address, const char *format, int value) {
    char command[kCommandAreaSize];
    std::snprintf(command, sizeof command, format, value);
    unsigned char reply[kReplyAreaSize] = {};
    return BoardExchange(address, command, 4, reply, kSetReplyLength);
}

// The range also protects the fixed send length: 255 formats as two digits, while 256 would give
// three and push the CR out of the 4 bytes sent.
int CheckedSetting(const char *address, const char *format, int value, int low, int high) {
    if (CheckDeviceAddress(address) != 0 || value < low || value > high) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    return SendSetting(address, format, value);
}

int SetCyclic(const char *address, int first, int second) {
    if (CheckDeviceAddress(address) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    return SendSetting(address, "p%02X\r", ((first & 0x0F) << 4) | (second & 0x0F));
}

int GetCyclic(const char *address, unsigned short *first, unsigned short *second) {
    if (CheckDeviceAddress(address) != 0 || first == nullptr || second == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    const char command[kCommandAreaSize] = {'p', '\r'};
    unsigned char reply[kReplyAreaSize] = {};
    const int result = BoardExchange(address, command, 2, reply, kSetReplyLength);
    // Written on every path: the digits' low 4 bits, not hex-decoded.
    *first = static_cast<unsigned short>(reply[4] & 0x0F);
    *second = static_cast<unsigned short>(reply[5] & 0x0F);
    return result;
}

}  // namespace

namespace tolvex {

int AdStatusRead(const char *address, int fields[4]) {
    const char command[kCommandAreaSize] = {'r', '\r'};
    unsigned char reply[kReplyAreaSize] = {};
    const int result = BoardExchange(address, command, 2, reply, kStatusReplyLength);
    if (result != 0) return result;
    // The pairs start at reply bytes 4, 6, 8 and 10, so the last one ends exactly at the 12-byte
    // reply length.
    for (int i = 0; i < 4; ++i) fields[i] = HexPairToByte(reply + 4 + 2 * i);
    return 0;
}

// Sign-extends the sum, then adds half a unit away from zero before the truncating cast. For
// example, 0xFFFFFD with 2 samples is -3 / 2 = -1.5, becomes -2.0 and gives -2, or 32766 in offset
// binary.
int AdChannelResult(unsigned int sum24, int samples, int offsetBinary) {
    sum24 &= 0xFFFFFF;
    long sum = static_cast<long>(sum24);
    if (sum24 >= kNegativeSumThreshold) sum -= 0x1000000;
    double average = static_cast<double>(sum) / samples;
    average += average > 0 ? 0.5 : -0.5;
    const long rounded = static_cast<long>(average);  // toward zero
    const int value = static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded & 0xFFFF));
    return offsetBinary != 0 ? value + 32768 : value;
}

double AdCodeToVolts(int code, bool offsetBinary, int range) {
    const double fullScale = (range == 1 || range == 3) ? 5.0 : 10.0;
    const int signedCode = offsetBinary ? code - 32768 : code;
    if (range >= 2) return (signedCode + 32768) / 65536.0 * fullScale;  // unipolar
    return signedCode / 32768.0 * fullScale;
}

int AdReadAll(const char *address, int results[kAdChannels]) {
    int status[4];
    return AdReadAllWithStatus(address, results, status);
}

int AdReadAllWithStatus(const char *address, int results[kAdChannels], int status[4]) {
    int result = AdStatusRead(address, status);
    if (result != 0) return result;
    const int offsetBinary = status[0];
    const int timingFactor = status[2];
    const int samples = status[3];
    // Must come before the division in AdChannelResult: dividing by 0 there gives an infinity or
    // NaN, and casting that to long is undefined.
    if (samples == 0) return ERR_MIDDLE_GETIOSTATE;  // nothing to average over

    const int product = timingFactor * samples;
    // Half of 10000 is the 5000 ms default, so this never shortens the wait; a factor of 200 with
    // 100 samples gives 10000 ms.
    if (product > kAdSlowConversionProduct) SetIoTimeout(product / 2);
    const char command[kCommandAreaSize] = {'c', '\r'};
    unsigned char reply[kConversionReplyAreaSize] = {};
    result = BoardExchange(address, command, 2, reply, kConversionReplyLength);
    // Reset before the result is checked, so a failed conversion also leaves the default limit
    // behind.
    SetIoTimeout(kDefaultIoTimeoutMs);
    if (result != 0) return result;

    for (int k = 0; k < kAdChannels; ++k) {
        // Each channel has six hex digits, high byte first; channel 8 occupies bytes 46 to 51 of
        // the 53.
        const unsigned char *digits = reply + 4 + 6 * k;
        const unsigned int sum = (static_cast<unsigned int>(HexPairToByte(digits)) << 16) |
                                 (static_cast<unsigned int>(HexPairToByte(digits + 2)) << 8) |
                                 HexPairToByte(digits + 4);
        results[k] = AdChannelResult(sum, samples, offsetBinary);
    }
    return 0;
}

}  // namespace tolvex

namespace {

int ReadChannel(const char *address, int channel, unsigned short *adValue) {
    if (CheckDeviceAddress(address) != 0 || channel < 1 || channel > kAdChannels ||
        adValue == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    int results[kAdChannels] = {};
    const int result = AdReadAll(address, results);
    if (result == 0) *adValue = static_cast<unsigned short>(results[channel - 1] & 0xFFFF);
    return result;
}

int ReadChannels(const char *address, int count, unsigned short *adValues) {
    if (CheckDeviceAddress(address) != 0 || count < 1 || count > kAdChannels ||
        adValues == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    int results[kAdChannels] = {};
    const int result = AdReadAll(address, results);
    if (result != 0) return result;
    for (int k = 0; k < count; ++k) adValues[k] = static_cast<unsigned short>(results[k] & 0xFFFF);
    return 0;
}

}  // namespace

// Also exported as Kv_Delo_DA_Set_OffsetBinary: the DA board takes the same
// "f" command.
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_OffsetBinary(const char *address, int value) {
    trace::TracedCall call("Kv_Ranu_AD_Set_OffsetBinary",
                           {trace::Address(address), trace::Int("value", value)});
    return call.Return(CheckedSetting(address, "f%02X\r", value, 0, 1));
}

TOLVEX_EXPORT_ALIAS(Kv_Delo_DA_Set_OffsetBinary, Kv_Ranu_AD_Set_OffsetBinary)

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_Range(const char *address, int value) {
    trace::TracedCall call("Kv_Ranu_AD_Set_Range",
                           {trace::Address(address), trace::Int("value", value)});
    return call.Return(CheckedSetting(address, "g%02d\r", value, 0, 3));
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_ScanSpeed(const char *address, int value) {
    trace::TracedCall call("Kv_Ranu_AD_Set_ScanSpeed",
                           {trace::Address(address), trace::Int("value", value)});
    return call.Return(CheckedSetting(address, "s%02X\r", value, 0, 255));
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_ChannelInterval(const char *address, int value) {
    trace::TracedCall call("Kv_Ranu_AD_Set_ChannelInterval",
                           {trace::Address(address), trace::Int("value", value)});
    return call.Return(CheckedSetting(address, "h%02X\r", value, 1, 255));
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_NumOfSampling(const char *address, int value) {
    trace::TracedCall call("Kv_Ranu_AD_Set_NumOfSampling",
                           {trace::Address(address), trace::Int("value", value)});
    return call.Return(CheckedSetting(address, "n%02X\r", value, 1, 255));
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_Cyclic(const char *address, int first, int second) {
    trace::TracedCall call(
        "Kv_Ranu_AD_Set_Cyclic",
        {trace::Address(address), trace::Int("first", first), trace::Int("second", second)});
    return call.Return(SetCyclic(address, first, second));
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get_Cyclic(const char *address, unsigned short *first,
                                                 unsigned short *second) {
    trace::TracedCall call(
        "Kv_Ranu_AD_Get_Cyclic",
        {trace::Address(address), trace::Buffer("first", first), trace::Buffer("second", second)});
    return call.Return(GetCyclic(address, first, second),
                       {trace::UShortAt("first", first), trace::UShortAt("second", second)});
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get(const char *address, int channel, unsigned short *adValue) {
    trace::TracedCall call("Kv_Ranu_AD_Get",
                           {trace::Address(address), trace::Int("channel", channel),
                            trace::Buffer("adValue", adValue)});
    return call.Return(ReadChannel(address, channel, adValue),
                       {trace::UShortAt("adValue", adValue)});
}

TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get_MultiChannel(const char *address, int count,
                                                       unsigned short *adValues) {
    trace::TracedCall call(
        "Kv_Ranu_AD_Get_MultiChannel",
        {trace::Address(address), trace::Int("count", count), trace::Buffer("adValues", adValues)});
    return call.Return(
        ReadChannels(address, count, adValues),
        {trace::UShorts("adValues", adValues, trace::ValuesToShow(count, kAdChannels))});
}
