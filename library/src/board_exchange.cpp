// The exchange behind every single-letter board command.
#include "board_exchange.h"

#include "link.h"
#include "tolvex.h"

namespace tolvex {

int BoardExchange(const char *address, const char *command, int sendLength, unsigned char *reply,
                  int expectedLength) {
    int result = TcpConnect(address, PortNo);
    if (result != 0) return result;
    result = TcpSend(command, sendLength);
    if (result != 0) return result;
    result = ReceiveUntilCr(reply, expectedLength);
    if (result != 0) {
        TcpRelease();  // -400 when the failed read has already released
        return result;
    }
    TcpRelease();
    return reply[0] == kRefusal ? ERR_COMMANDREFUSED : 0;
}

int ReceiveUntilCr(unsigned char *reply, int expectedLength) {
    int total = 0;
    for (;;) {
        int count = 0;
        const int result = TcpReceive(reply + total, &count);
        if (result != 0) return result;
        bool crSeen = false;
        for (int i = 0; i < count; ++i) {
            if (reply[total + i] == kCr) crSeen = true;
        }
        total += count;
        // The CR test comes first: a read past the expected length still
        // completes the reply when it holds a CR.
        if (crSeen) return 0;
        if (total == expectedLength) return 0;
        if (total > expectedLength) return ERR_READOVERLENGTH;
    }
}

namespace {

// Nibble value of one character, on 8 bits; bytes 0x80 and above count as
// below ':' because the comparison is signed.
unsigned char Nibble(char c) {
    const signed char s = static_cast<signed char>(c);
    return static_cast<unsigned char>(s < ':' ? s - 0x30 : s - 0x37);
}

}  // namespace

unsigned char HexPairToByte(const char *pair) {
    const unsigned char high = pair[0] == ' ' ? 0 : Nibble(pair[0]);
    if (pair[1] == ' ') return 0;
    const unsigned char low = Nibble(pair[1]);
    return static_cast<unsigned char>((high << 4) + low);
}

unsigned int HexQuadToWord(const char *quad) {
    return (static_cast<unsigned int>(HexPairToByte(quad)) << 8) + HexPairToByte(quad + 2);
}

}  // namespace tolvex
