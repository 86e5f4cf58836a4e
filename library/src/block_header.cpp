#include "block_header.h"

namespace tolvex {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void FollowBlockHeader(BlockHeader *header, int position, unsigned char byte) {
    if (position == 1) {
        *header = BlockHeader{byte & 0x0F, 0, 0};
    } else if (position >= 2 && header->digitsRead < header->digitCount) {
        header->length = header->length * 10 + (byte & 0x0F);
        if (header->length > kMaxBlockLength) header->length = kMaxBlockLength;
        ++header->digitsRead;
    }
}

bool ParseBlockHeader(const unsigned char *bytes, int length, int *headerLength, int *bodyLength) {
    if (length < 2 || bytes[0] != '#' || !IsDigit(bytes[1])) return false;
    BlockHeader header;
    FollowBlockHeader(&header, 1, bytes[1]);
    if (header.digitCount == 0) {
        *headerLength = 2;
        *bodyLength = -1;
        return true;
    }
    const int end = 2 + header.digitCount;
    if (length < end) return false;
    for (int position = 2; position < end; ++position) {
        if (!IsDigit(bytes[position])) return false;
        FollowBlockHeader(&header, position, bytes[position]);
    }
    *headerLength = end;
    *bodyLength = static_cast<int>(header.length);  // at most 9 digits
    return true;
}

}  // namespace tolvex
