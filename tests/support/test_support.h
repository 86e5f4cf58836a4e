// Helpers shared by the library tests.
#ifndef TOLVEX_TEST_SUPPORT_H
#define TOLVEX_TEST_SUPPORT_H

#include <dirent.h>

#include <chrono>
#include <thread>

namespace tolvex_test {

// Number of file descriptors the process holds now.
inline int OpenDescriptorCount() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
        --count;  // the directory stream itself
    }
    return count;
}

// True when every connection that each server (simulator or TcpServer of
// tolvex_sim) accepted has been closed.
template <typename... Servers>
bool AllConnectionsClosed(const Servers &...servers) {
    return ((servers.ClosedConnectionCount() == servers.ConnectionCount()) && ...);
}

// Waits at most `limit` until `settled()` holds and the process holds
// `descriptors` descriptors again, and returns the count it saw last. For the
// simulated ends of a call's connections, which live in this process: one may
// still wait in the listen queue when a short call returns.
template <typename Settled>
int SettledDescriptorCount(int descriptors, Settled settled,
                           std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const bool done = settled();
        const int open = OpenDescriptorCount();
        if ((done && open == descriptors) || std::chrono::steady_clock::now() > deadline) return open;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace tolvex_test

#endif
