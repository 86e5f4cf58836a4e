// Trace line text: escapes, numbers, time stamps.
#include "trace_text.h"

#include <cstring>

#include "link.h"
#include "platform/trace_output.h"

namespace tolvex::trace {

void LineText::Add(const char *text) { Add(text, static_cast<int>(std::strlen(text))); }

void LineText::Add(const char *text, int count) {
    if (count > room()) count = room();
    if (count <= 0) return;
    std::memcpy(data_ + length_, text, static_cast<std::size_t>(count));
    length_ += count;
}

void LineText::AddChar(char c) {
    if (room() > 0) data_[length_++] = c;
}

void LineText::AddDecimal(long long value) {
    char digits[24];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) AddChar('-');
    while (n > 0) AddChar(digits[--n]);
}

void LineText::AddHex(std::uintptr_t value) {
    static const char kDigits[] = "0123456789abcdef";
    char digits[2 * sizeof value];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    Add("0x");
    while (n > 0) AddChar(digits[--n]);
}

void LineText::AddAddress(std::uint32_t address) {
    char text[16];
    FormatDottedAddress(address, text);
    Add(text);
}

void LineText::AddEscaped(const void *bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (int i = 0; i < count && room() >= 4; ++i) {
        const unsigned char c = p[i];
        if (c == '\r') {
            Add("\\r", 2);
        } else if (c == '\n') {
            Add("\\n", 2);
        } else if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            AddChar(static_cast<char>(c));
        } else {
            const char escape[4] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
            Add(escape, 4);
        }
    }
}

void LineText::EndLine() {
    if (room() == 0) --length_;
    AddChar('\n');
}

namespace {
void AddPadded(LineText &text, int value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.Add(digits, width);
}
}  // namespace

void LineText::AddStamp() {
    platform::LocalTime now{};
    platform::ReadLocalTime(&now);
    AddPadded(*this, now.year, 4);
    AddChar('-');
    AddPadded(*this, now.month, 2);
    AddChar('-');
    AddPadded(*this, now.day, 2);
    AddChar(' ');
    AddPadded(*this, now.hour, 2);
    AddChar(':');
    AddPadded(*this, now.minute, 2);
    AddChar(':');
    AddPadded(*this, now.second, 2);
    AddChar('.');
    AddPadded(*this, now.millisecond, 3);
    Add(" pid=");
    AddDecimal(static_cast<long long>(platform::CurrentProcessId()));
    Add(" tid=");
    AddDecimal(static_cast<long long>(platform::CurrentThreadId()));
}

}  // namespace tolvex::trace
