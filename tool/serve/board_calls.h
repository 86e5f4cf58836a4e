// The library calls of one board inside its worker process: one tick of
// polling and the writes. Every call gets the board's limit for each wait
// first and is timed.
#ifndef TOLVEX_TOOL_SERVE_BOARD_CALLS_H
#define TOLVEX_TOOL_SERVE_BOARD_CALLS_H

#include "serve_config.h"
#include "worker_protocol.h"

namespace tolvexserve {

class BoardCalls {
public:
    explicit BoardCalls(BoardConfig board) : board_(std::move(board)) {}

    // Reads everything the board's poll set names. After a call that found
    // no board (a connect failure, a read that timed out) the rest of the
    // tick is left out: each of its waits would last the whole limit too.
    TickReport Tick();
    // One write; the request has passed the server's checks.
    CallRecord Write(const WriteRequest &request);

private:
    bool Open(std::vector<CallRecord> *calls);
    template <class F>
    int Call(const char *exportName, std::vector<CallRecord> *calls, F &&f);

    BoardConfig board_;
    bool opened_ = false;
};

}  // namespace tolvexserve

#endif
