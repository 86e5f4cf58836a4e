// The single-letter board commands of the board service (digital I/O,
// firmware version, AD and DA). The text service hands every command that
// does not begin with ":" or "*" to HandleBoardCommand; the boards behind
// them are in board_devices.h.
#ifndef TOLVEX_SIM_BOARD_COMMANDS_H
#define TOLVEX_SIM_BOARD_COMMANDS_H

#include <chrono>
#include <string>
#include <string_view>

#include "board_devices.h"

namespace tolvexsim {

// State of the single-letter commands, kept inside the BoardSimulator and
// reachable from tests through BoardSimulator::WithBoardState.
struct BoardCommandState {
    BoardDevices devices;  // the digital I/O, AD and DA boards (all by default)
};

struct BoardCommandReply {
    std::string bytes;                      // the complete reply, its CR included; empty: no reply
    std::chrono::milliseconds delay{0};     // the board's working time before the first byte
};

// `command`: the command bytes without the byte that ended it (CR, LF or
// EOT). The reply is sent unchanged (faults aside) after `delay`. Called
// with the simulator's state lock held.
BoardCommandReply HandleBoardCommand(BoardCommandState &state, std::string_view command);

}  // namespace tolvexsim

#endif
