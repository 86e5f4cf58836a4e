// A platform backend that plays a board from a fuzz input: the bytes the board
// sends, and a separate list of control bytes that decide, step by step, how
// the transport behaves (chunk sizes, time-outs, failed fetches, failed reads,
// close events, failed connects and sends, datagram faults).
//
// Without control bytes every step succeeds: a connect completes, a read gets
// as many bytes as it asks for, and when the bytes run out the board closes
// the connection (or stays silent, see SetStreamEnd) exactly as the POSIX
// backend reports it: one read event whose read gives 0 bytes, then the close
// event alone.
//
// Every handle is checked: using a socket or event that is not open, or
// closing one twice, aborts the process, so the fuzzer reports it.
#ifndef TOLVEX_FUZZ_FUZZED_PLATFORM_H
#define TOLVEX_FUZZ_FUZZED_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fuzzedplatform {

enum class StreamEnd { Close,
                       Stall };

// One fuzz input split into its parts. The harness's fixed parameters come
// first; then one byte K; then the board's bytes; then K control bytes.
struct Input {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;

    Input(const std::uint8_t *d, std::size_t s) : data(d), size(s) {}
    // Next parameter byte, 0 once the input is used up.
    std::uint8_t Param() { return used < size ? data[used++] : 0; }
};

// Resets the platform (no handles open, nothing delivered) and loads the board's
// bytes and the control bytes from the rest of `input`.
void Load(Input &input);
// Loads explicit parts (for tests of the harness itself).
void Load(const std::uint8_t *board, std::size_t boardSize, const std::uint8_t *control,
          std::size_t controlSize);

void SetStreamEnd(StreamEnd end);
void SetInterfaces(const std::vector<tolvex::platform::InterfaceEntry> &interfaces);

struct Seen {
    int socketsOpen = 0;
    int eventsOpen = 0;
    int connects = 0;            // connects started
    int datagramSockets = 0;     // datagram sockets opened
    bool closedByBoard = false;  // the last connection saw the end of the board's bytes
};
const Seen &Observed();

// Bytes delivered to the library on the current (or last) TCP connection,
// and on all connections together.
const std::vector<std::uint8_t> &DeliveredOnConnection();
const std::vector<std::uint8_t> &DeliveredInTotal();
// What the library sent, per connection, in order.
const std::vector<std::string> &SentPerConnection();
// Source addresses of the datagrams delivered, in order (network byte order).
const std::vector<std::uint32_t> &DatagramSources();

// Aborts with a message: a broken invariant that the fuzzer must report.
[[noreturn]] void Fail(const char *what);
inline void Require(bool condition, const char *what) {
    if (!condition) Fail(what);
}

}  // namespace fuzzedplatform

#endif
