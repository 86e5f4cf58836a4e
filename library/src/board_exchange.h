// Single-letter board commands: one command per TCP connection to PortNo,
// answered by a short fixed-length ASCII reply ending in CR.
#ifndef TOLVEX_BOARD_EXCHANGE_H
#define TOLVEX_BOARD_EXCHANGE_H

namespace tolvex {

// Working areas of one command. Replies are read 4 bytes at a time, so a
// reply area holds the expected length plus 3.
inline constexpr int kCommandAreaSize = 12;
inline constexpr int kDaCommandAreaSize = 20;
inline constexpr int kReplyAreaSize = 50;
inline constexpr int kConversionReplyAreaSize = 80;

inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kRefusal = 'N';

// Connects to address:PortNo, sends sendLength bytes of command, collects the
// reply into `reply` (zeroed by the caller) and releases the connection.
// 0, ERR_COMMANDREFUSED for a complete reply starting with "N", or the code
// of the step that failed (connect -100..-108, send -201, read -301..-304,
// ERR_READOVERLENGTH).
int BoardExchange(const char *address, const char *command, int sendLength, unsigned char *reply,
                  int expectedLength);

// Reads into `reply` until a read carries a CR or expectedLength bytes have
// arrived. ERR_READOVERLENGTH when more arrive without a CR; a failing read's
// code (the connection is then already released).
int ReceiveUntilCr(unsigned char *reply, int expectedLength);

// Two hexadecimal characters to a byte, without validation: a space as the
// first character counts as 0, a space as the second makes the result 0.
unsigned char HexPairToByte(const char *pair);
inline unsigned char HexPairToByte(const unsigned char *pair) {
    return HexPairToByte(reinterpret_cast<const char *>(pair));
}

// Four hexadecimal characters, most significant pair first: 0..65535.
unsigned int HexQuadToWord(const char *quad);
inline unsigned int HexQuadToWord(const unsigned char *quad) {
    return HexQuadToWord(reinterpret_cast<const char *>(quad));
}

}  // namespace tolvex

#endif
