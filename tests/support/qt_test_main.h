// QTEST_MAIN for the Qt tests, with one step more before the exit: a bounded
// wait until the process's other threads have ended.
//
// Qt Test runs a watchdog thread, and Qt GUI a pool of threads for image
// work. QTest::qExec and the application's destructor wait for them to
// finish, but each thread drops the last reference to its Qt thread data (152
// bytes, allocated in QThread's constructor) only afterwards, as the thread
// itself ends. When a loaded machine delays that, the leak check that
// AddressSanitizer runs at exit finds the data unreferenced and reports it as
// lost. Once every other thread has ended nothing is left in flight, and the
// check reports only what is really lost.
#ifndef VELTRIX_TESTS_QT_TEST_MAIN_H
#define VELTRIX_TESTS_QT_TEST_MAIN_H

#include <QApplication>
#include <QtTest>

#include <dirent.h>

#include <chrono>
#include <thread>

namespace veltrix_test {

// Threads of this process now (the entries of /proc/self/task).
inline int ThreadCount() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

// Waits at most `limit` until this thread is the process's only one.
inline void AwaitOtherThreadsEnded(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace veltrix_test

// As QTEST_MAIN with QApplication: the application and the test object are
// gone before the wait.
#define VELTRIX_QTEST_MAIN(TestObject)                                 \
    static int RunQtTests(int argc, char *argv[]) {                    \
        QApplication app(argc, argv);                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                       \
        TestObject tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }                                                                  \
    int main(int argc, char *argv[]) {                                 \
        const int status = RunQtTests(argc, argv);                     \
        veltrix_test::AwaitOtherThreadsEnded(std::chrono::seconds(5)); \
        return status;                                                 \
    }

#endif
