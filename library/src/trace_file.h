// The trace file: switched on by TOLVEX_TRACE at the first call or by
// Tvx_SetTrace, bounded by TOLVEX_TRACE_MAX_MB (past it the file becomes
// FILE.1 and a new one starts), stopped and said once when it fails.
#ifndef TOLVEX_TRACE_FILE_H
#define TOLVEX_TRACE_FILE_H

namespace tolvex::trace {

inline constexpr int kDefaultMaxMegabytes = 64;
// Longest path taken, without the NUL ("FILE.1" must fit as well).
inline constexpr int kMaxPathLength = 4093;

// The environment has been read, or Tvx_SetTrace has decided.
extern bool configured;
// A trace file is open: calls write their lines.
extern bool on;

// Reads TOLVEX_TRACE once; a file named there is opened, or the reason it
// cannot be is said on standard error.
void ConfigureFromEnvironment();
inline void EnsureConfigured() {
    if (!configured) ConfigureFromEnvironment();
}

// Closes the trace that is on, then opens `path` (nullptr or "": none). 0;
// ERR_ILLEGAL_INPUT_PARAMETER for a path longer than kMaxPathLength;
// ERR_MIDDLE_SETIOSTATE when the file cannot be opened or written (said on
// standard error). The trace is off after a failure.
int SwitchFile(const char *path);

// Appends one whole line (its "\n" included) with one write, first starting
// a new file when the line would take the file past its bound.
void WriteLine(const char *bytes, int count);

}  // namespace tolvex::trace

#endif
