// The generic text exchange shared by send, query, block and the port commands.
#ifndef TOLVEX_TOOL_TEXT_COMMANDS_H
#define TOLVEX_TOOL_TEXT_COMMANDS_H

#include <string>

#include "arguments.h"
#include "tool.h"

namespace tolvextool {

inline constexpr long kDefaultReplyMax = 65536;

// The --delimiter option of a parsed command line (default lf).
Delimiter DelimiterOption(const ParsedArgs &parsed);
// Sends command + delimiter text with En_SendStr. A library result code.
int SendText(const std::string &address, const std::string &command, const Delimiter &delimiter);
// Sends command + delimiter text and collects the reply with En_SendRecvStr.
int QueryText(const std::string &address, const std::string &command, const Delimiter &delimiter, long max,
              std::string *reply);
// The text of a reply: without its line end, which is the delimiter byte
// that ends it and, when that byte is LF, one CR right before it. A reply
// that does not end with the delimiter (cut at its size, or the board closed
// the connection) keeps every byte. The Python package's Board.query follows
// the same rule (docs/replies.md; tests/support/reply_endings.tsv).
std::string WithoutLineEnd(std::string reply, unsigned char delimiter);

}  // namespace tolvextool

#endif
