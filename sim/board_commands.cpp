#include "board_commands.h"

namespace tolvexsim {

BoardCommandReply HandleBoardCommand(BoardCommandState &state, std::string_view command) {
    BoardReply reply = state.devices.Answer(command);
    return {std::move(reply.bytes), std::chrono::milliseconds(reply.delayMs)};
}

}  // namespace tolvexsim
