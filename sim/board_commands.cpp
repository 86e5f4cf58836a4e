#include "board_commands.h"

namespace tolvexsim {

// No single-letter command is accepted yet: every one gets the board's refusal.
BoardCommandReply HandleBoardCommand(BoardCommandState &, std::string_view) { return {"N\r", {}}; }

}  // namespace tolvexsim
