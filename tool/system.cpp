#include "system.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace tolvextool {
namespace {

std::atomic<bool> interrupted{false};

#ifdef _WIN32
HANDLE interruptEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        interrupted = true;
        if (interruptEvent != nullptr) SetEvent(interruptEvent);
        return TRUE;
    }
    return FALSE;
}
#else
extern "C" void OnSignal(int) { interrupted = true; }
#endif

}  // namespace

long long MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string IsoTime(long long wallClockMs) {
    const std::time_t seconds = static_cast<std::time_t>(wallClockMs / 1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(wallClockMs % 1000));
    return text;
}

void CatchInterrupt() {
#ifdef _WIN32
    if (interruptEvent == nullptr) interruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a pause ends at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return interrupted; }

void SleepUntil(long long deadline) {
    for (;;) {
        if (interrupted) return;
        const long long left = deadline - MonotonicMs();
        if (left <= 0) return;
#ifdef _WIN32
        if (interruptEvent != nullptr)
            WaitForSingleObject(interruptEvent, static_cast<DWORD>(left));
        else
            Sleep(static_cast<DWORD>(left));
#else
        timespec pause{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        nanosleep(&pause, nullptr);  // a signal ends it early
#endif
    }
}

}  // namespace tolvextool
