// The worker process of `tolvex serve`: one board, its own library
// instance. Reads the board's config on the first line of standard input,
// then write requests; writes a report of every tick and a reply to every
// write on standard output. Ends when standard input ends.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "board_calls.h"
#include "serve.h"

namespace tolvexserve {
namespace {

using Clock = std::chrono::steady_clock;

// Standard input, read on a thread of its own so that the poll loop can wait
// for a request and for the next tick at once.
class RequestQueue {
public:
    void Push(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_one();
    }
    void End() {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_one();
    }
    // A line, or nothing at `deadline` or once input has ended (*ended).
    bool WaitPop(Clock::time_point deadline, std::string *line, bool *ended) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, deadline, [this] { return !lines_.empty() || ended_; });
        *ended = ended_ && lines_.empty();
        if (lines_.empty()) return false;
        *line = std::move(lines_.front());
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

void WriteLine(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int RunWorker() {
#ifndef _WIN32
    // Ctrl-C reaches the whole process group: the server ends its workers.
    std::signal(SIGINT, SIG_IGN);
#endif
    std::string first;
    if (!std::getline(std::cin, first)) return 2;
    BoardConfig board;
    try {
        board = BoardFromJson(nlohmann::json::parse(first));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tolvex serve worker: bad board: %s\n", error.what());
        return 2;
    }
    RequestQueue queue;
    std::thread([&queue] {
        std::string line;
        while (std::getline(std::cin, line)) queue.Push(line);
        queue.End();
    }).detach();

    BoardCalls calls(board);
    const auto period = std::chrono::milliseconds(board.periodMs);
    Clock::time_point due = Clock::now();
    int late = 0;
    for (;;) {
        std::string line;
        bool ended = false;
        if (queue.WaitPop(due, &line, &ended)) {
            WriteRequest request;
            if (ParseWriteRequest(line, &request)) WriteLine(FormatWriteReply({request.id, calls.Write(request)}));
        } else if (ended) {
            return 0;
        }
        Clock::time_point now = Clock::now();
        if (now < due) continue;
        // Ticks that came due while a tick or a write ran are skipped: the
        // next tick is the first one still ahead.
        TickReport tick = calls.Tick();
        tick.late = late;
        WriteLine(FormatTick(tick));
        now = Clock::now();
        due += period;
        late = 0;
        while (due <= now) {
            due += period;
            ++late;
        }
    }
}

}  // namespace tolvexserve
