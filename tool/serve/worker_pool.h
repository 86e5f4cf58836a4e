// One worker process per board: started, fed its config, read line by line,
// started again when it ends (after a pause that grows to 10 s). A write goes
// to the board's worker and its reply comes back to the caller; a reply that
// does not come in time is given up.
#ifndef TOLVEX_TOOL_SERVE_WORKER_POOL_H
#define TOLVEX_TOOL_SERVE_WORKER_POOL_H

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "events.h"
#include "worker_process.h"

namespace tolvexserve {

class WorkerPool {
public:
    // What became of a write: the call (code, duration), or no call with
    // the reason (the worker is not running, no reply in time).
    struct WriteOutcome {
        bool called = false;
        CallRecord call;
        std::string failure;
    };
    using WriteDone = std::function<void(WriteOutcome)>;

    // `changed` is called after every event published.
    WorkerPool(Bench &bench, EventHub &hub, std::function<void()> changed);
    ~WorkerPool();

    void Start();
    // Ends every worker: their input closes; those still inside a call after
    // `graceMs` are killed.
    void Stop(int graceMs = 2000);

    void Write(size_t board, WriteRequest request, WriteDone done);

private:
    struct Slot;
    void Serve(Slot &slot);
    void WatchReplies();
    void FailPending(Slot &slot, const std::string &why);

    Bench &bench_;
    EventHub &hub_;
    std::function<void()> changed_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex mutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    long long nextId_ = 1;
    std::thread watcher_;
};

}  // namespace tolvexserve

#endif
