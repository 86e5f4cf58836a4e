// What the call trace needs of the system besides sockets: the environment,
// a file that several processes append lines to, the local time, process and
// thread ids, standard error. Backends: trace_output_posix.cpp,
// trace_output_win32.cpp. Nothing here allocates; every text is the caller's
// buffer. Only the trace calls these, and only while it is switched on.
#ifndef TOLVEX_PLATFORM_TRACE_OUTPUT_H
#define TOLVEX_PLATFORM_TRACE_OUTPUT_H

#include <cstdint>

namespace tolvex::platform {

using TraceFile = std::intptr_t;
inline constexpr TraceFile kNoTraceFile = -1;

// The value of the environment variable `name` into value[0..size), with its
// NUL. false when it is unset, empty or does not fit.
bool ReadEnvironment(const char *name, char *value, int size);

// Opens `path` for appending, creating it when missing: every write lands at
// the end of the file as it is then, also while other processes append to it
// (O_APPEND; FILE_APPEND_DATA, shared for reading, writing and renaming). A
// pipe or device that would block refuses instead. kNoTraceFile with the
// system's reason in reason[0..reasonSize) on failure.
TraceFile OpenTraceFile(const char *path, char *reason, int reasonSize);
void CloseTraceFile(TraceFile file);
// All `count` bytes with one system write. false with the reason when the
// write fails or is short.
bool AppendToTraceFile(TraceFile file, const char *bytes, int count, char *reason, int reasonSize);
// The size of a regular file in bytes; -1 for anything else (a device, a pipe).
long long TraceFileSize(TraceFile file);
// Whether `path` still names the file behind `file` (false once another
// process has renamed it away, or when path names nothing).
bool TraceFileIsAt(TraceFile file, const char *path);
// Renames `from` to `to`, replacing `to`. false with the reason.
bool ReplaceTraceFile(const char *from, const char *to, char *reason, int reasonSize);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
void ReadLocalTime(LocalTime *time);
unsigned long CurrentProcessId();
unsigned long CurrentThreadId();

// Writes the bytes to the process's standard error, if it has one.
void WriteStandardError(const char *bytes, int count);

}  // namespace tolvex::platform

#endif
