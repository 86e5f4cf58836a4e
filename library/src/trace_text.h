// The text of trace lines, built in fixed buffers: what does not fit is
// dropped, never written past the end.
#ifndef TOLVEX_TRACE_TEXT_H
#define TOLVEX_TRACE_TEXT_H

#include <cstdint>

namespace tolvex::trace {

class LineText {
public:
    constexpr LineText(char *buffer, int capacity) : data_(buffer), capacity_(capacity) {}

    void Clear() { length_ = 0; }
    void Add(const char *text);
    void Add(const char *text, int count);
    void AddChar(char c);
    void AddDecimal(long long value);
    void AddHex(std::uintptr_t value);  // 0x1f2e...
    // Dotted text of an IPv4 address in network byte order.
    void AddAddress(std::uint32_t address);
    // Each byte as itself when printable ASCII, CR as \r, LF as \n, any
    // other byte (a quote and a backslash included) as \xNN: at most 4
    // characters per byte, and never a quote, so that a quoted text ends at
    // its closing quote.
    void AddEscaped(const void *bytes, int count);
    // The local time, process and thread of this moment:
    // "2025-06-01 14:03:22.481 pid=4242 tid=4243".
    void AddStamp();
    // The closing "\n", in place of the last character when the text is full.
    void EndLine();

    const char *data() const { return data_; }
    int length() const { return length_; }
    int room() const { return capacity_ - length_; }

private:
    char *data_;
    int capacity_;
    int length_ = 0;
};

}  // namespace tolvex::trace

#endif
