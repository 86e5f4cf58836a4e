// The escapes of command texts (\r \n \t \\ \xNN) and the escaped forms of
// replies for text and JSON output.
#ifndef TOLVEX_TOOL_ESCAPES_H
#define TOLVEX_TOOL_ESCAPES_H

#include <string>

namespace tolvextool {

// Turns \r, \n, \t, \\ and \xNN (two hexadecimal digits) into their bytes.
// Any other backslash sequence is a usage error.
std::string Unescape(const std::string &text);
// Printable ASCII as it is, a backslash as \\, CR, LF and tab as \r \n \t,
// every other byte as \xNN.
std::string EscapeBytes(const std::string &bytes);
// A JSON string of raw bytes: each byte one character U+0000..U+00FF, so
// the bytes come back exactly by taking each character's code.
std::string JsonBytes(const std::string &bytes);
// A JSON string of UTF-8 text.
std::string JsonText(const std::string &text);

}  // namespace tolvextool

#endif
