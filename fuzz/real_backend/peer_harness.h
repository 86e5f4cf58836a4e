// One fuzz input played against the real platform backend: the input picks an
// export and scripts the board that answers it over loopback sockets
// (scripted_peer.h); after the call the harness checks what every call must
// leave behind. A broken rule ends the process with a message starting
// "real socket fuzz:", so the fuzzer, and the replay program, report it.
//
// Input: call selector, size byte, delimiter byte, then the steps of the
// board, one byte each with its operands:
//   0 N B1..BN+1   reply bytes (N+1 of them)
//   1 V L H        V repeated ((H << 8 | L) * 4 + 1) times
//   2              pause
//   3              wait for the library's command
//   4              close in order     5  reset     6  hold the connection open
//   7              the steps that follow are the next connection's
#ifndef TOLVEX_FUZZ_PEER_HARNESS_H
#define TOLVEX_FUZZ_PEER_HARNESS_H

#include <cstddef>
#include <cstdint>

namespace realfuzz {

void RunInput(const std::uint8_t *data, std::size_t size);

}  // namespace realfuzz

#endif
