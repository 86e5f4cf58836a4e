// The header of a definite-length block (IEEE 488.2): "#", one digit n, n
// length digits, then the body; "#0" opens a block of indefinite length.
#ifndef TOLVEX_BLOCK_HEADER_H
#define TOLVEX_BLOCK_HEADER_H

namespace tolvex {

inline constexpr long long kMaxBlockLength = 0x7FFFFFFF;

// The header as it is followed byte by byte while a reply arrives.
struct BlockHeader {
    int digitCount = 0;    // length digits announced
    int digitsRead = 0;    // length digits read so far
    long long length = 0;  // body length read so far, saturated at kMaxBlockLength
};

// Takes the byte at `position` of a reply that starts with "#": position 1
// announces the digit count, the positions after it carry the length digits.
// Each byte counts by its low 4 bits, as the boards' blocks are read.
void FollowBlockHeader(BlockHeader *header, int position, unsigned char byte);

// The complete header at the start of bytes[0..length): "#", a digit 1-9 and
// as many decimal digits (header 2 + n bytes, *bodyLength the body's length),
// or "#0" (header 2 bytes, *bodyLength -1). false when the bytes hold no
// complete header of that form.
bool ParseBlockHeader(const unsigned char *bytes, int length, int *headerLength, int *bodyLength);

}  // namespace tolvex

#endif
