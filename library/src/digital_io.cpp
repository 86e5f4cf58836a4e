// Digital I/O board and firmware version: "o", "i" and "v" commands.
#include <cstdio>
#include <cstring>

#include "board_exchange.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

using namespace tolvex;

namespace {

inline constexpr int kStateReplyLength = 7;     // 4 framing, 2 hex digits, CR
inline constexpr int kVersionReplyLength = 25;  // 4 framing, 20 text bytes, CR
inline constexpr int kVersionTextOffset = 4;
inline constexpr int kVersionTextLength = 20;

// "o\r" or "i\r": the state byte from reply bytes 4-5.
int ReadStateByte(const char *address, char letter) {
    if (CheckDeviceAddress(address) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    const char command[kCommandAreaSize] = {letter, '\r'};
    unsigned char reply[kReplyAreaSize] = {};
    const int result = BoardExchange(address, command, 2, reply, kStateReplyLength);
    if (result != 0) return result;
    return HexPairToByte(reply + 4);
}

int SetOutput(const char *address, int value) {
    if (CheckDeviceAddress(address) != 0 || (value != 0 && value != 1)) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    char command[kCommandAreaSize];
    std::snprintf(command, sizeof command, "o%02X\r", static_cast<unsigned>(value));
    unsigned char reply[kReplyAreaSize] = {};
    return BoardExchange(address, command, 4, reply, kStateReplyLength);
}

int ReadFirmwareVersion(const char *address, char *text, int textLen) {
    if (CheckDeviceAddress(address) != 0 || textLen == 0 || text == nullptr) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    const char command[kCommandAreaSize] = {'v', '\r'};
    unsigned char reply[kReplyAreaSize] = {};
    const int result = BoardExchange(address, command, 2, reply, kVersionReplyLength);
    if (result != 0) return result;

    // The 20 bytes as they stand (an early CR and zeros included), then a NUL.
    char version[kVersionTextLength + 1];
    std::memcpy(version, reply + kVersionTextOffset, kVersionTextLength);
    version[kVersionTextLength] = '\0';
    // Byte by byte, ending after the first NUL or after textLen bytes.
    for (int i = 0; i < textLen && i <= kVersionTextLength; ++i) {
        text[i] = version[i];
        if (version[i] == '\0') break;
    }
    return 0;
}

}  // namespace

TOLVEX_API int TOLVEX_CALL Kv_IO_Set_Do(const char *address, int value) {
    trace::TracedCall call("Kv_IO_Set_Do", {trace::Address(address), trace::Int("value", value)});
    return call.Return(SetOutput(address, value));
}

TOLVEX_API int TOLVEX_CALL Kv_IO_Get_Do(const char *address) {
    trace::TracedCall call("Kv_IO_Get_Do", {trace::Address(address)});
    return call.Return(ReadStateByte(address, 'o'));
}

TOLVEX_API int TOLVEX_CALL Kv_IO_Get_Di(const char *address) {
    trace::TracedCall call("Kv_IO_Get_Di", {trace::Address(address)});
    return call.Return(ReadStateByte(address, 'i'));
}

TOLVEX_API int TOLVEX_CALL Kv_Get_Firm_Version(const char *address, char *text, int textLen) {
    trace::TracedCall call(
        "Kv_Get_Firm_Version",
        {trace::Address(address), trace::Buffer("text", text), trace::Int("textLen", textLen)});
    return call.Return(ReadFirmwareVersion(address, text, textLen));
}
