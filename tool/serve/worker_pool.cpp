#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "output.h"
#include "texts.h"

namespace tolvexserve {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

WorkerPool::WriteOutcome Failure(std::string why) {
    WorkerPool::WriteOutcome outcome;
    outcome.failure = std::move(why);
    return outcome;
}

WorkerPool::WriteOutcome Called(const CallRecord &call) {
    WorkerPool::WriteOutcome outcome;
    outcome.called = true;
    outcome.call = call;
    return outcome;
}

long long NowWallMs() {
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct WorkerPool::Slot {
    size_t board = 0;
    std::shared_ptr<WorkerProcess> process;  // while one runs; under the pool's mutex
    struct Pending {
        Clock::time_point deadline;
        WriteDone done;
    };
    std::map<long long, Pending> pending;  // under the pool's mutex
    std::thread thread;
    std::atomic<bool> finished{false};
};

WorkerPool::WorkerPool(Bench &bench, EventHub &hub, std::function<void()> changed)
    : bench_(bench), hub_(hub), changed_(std::move(changed)) {
    for (size_t i = 0; i < bench_.size(); ++i) {
        auto slot = std::make_unique<Slot>();
        slot->board = i;
        slots_.push_back(std::move(slot));
    }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Start() {
    PrepareWorkerPipes();
    for (auto &slot : slots_) {
        Slot *s = slot.get();
        s->thread = std::thread([this, s] { Serve(*s); });
    }
    watcher_ = std::thread([this] { WatchReplies(); });
}

void WorkerPool::Stop(int graceMs) {
    std::vector<std::shared_ptr<WorkerProcess>> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && !watcher_.joinable()) return;
        stopping_ = true;
        for (auto &slot : slots_)
            if (slot->process) running.push_back(slot->process);
    }
    stopSignal_.notify_all();
    for (auto &process : running) process->CloseInput();
    const auto giveUp = Clock::now() + milliseconds(graceMs);
    for (auto &slot : slots_) {
        while (!slot->finished && Clock::now() < giveUp) std::this_thread::sleep_for(milliseconds(10));
    }
    for (auto &process : running) process->Kill();  // those still inside a call
    for (auto &slot : slots_)
        if (slot->thread.joinable()) slot->thread.join();
    if (watcher_.joinable()) watcher_.join();
}

void WorkerPool::FailPending(Slot &slot, const std::string &why) {
    std::map<long long, Slot::Pending> failed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed.swap(slot.pending);
    }
    for (auto &[id, pending] : failed) pending.done(Failure(why));
}

void WorkerPool::Serve(Slot &slot) {
    const BoardConfig &config = bench_.Config(slot.board);
    const std::string first = BoardToJson(config).dump();
    milliseconds pause(500);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        std::string error;
        std::shared_ptr<WorkerProcess> process = WorkerProcess::Start(&error);
        const auto started = Clock::now();
        if (process && process->WriteLine(first)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.process = process;
                if (stopping_) process->CloseInput();  // Stop() did not see it
            }
            bench_.SetWorkerRunning(slot.board, true);
            std::string line;
            while (process->ReadLine(&line)) {
                WorkerLine parsed;
                if (!ParseWorkerLine(line, &parsed)) continue;
                if (parsed.kind == WorkerLine::Kind::Tick) {
                    hub_.Publish("tick", bench_.ApplyTick(slot.board, parsed.tick));
                    changed_();
                    continue;
                }
                bench_.ApplyCall(slot.board, parsed.reply.call, NowWallMs());
                WriteDone done;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    auto found = slot.pending.find(parsed.reply.id);
                    if (found != slot.pending.end()) {
                        done = std::move(found->second.done);
                        slot.pending.erase(found);
                    }
                }
                if (done) done(Called(parsed.reply.call));
            }
            process->CloseInput();
            const int status = process->Wait();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.process.reset();
            }
            bench_.SetWorkerRunning(slot.board, false);
            FailPending(slot, "the board's worker ended");
            hub_.Publish("tick", bench_.BoardJson(slot.board, false).dump());
            changed_();
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            tolvextool::WriteErr("tolvex serve: " +
                                 tolvextool::Text(tolvextool::TextId::ServeWorkerEnded,
                                                  {config.name, std::to_string(status)}) +
                                 "\n");
        } else {
            if (process) {
                process->Kill();
                process->Wait();
            }
            tolvextool::WriteErr("tolvex serve: " +
                                 tolvextool::Text(tolvextool::TextId::ServeWorkerFailed,
                                                  {config.name, error.empty() ? "no worker" : error}) +
                                 "\n");
        }
        // A worker that ran for a while starts again soon; one that keeps
        // ending waits longer each time, up to 10 s.
        pause = Clock::now() - started > std::chrono::seconds(30) ? milliseconds(500)
                                                                  : std::min(pause * 2, milliseconds(10000));
        std::unique_lock<std::mutex> lock(mutex_);
        stopSignal_.wait_for(lock, pause, [this] { return stopping_; });
    }
    slot.finished = true;
}

void WorkerPool::Write(size_t board, WriteRequest request, WriteDone done) {
    Slot &slot = *slots_[board];
    const BoardConfig &config = bench_.Config(board);
    std::shared_ptr<WorkerProcess> process;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        process = slot.process;
        if (process) {
            request.id = nextId_++;
            // The worker may be in a tick; then the write's own waits.
            const auto limit = milliseconds(std::min(60000, 2 * config.periodMs + 10 * config.waitLimitMs + 1000));
            slot.pending[request.id] = {Clock::now() + limit, done};
        }
    }
    if (!process) {
        done(Failure("the board's worker is not running"));
        return;
    }
    if (!process->WriteLine(FormatWriteRequest(request))) {
        WriteDone failed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = slot.pending.find(request.id);
            if (found != slot.pending.end()) {
                failed = std::move(found->second.done);
                slot.pending.erase(found);
            }
        }
        if (failed) failed(Failure("the board's worker is not running"));
    }
}

void WorkerPool::WatchReplies() {
    for (;;) {
        std::vector<WriteDone> expired;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            stopSignal_.wait_for(lock, milliseconds(200), [this] { return stopping_; });
            const auto now = Clock::now();
            for (auto &slot : slots_) {
                for (auto it = slot->pending.begin(); it != slot->pending.end();) {
                    if (stopping_ || it->second.deadline <= now) {
                        expired.push_back(std::move(it->second.done));
                        it = slot->pending.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (stopping_ && expired.empty()) return;
        }
        for (WriteDone &done : expired) done(Failure("no reply from the board's worker in time"));
    }
}

}  // namespace tolvexserve
