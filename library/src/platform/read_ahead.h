// The read-ahead under a stream socket's Receive, shared by both backends.
//
// One receive call takes what the kernel holds (up to kReadAheadSize bytes)
// into a static buffer; later Receive calls on the same socket are served
// from it without a system call, and the wait and the event fetch report a
// read while it holds bytes. One exchange at a time, so one buffer; it is
// emptied when its socket is closed and when a connect starts.
#ifndef TOLVEX_PLATFORM_READ_AHEAD_H
#define TOLVEX_PLATFORM_READ_AHEAD_H

#include <cstring>

#include "platform/platform.h"

namespace tolvex::platform::readahead {

inline constexpr int kReadAheadSize = 64 * 1024;

struct Buffer {
    Socket owner = kNoSocket;
    int next = 0;  // first byte not yet handed out
    int end = 0;   // one past the last byte taken from the kernel
    unsigned char bytes[kReadAheadSize];
};
inline Buffer buffer;

inline bool Holds(Socket s) { return buffer.owner == s && buffer.next < buffer.end; }

inline void Forget(Socket s) {
    if (buffer.owner != s) return;
    buffer.owner = kNoSocket;
    buffer.next = buffer.end = 0;
}

inline void Clear() { Forget(buffer.owner); }

// Hands out up to `capacity` buffered bytes of `s`; the count.
inline int Take(Socket s, void *destination, int capacity) {
    if (buffer.owner != s) return 0;
    int n = buffer.end - buffer.next;
    if (n > capacity) n = capacity;
    if (n <= 0) return 0;
    std::memcpy(destination, buffer.bytes + buffer.next, static_cast<std::size_t>(n));
    buffer.next += n;
    return n;
}

// One receive on `s` as the backends do it: from the buffer first; with the
// buffer empty, one call of `receive(socket, area, size)` (the system's recv,
// returning -1, 0 at end of stream, or a count), straight into `destination`
// when the caller asks for at least a buffer's worth, else into the buffer.
template <typename SystemReceive>
int Receive(Socket s, void *destination, int capacity, SystemReceive receive) {
    if (capacity <= 0) return 0;
    if (Holds(s)) return Take(s, destination, capacity);
    if (capacity >= kReadAheadSize) return receive(s, destination, capacity);
    const int got = receive(s, buffer.bytes, kReadAheadSize);
    if (got <= 0) return got;
    buffer.owner = s;
    buffer.next = 0;
    buffer.end = got;
    return Take(s, destination, capacity);
}

}  // namespace tolvex::platform::readahead

#endif
