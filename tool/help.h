// Help texts: the overview and one page per subcommand, each with an example.
// In English whatever the language of the messages: the manual page and the
// bash completion are made from them.
#ifndef TOLVEX_TOOL_HELP_H
#define TOLVEX_TOOL_HELP_H

#include <string>

#define TOLVEX_TOOL_VERSION "1.0"

namespace tolvextool {

// Prints the overview (empty command) or the page of a command (and of its
// subcommand, for ad, da and pins). Returns 0, or 2 for an unknown command.
int PrintHelp(const std::string &command, const std::string &sub);

}  // namespace tolvextool

#endif
