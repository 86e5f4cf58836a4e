// DA converter board: "d" (all four outputs, or read back) and "t" (one output).
#include "da_converter.h"

#include <cstdio>

#include "board_exchange.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

using namespace tolvex;

namespace {

inline constexpr int kDaReplyLength = 21;  // 4 framing, four codes of 4 digits, CR
inline constexpr int kDaMinValue = -2048;
inline constexpr int kDaMaxValue = 4095;

bool ValueFits(int value) { return value >= kDaMinValue && value <= kDaMaxValue; }

// "d%04X%04X%04X%04X\r" from four output codes.
int SendCodes(const char *address, const unsigned int codes[kDaChannels]) {
    char command[kDaCommandAreaSize];
    std::snprintf(command, sizeof command, "d%04X%04X%04X%04X\r", codes[0] & 0xFFFF,
                  codes[1] & 0xFFFF, codes[2] & 0xFFFF, codes[3] & 0xFFFF);
    unsigned char reply[kReplyAreaSize] = {};
    return BoardExchange(address, command, 18, reply, kDaReplyLength);
}

}  // namespace

namespace tolvex {

unsigned int DaValueToCode(std::int16_t value) {
    return value < 0 ? static_cast<unsigned int>(value + 4096) : static_cast<unsigned int>(value);
}

int DaWriteAll(const char *address, const std::int16_t values[kDaChannels]) {
    unsigned int codes[kDaChannels];
    for (int k = 0; k < kDaChannels; ++k) codes[k] = DaValueToCode(values[k]);
    return SendCodes(address, codes);
}

int DaWriteOne(const char *address, int channel, std::int16_t value) {
    char command[kDaCommandAreaSize];
    std::snprintf(command, sizeof command, "t%02X%04X\r", static_cast<unsigned>(channel - 1),
                  DaValueToCode(value));
    unsigned char reply[kReplyAreaSize] = {};
    return BoardExchange(address, command, 8, reply, kDaReplyLength);
}

int DaReadAll(const char *address, std::uint16_t codes[kDaChannels]) {
    const char command[kDaCommandAreaSize] = {'d', '\r'};
    unsigned char reply[kReplyAreaSize] = {};
    const int result = BoardExchange(address, command, 2, reply, kDaReplyLength);
    if (result != 0) return result;
    for (int k = 0; k < kDaChannels; ++k) {
        codes[k] = static_cast<std::uint16_t>(HexQuadToWord(reply + 4 + 4 * k));
    }
    return 0;
}

}  // namespace tolvex

namespace {

int SetOne(const char *address, int channel, int value) {
    const std::int16_t word = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    if (CheckDeviceAddress(address) != 0 || channel < 1 || channel > kDaChannels ||
        !ValueFits(word)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    return DaWriteOne(address, channel, word);
}

int SetChannels(const char *address, int count, const short *values) {
    if (CheckDeviceAddress(address) != 0 || count < 1 || count > kDaChannels ||
        values == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    for (int k = 0; k < count; ++k) {
        if (!ValueFits(values[k])) return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    if (count == kDaChannels) {
        const std::int16_t all[kDaChannels] = {values[0], values[1], values[2], values[3]};
        return DaWriteAll(address, all);
    }
    // Fewer than four: the caller's array ends at `count`, so the channels
    // beyond it go back to the board with the codes it reports now.
    std::uint16_t present[kDaChannels];
    const int result = DaReadAll(address, present);
    if (result != 0) return result;
    unsigned int codes[kDaChannels];
    for (int k = 0; k < kDaChannels; ++k) {
        codes[k] = k < count ? DaValueToCode(values[k]) : present[k];
    }
    return SendCodes(address, codes);
}

int GetOne(const char *address, int channel, unsigned short *daValue) {
    if (CheckDeviceAddress(address) != 0 || channel < 1 || channel > kDaChannels ||
        daValue == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    std::uint16_t codes[kDaChannels];
    const int result = DaReadAll(address, codes);
    *daValue = result == 0 ? codes[channel - 1] : 0;
    return result;
}

int GetChannels(const char *address, int count, unsigned short *daValues) {
    if (CheckDeviceAddress(address) != 0 || count < 1 || count > kDaChannels ||
        daValues == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    std::uint16_t codes[kDaChannels];
    const int result = DaReadAll(address, codes);
    for (int k = 0; k < count; ++k) daValues[k] = result == 0 ? codes[k] : 0;
    return result;
}

}  // namespace

TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Set(const char *address, int channel, int value) {
    trace::TracedCall call(
        "Kv_Delo_DA_Set",
        {trace::Address(address), trace::Int("channel", channel), trace::Int("value", value)});
    return call.Return(SetOne(address, channel, value));
}

TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Set_MultiChannel(const char *address, int count,
                                                       const short *values) {
    trace::TracedCall call(
        "Kv_Delo_DA_Set_MultiChannel",
        {trace::Address(address), trace::Int("count", count),
         trace::Shorts("values", values, trace::ValuesToShow(count, kDaChannels))});
    return call.Return(SetChannels(address, count, values));
}

TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Get(const char *address, int channel,
                                          unsigned short *daValue) {
    trace::TracedCall call("Kv_Delo_DA_Get",
                           {trace::Address(address), trace::Int("channel", channel),
                            trace::Buffer("daValue", daValue)});
    return call.Return(GetOne(address, channel, daValue), {trace::UShortAt("daValue", daValue)});
}

TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Get_MultiChannel(const char *address, int count,
                                                       unsigned short *daValues) {
    trace::TracedCall call(
        "Kv_Delo_DA_Get_MultiChannel",
        {trace::Address(address), trace::Int("count", count), trace::Buffer("daValues", daValues)});
    return call.Return(
        GetChannels(address, count, daValues),
        {trace::UShorts("daValues", daValues, trace::ValuesToShow(count, kDaChannels))});
}
