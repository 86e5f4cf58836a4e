// Clock, time stamps, pauses and Ctrl-C for the tool (the library has no
// timing of its own beyond each wait).
#ifndef TOLVEX_TOOL_SYSTEM_H
#define TOLVEX_TOOL_SYSTEM_H

#include <string>

namespace tolvextool {

// Milliseconds of a monotonic clock.
long long MonotonicMs();
// Milliseconds since 1970-01-01 UTC.
long long WallClockMs();
// ISO-8601 UTC with milliseconds: 2026-12-22T20:05:01.123Z
std::string IsoTime(long long wallClockMs);

// From now on Ctrl-C (SIGINT, SIGTERM; the console's Ctrl-C and Ctrl-Break
// on Windows) only sets a flag: the program ends where it chooses to.
void CatchInterrupt();
bool Interrupted();
// Sleeps until MonotonicMs() reaches `deadline` or Ctrl-C comes.
void SleepUntil(long long deadline);

}  // namespace tolvextool

#endif
