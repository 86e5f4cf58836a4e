// The worker that runs the panel's library calls: off the window's thread, one
// at a time and in order; what follows each call runs only where the window
// delivers it; ending the worker waits for the call that runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "worker_runner.h"

using veltrix::core::WorkerRunner;

namespace {

// The window's side: a wake counter the test waits on, as a message queue would.
struct Window {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    void Wake() {
        std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
        woken.notify_all();
    }
    bool WaitForWakes(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes >= n; });
    }
};

TEST(WorkerRunner, CallsOffTheCallerInOrderThensWhereDelivered) {
    Window window;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order;  // touched by the calls (worker) and, after delivery, by the thens
    std::atomic<int> running{0}, most{0};
    std::vector<std::thread::id> thenThreads;
    {
        WorkerRunner runner([&] { window.Wake(); });
        for (int i = 0; i < 5; ++i) {
            runner.Run(
                [&, i] {
                    most = std::max(most.load(), ++running);
                    EXPECT_NE(std::this_thread::get_id(), caller);
                    order.push_back(i);
                    --running;
                },
                [&] { thenThreads.push_back(std::this_thread::get_id()); });
        }
        ASSERT_TRUE(window.WaitForWakes(5));
        EXPECT_TRUE(thenThreads.empty()) << "nothing follows a call before the window delivers it";
        runner.DeliverFinished();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(most.load(), 1) << "one call at a time";
    ASSERT_EQ(thenThreads.size(), 5u);
    for (const auto &id : thenThreads) EXPECT_EQ(id, caller);
}

TEST(WorkerRunner, EndingWaitsForTheRunningCall) {
    Window window;
    std::atomic<bool> started{false}, finished{false};
    std::promise<void> letGo;
    std::shared_future<void> gate = letGo.get_future().share();
    auto runner = std::make_unique<WorkerRunner>([&] { window.Wake(); });
    runner->Run(
        [&] {
            started = true;
            gate.wait();  // until the test lets go
            finished = true;
        },
        {});
    std::thread release([&] {
        while (!started) std::this_thread::yield();
        letGo.set_value();
    });
    runner.reset();  // returns only after the call
    EXPECT_TRUE(finished);
    release.join();
}

}  // namespace
