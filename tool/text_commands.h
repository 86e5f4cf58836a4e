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
// The reply without the CR, LF and EOT bytes that end it.
std::string WithoutLineEnd(std::string reply);

}  // namespace tolvextool

#endif
