// The call trace: with TOLVEX_TRACE naming a file at the first call (or
// after Tvx_SetTrace), every export appends one line per call to it: the
// local time, process and thread, the export and its arguments, the result
// with its name, the duration, and what went over the wire in order. Off, it
// costs a flag test per call and per wire step, and opens nothing.
//
// Everything lives in static buffers and is used under the call lock: an
// export creates a TracedCall first (it takes the lock), and the primitives
// beneath it report each connect, send, read and datagram through the hooks
// below. A trace file that fails is closed and said once; the calls go on
// exactly as they would without it.
#ifndef TOLVEX_TRACE_H
#define TOLVEX_TRACE_H

#include <cstdint>
#include <initializer_list>

#include "call_lock.h"

namespace tolvex::trace {

// One argument (or output) of an export as its line shows it.
struct Field {
    enum class Kind : unsigned char {
        Int,       // count: the value
        Text,      // data: NUL-terminated text read up to count bytes, quoted and escaped
        Bytes,     // data: count bytes, quoted and escaped
        Buffer,    // data: a caller's buffer, shown as its address or NULL
        IntAt,     // data: const int *, the value or NULL
        ShortAt,   // data: const short *
        UShortAt,  // data: const unsigned short *
        Shorts,    // data: count shorts
        UShorts,   // data: count unsigned shorts
        Ints,      // data: count ints
        MacBytes,  // data: 6 bytes, shown as 00-20-4A-...
        DoubleAt,  // data: const double *
        Texts,     // data: count rows of rowSize bytes, NUL-terminated texts, up to the first empty
    };
    Kind kind;
    const char *name;
    const void *data;
    int count;
    int rowSize = 0;
};

// Texts are cut at 256 bytes; an address or MAC text is read no further
// than the checks of the exports read it (17 and 18 bytes).
inline constexpr int kShownBytes = 256;
inline constexpr int kAddressTextLimit = 17;
inline constexpr int kMacTextLimit = 18;

inline Field Int(const char *name, int value) { return {Field::Kind::Int, name, nullptr, value}; }
inline Field Text(const char *name, const char *text, int limit = kShownBytes) {
    return {Field::Kind::Text, name, text, limit};
}
inline Field Address(const char *text) { return Text("address", text, kAddressTextLimit); }
inline Field AddressText(const char *name, const char *text) {
    return Text(name, text, kAddressTextLimit);
}
inline Field MacText(const char *name, const char *text) { return Text(name, text, kMacTextLimit); }
inline Field Bytes(const char *name, const void *bytes, int count) {
    return {Field::Kind::Bytes, name, bytes, count};
}
inline Field Buffer(const char *name, const void *buffer) {
    return {Field::Kind::Buffer, name, buffer, 0};
}
inline Field IntAt(const char *name, const int *cell) {
    return {Field::Kind::IntAt, name, cell, 0};
}
inline Field ShortAt(const char *name, const short *cell) {
    return {Field::Kind::ShortAt, name, cell, 0};
}
inline Field UShortAt(const char *name, const unsigned short *cell) {
    return {Field::Kind::UShortAt, name, cell, 0};
}
inline Field Shorts(const char *name, const short *values, int count) {
    return {Field::Kind::Shorts, name, values, count};
}
inline Field UShorts(const char *name, const unsigned short *values, int count) {
    return {Field::Kind::UShorts, name, values, count};
}
inline Field Ints(const char *name, const int *values, int count) {
    return {Field::Kind::Ints, name, values, count};
}
// How many values of a caller's array of `count` (of at most `room`) may be read.
inline int ValuesToShow(int count, int room) {
    return count < 1 ? 0 : (count > room ? room : count);
}
inline Field MacBytes(const char *name, const unsigned char *mac) {
    return {Field::Kind::MacBytes, name, mac, 6};
}
inline Field DoubleAt(const char *name, const double *cell) {
    return {Field::Kind::DoubleAt, name, cell, 0};
}
inline Field Texts(const char *name, const char *rows, int count, int rowSize) {
    return {Field::Kind::Texts, name, rows, count, rowSize};
}

// True while a traced call runs with the trace on: the wire hooks record.
extern bool recording;

void RecordConnect(std::uint32_t address, int port);
void RecordSent(const void *bytes, int count);
// count 0: the peer closed the connection.
void RecordReceived(const void *bytes, int count);
void RecordDatagramSent(std::uint32_t address, int port, const void *bytes, int count);
// count < 0: the receive failed (a datagram too long for the buffer included).
void RecordDatagramReceived(std::uint32_t source, const void *bytes, int count);

// The wire hooks of the primitives: addresses in network byte order.
inline void Connect(std::uint32_t address, int port) {
    if (recording) RecordConnect(address, port);
}
inline void Sent(const void *bytes, int count) {
    if (recording) RecordSent(bytes, count);
}
inline void Received(const void *bytes, int count) {
    if (recording) RecordReceived(bytes, count);
}
inline void DatagramSent(std::uint32_t address, int port, const void *bytes, int count) {
    if (recording) RecordDatagramSent(address, port, bytes, count);
}
inline void DatagramReceived(std::uint32_t source, const void *bytes, int count) {
    if (recording) RecordDatagramReceived(source, bytes, count);
}

// The first thing in every export: holds the call lock until the export
// returns and, with the trace on, starts the call's line. The export ends
// with `return call.Return(result, {outputs})`.
class TracedCall {
public:
    TracedCall(const char *exportName, std::initializer_list<Field> arguments);
    TracedCall(const TracedCall &) = delete;
    TracedCall &operator=(const TracedCall &) = delete;
    // Finishes and writes the line; the outputs are shown after the result
    // of a call that succeeded.
    int Return(int result, std::initializer_list<Field> outputs = {});

private:
    CallGuard guard_;
    bool traced_;
};

// Tvx_SetTrace under the call lock: switches the trace to `path` (nullptr or
// "": off) and writes the call's own line into the trace it leaves on.
int SwitchTrace(const char *path);

}  // namespace tolvex::trace

#endif
