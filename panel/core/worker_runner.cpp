#include "worker_runner.h"

namespace veltrix::core {

WorkerRunner::WorkerRunner(std::function<void()> wake) : wake_(std::move(wake)), worker_([this] { Work(); }) {}

WorkerRunner::~WorkerRunner() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    worker_.join();
}

void WorkerRunner::Run(std::function<void()> call, std::function<void()> then) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.emplace_back(std::move(call), std::move(then));
    }
    ready_.notify_all();
}

void WorkerRunner::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        ready_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) return;  // stopping, nothing left to run
        auto next = std::move(calls_.front());
        calls_.pop_front();
        lock.unlock();
        next.first();
        lock.lock();
        finished_.push_back(std::move(next.second));
        lock.unlock();
        wake_();
        lock.lock();
    }
}

void WorkerRunner::DeliverFinished() {
    while (true) {
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (finished_.empty()) return;
            then = std::move(finished_.front());
            finished_.pop_front();
        }
        if (then) then();
    }
}

}  // namespace veltrix::core
