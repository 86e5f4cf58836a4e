// Text of the panel: UTF-16, as both faces' text boxes hold it, so that a
// length counts the characters the boxes count.
#ifndef VELTRIX_CORE_TEXT_H
#define VELTRIX_CORE_TEXT_H

#include <string>
#include <string_view>

namespace veltrix::core {

using Text = std::u16string;

inline const Text kCrLf = u"\r\n";

// ASCII bytes widened one to one.
Text Ascii(std::string_view ascii);
// Decimal text with a minus sign where negative.
Text Decimal(long long value);
// UTF-8 (compiled-in texts, file names) to and from UTF-16.
Text FromUtf8(std::string_view utf8);
std::string ToUtf8(const Text &text);

}  // namespace veltrix::core

#endif
