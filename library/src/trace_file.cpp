// The trace file's life: open, bound, rename to FILE.1, stop.
#include "trace_file.h"

#include <cstring>

#include "platform/trace_output.h"
#include "tolvex.h"
#include "tolvex_version.h"
#include "trace_text.h"

namespace tolvex::trace {

bool configured = false;
bool on = false;

namespace {

constexpr long long kMegabyte = 1024 * 1024;
constexpr long long kMaxMegabytes = 1024 * 1024;  // 1 TiB
constexpr int kReasonSize = 200;

platform::TraceFile file = platform::kNoTraceFile;
char path[kMaxPathLength + 1];
char olderPath[kMaxPathLength + 3];  // path + ".1"
long long maxBytes = kDefaultMaxMegabytes * kMegabyte;
// Notes of the trace itself (on, continued, off, stopped), on their own line.
char noteBuffer[2 * kMaxPathLength + 512];

long long ReadMaxBytes() {
    char text[32];
    if (!platform::ReadEnvironment("TOLVEX_TRACE_MAX_MB", text, sizeof text)) {
        return kDefaultMaxMegabytes * kMegabyte;
    }
    long long megabytes = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || megabytes > kMaxMegabytes)
            return kDefaultMaxMegabytes * kMegabyte;
        megabytes = megabytes * 10 + (*c - '0');
    }
    if (megabytes < 1 || megabytes > kMaxMegabytes) return kDefaultMaxMegabytes * kMegabyte;
    return megabytes * kMegabyte;
}

// "Tolvex trace: <what> "<path>": <reason>; trace off" on standard error.
void SayOnStandardError(const char *what, const char *reason) {
    LineText text(noteBuffer, sizeof noteBuffer);
    text.Add("Tolvex trace: ");
    text.Add(what);
    text.Add(" \"");
    text.Add(path);
    text.Add("\": ");
    text.Add(reason);
    text.Add("; trace off\n");
    platform::WriteStandardError(text.data(), text.length());
}

// A note of the trace: "<stamp> trace <words> "<path>"<tail>".
void ComposeNote(LineText &text, const char *words, const char *shownPath, const char *tail) {
    text.AddStamp();
    text.Add(" trace ");
    text.Add(words);
    text.Add(" \"");
    text.AddEscaped(shownPath, static_cast<int>(std::strlen(shownPath)));
    text.AddChar('"');
    text.Add(tail);
    text.AddChar('\n');
}

bool AppendNote(const char *words, const char *shownPath, const char *tail, char *reason) {
    LineText text(noteBuffer, sizeof noteBuffer);
    ComposeNote(text, words, shownPath, tail);
    return platform::AppendToTraceFile(file, text.data(), text.length(), reason, kReasonSize);
}

void CloseCurrent() {
    platform::CloseTraceFile(file);
    file = platform::kNoTraceFile;
    on = false;
}

// The trace cannot go on: said once, in the trace if it takes the line,
// on standard error otherwise; then closed.
void Stop(const char *what, const char *reason) {
    char ignored[kReasonSize];
    bool said = false;
    if (file != platform::kNoTraceFile) {
        LineText text(noteBuffer, sizeof noteBuffer);
        text.AddStamp();
        text.Add(" trace stopped: ");
        text.Add(what);
        text.Add(" \"");
        text.AddEscaped(path, static_cast<int>(std::strlen(path)));
        text.Add("\": ");
        text.AddEscaped(reason, static_cast<int>(std::strlen(reason)));
        text.AddChar('\n');
        said = platform::AppendToTraceFile(file, text.data(), text.length(), ignored, kReasonSize);
    }
    if (!said) SayOnStandardError(what, reason);
    CloseCurrent();
}

// Another file takes the place of a full one: renamed to FILE.1 unless
// another process has renamed it already, then a new FILE.
bool StartNewFile() {
    char reason[kReasonSize];
    if (platform::TraceFileIsAt(file, path) &&
        !platform::ReplaceTraceFile(path, olderPath, reason, sizeof reason)) {
        Stop("cannot rename the full file to FILE.1 for", reason);
        return false;
    }
    const platform::TraceFile next = platform::OpenTraceFile(path, reason, sizeof reason);
    if (next == platform::kNoTraceFile) {
        Stop("cannot start a new file", reason);
        return false;
    }
    platform::CloseTraceFile(file);
    file = next;
    if (!AppendNote("continued: older lines in", olderPath, "", reason)) {
        Stop("cannot write", reason);
        return false;
    }
    return true;
}

int Open(const char *newPath, const char *switchedBy) {
    const std::size_t length = std::strlen(newPath);
    if (length > static_cast<std::size_t>(kMaxPathLength)) {
        path[0] = '\0';
        static const char kTooLong[] = "Tolvex trace: the path is too long; trace off\n";
        platform::WriteStandardError(kTooLong, sizeof kTooLong - 1);
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    std::memcpy(path, newPath, length + 1);
    std::memcpy(olderPath, newPath, length);
    std::memcpy(olderPath + length, ".1", 3);
    maxBytes = ReadMaxBytes();

    char reason[kReasonSize];
    file = platform::OpenTraceFile(path, reason, sizeof reason);
    if (file == platform::kNoTraceFile) {
        SayOnStandardError("cannot open", reason);
        return ERR_MIDDLE_SETIOSTATE;
    }
    on = true;
    char tail[160];
    LineText words(tail, sizeof tail);
    words.Add(" by ");
    words.Add(switchedBy);
    words.Add(", bound ");
    words.AddDecimal(maxBytes / kMegabyte);
    words.Add(" MB, " TOLVEX_VERSION_TEXT);
    words.AddChar('\0');
    if (platform::TraceFileSize(file) >= maxBytes && !StartNewFile()) return ERR_MIDDLE_SETIOSTATE;
    if (!AppendNote("on:", path, tail, reason)) {
        Stop("cannot write", reason);
        return ERR_MIDDLE_SETIOSTATE;
    }
    return 0;
}

}  // namespace

void ConfigureFromEnvironment() {
    configured = true;
    static char named[kMaxPathLength + 2];
    if (!platform::ReadEnvironment("TOLVEX_TRACE", named, sizeof named)) return;
    Open(named, "TOLVEX_TRACE");
}

int SwitchFile(const char *newPath) {
    configured = true;
    if (on) {
        char ignored[kReasonSize];
        AppendNote("off:", path, " by Tvx_SetTrace", ignored);
        CloseCurrent();
    }
    if (newPath == nullptr || newPath[0] == '\0') return 0;
    return Open(newPath, "Tvx_SetTrace");
}

void WriteLine(const char *bytes, int count) {
    if (!on) return;
    const long long size = platform::TraceFileSize(file);
    if (size > 0 && size + count > maxBytes && !StartNewFile()) return;
    char reason[kReasonSize];
    if (!platform::AppendToTraceFile(file, bytes, count, reason, sizeof reason))
        Stop("cannot write", reason);
}

}  // namespace tolvex::trace
