// What each kind of misbehaving board does to each family of exports: the
// result code, and how much of the reply a text exchange keeps. Shared by the
// fault matrix and the soak.
#ifndef TOLVEX_TESTS_FAULT_EXPECTATIONS_H
#define TOLVEX_TESTS_FAULT_EXPECTATIONS_H

#include <chrono>
#include <ostream>
#include <string>

#include "fault.h"
#include "tolvex.h"

namespace faults {

using namespace std::chrono_literals;
using tolvexsim::Fault;
using tolvexsim::FaultKind;

// The time limit of every wait in these tests, and delays either side of it.
inline constexpr int kIoTimeoutMs = 200;
inline constexpr auto kDelayInside = 40ms;
inline constexpr auto kDelayOutside = 450ms;
inline constexpr auto kDripDelay = 2ms;
inline constexpr int kPartial = 3;        // reply bytes before a stall or close (board port)
inline constexpr int kPinPartial = 40;    // answer bytes before a stall or close (pin service)
inline constexpr int kTextSize = 100;     // the caller's reply size in the text exchanges
inline constexpr int kNotApplicable = 1;  // never a result code

// 120 bytes without CR or LF: longer than every reply and every caller's size.
inline const std::string kTooLong(120, 'X');

struct Row {
    const char *name;
    Fault board;       // the fault of the board's command service
    Fault pins;        // the fault of the module's pin service
    int sendOnly;      // En_SendStr
    int text;          // En_SendRecvStr, En_SendRecvBytes
    int boardCommand;  // the single-letter board commands
    int pinService;    // Gpio_InOuts, Kv_Output, Kv_InOut, Kv_Input
    // Text exchange: bytes stored (success) or left in the buffer (failure);
    // -1: the whole reply up to its end.
    int textStored;
    // Gpio_InOuts: answer bytes reported; -1: the whole answer.
    int pinCount;
};

inline void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

inline Fault Make(FaultKind kind, int count = 0, std::chrono::milliseconds delay = 20ms, std::string bytes = "") {
    Fault f;
    f.kind = kind;
    f.count = count;
    f.delay = delay;
    f.bytes = std::move(bytes);
    return f;
}

inline const Row kRows[] = {
    {"Healthy", Make(FaultKind::None), Make(FaultKind::None), 0, 0, 0, 0, -1, -1},
    // The connect event comes for a refused connect too; the send then fails.
    {"Refuse", Make(FaultKind::Refuse), Make(FaultKind::Refuse), ERR_SENDERR, ERR_SENDERR, ERR_SENDERR, ERR_SENDERR,
     0, 0},
    {"Silent", Make(FaultKind::Silent), Make(FaultKind::Silent), 0, ERR_TIMEOUT_ONREAD, ERR_TIMEOUT_ONREAD,
     ERR_TIMEOUT_ONREAD, 0, 0},
    {"PartialThenStall", Make(FaultKind::StallAfter, kPartial), Make(FaultKind::StallAfter, kPinPartial), 0,
     ERR_TIMEOUT_ONREAD, ERR_TIMEOUT_ONREAD, ERR_TIMEOUT_ONREAD, kPartial, kPinPartial},
    {"Drip", Make(FaultKind::Drip, 0, kDripDelay), Make(FaultKind::Drip, 0, kDripDelay), 0, 0, 0, 0, -1, -1},
    {"DelayInsideLimit", Make(FaultKind::Delay, 0, kDelayInside), Make(FaultKind::Delay, 0, kDelayInside), 0, 0, 0, 0,
     -1, -1},
    {"DelayPastLimit", Make(FaultKind::Delay, 0, kDelayOutside), Make(FaultKind::Delay, 0, kDelayOutside), 0,
     ERR_TIMEOUT_ONREAD, ERR_TIMEOUT_ONREAD, ERR_TIMEOUT_ONREAD, 0, 0},
    // A close is a read of 0 bytes: it ends a text reply, but a board reply
    // is then incomplete and the next wait finds the close event alone.
    {"CloseAfterN", Make(FaultKind::CloseAfter, kPartial), Make(FaultKind::CloseAfter, kPinPartial), 0, 0,
     ERR_UNEXPECTEDEVENT_ONREAD, ERR_UNEXPECTEDEVENT_ONREAD, kPartial, kPinPartial},
    // Board port: 120 bytes without any CR. Pin service: one byte more than
    // the answer, in the same write.
    {"TooLong", Make(FaultKind::Garbage, 0, 20ms, kTooLong), Make(FaultKind::Extra, 0, 20ms, std::string(1, '\x01')),
     0, 0, ERR_READOVERLENGTH, ERR_UNEXPECTEDEVENT_ONREAD, kTextSize, -1},
    // Bytes after a complete reply are never read.
    {"ExtraAfterReply", Make(FaultKind::Extra), Make(FaultKind::None), 0, 0, 0, 0, -1, -1},
    // Every byte but the terminators replaced: decoded without validation.
    {"Garbage", Make(FaultKind::Garbage), Make(FaultKind::Garbage), 0, 0, 0, 0, -1, -1},
    {"RefusalN", Make(FaultKind::RefuseN), Make(FaultKind::None), 0, 0, ERR_COMMANDREFUSED, kNotApplicable, -1, -1},
};

}  // namespace faults

#endif
