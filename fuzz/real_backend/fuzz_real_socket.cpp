// The exports of text exchange, board commands and pins over the real POSIX
// backend, against a board that a thread of this process plays over loopback
// (peer_harness.h describes the input).
#include "peer_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    realfuzz::RunInput(data, size);
    return 0;
}
