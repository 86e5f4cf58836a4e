// What the tool writes. Messages are UTF-8 inside the tool and leave it in
// the user's character set: on a Windows console as wide text
// (WriteConsoleW), redirected on Windows as UTF-8, on other systems in the
// locale's character set. Board data (replies, blocks) is written raw.
#ifndef TOLVEX_TOOL_OUTPUT_H
#define TOLVEX_TOOL_OUTPUT_H

#include <cstdio>
#include <string>

namespace tolvextool {

// Binary standard streams, the locale's character set. Call once at start.
void InitOutput();

// A message (UTF-8) to standard output or standard error.
void WriteOut(const std::string &text);
void WriteErr(const std::string &text);
// Bytes exactly as they are.
void WriteRaw(std::FILE *stream, const std::string &bytes);
void FlushOut();

// The constant name of a result code ("ERR_TIMEOUT_ONREAD"), or "UNKNOWN".
std::string ResultName(int code);
// The library's message for a result code in the current language: in
// Japanese the panel's text ("：未定義エラー" for a code without one), in
// English its plain text ("undefined error" for a code the library does not know).
std::string ResultMessage(int code);
// English: "-301 ERR_TIMEOUT_ONREAD: network error: no reply in time";
// Japanese: "-301 ERR_TIMEOUT_ONREAD ：ERR_TIMEOUT_ONREAD              ネットワーク異常".
std::string ResultLine(int code);

}  // namespace tolvextool

#endif
