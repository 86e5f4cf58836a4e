// Text as it crosses to the library: the system code page (code page 932 on a
// Japanese Windows; the locale's character set on Linux), converted by the
// system's own conversion. Characters the code page lacks become "?".
#ifndef VELTRIX_CORE_CODE_PAGE_H
#define VELTRIX_CORE_CODE_PAGE_H

#include <cstddef>
#include <string>

#include "text.h"

namespace veltrix::core {

std::string ToSystemCodePage(const Text &text);
// Bytes that are no text of the code page become U+FFFD.
Text FromSystemCodePage(const char *bytes, std::size_t count);

// Text of a library buffer: its first length bytes, bounded by the buffer's
// capacity (a length below 0 gives no text).
Text BufferText(const char *buffer, int length, int capacity);

}  // namespace veltrix::core

#endif
