// Runs the library calls of the handlers on one worker thread, one at a time,
// and hands what follows each call back to the window's thread: the window
// stays alive while a call waits on the network.
#ifndef VELTRIX_CORE_WORKER_RUNNER_H
#define VELTRIX_CORE_WORKER_RUNNER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "panel_core.h"

namespace veltrix::core {

class WorkerRunner : public CallRunner {
public:
    // wake is called on the worker thread after each call; the face makes it
    // post a message to its window, whose thread then calls DeliverFinished.
    explicit WorkerRunner(std::function<void()> wake);
    // Waits for a call that is running, then ends the worker.
    ~WorkerRunner() override;
    WorkerRunner(const WorkerRunner &) = delete;
    WorkerRunner &operator=(const WorkerRunner &) = delete;

    void Run(std::function<void()> call, std::function<void()> then) override;
    // On the window's thread: runs what follows each finished call.
    void DeliverFinished();

private:
    void Work();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> calls_;
    std::deque<std::function<void()>> finished_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace veltrix::core

#endif
