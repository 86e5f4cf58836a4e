// POSIX backend of the trace output: open(2) with O_APPEND, one write(2) per
// line, localtime_r for the time stamp.
#include "platform/trace_output.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolvex::platform {
namespace {

// strerror_r comes in two shapes (GNU: returns the text; XSI: fills the buffer).
[[maybe_unused]] const char *ErrorText(char *text, char *) { return text; }
[[maybe_unused]] const char *ErrorText(int, char *buffer) { return buffer; }

void PutReason(int error, char *reason, int reasonSize) {
    if (reason == nullptr || reasonSize <= 0) return;
    char buffer[128] = "";
    const char *text = ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
    std::snprintf(reason, static_cast<size_t>(reasonSize), "%s (errno %d)", text, error);
}

}  // namespace

bool ReadEnvironment(const char *name, char *value, int size) {
    const char *found = std::getenv(name);
    if (found == nullptr || found[0] == '\0') return false;
    const size_t length = strlen(found);
    if (length + 1 > static_cast<size_t>(size)) return false;
    memcpy(value, found, length + 1);
    return true;
}

TraceFile OpenTraceFile(const char *path, char *reason, int reasonSize) {
    int fd;
    do {
        fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        PutReason(errno, reason, reasonSize);
        return kNoTraceFile;
    }
    return fd;
}

void CloseTraceFile(TraceFile file) {
    if (file != kNoTraceFile) close(static_cast<int>(file));
}

namespace {
ssize_t WriteOnce(TraceFile file, const char *bytes, size_t count) {
    ssize_t written;
    do {
        written = write(static_cast<int>(file), bytes, count);
    } while (written < 0 && errno == EINTR);
    return written;
}
}  // namespace

bool AppendToTraceFile(TraceFile file, const char *bytes, int count, char *reason, int reasonSize) {
    const ssize_t written = WriteOnce(file, bytes, static_cast<size_t>(count));
    if (written == count) return true;
    if (written < 0) {
        PutReason(errno, reason, reasonSize);
        return false;
    }
    // Cut short (a full disk): the rest once more, which completes the line
    // or gives the reason.
    const ssize_t rest = WriteOnce(file, bytes + written, static_cast<size_t>(count - written));
    if (rest == count - written) return true;
    char why[160] = "cut short";
    if (rest < 0) PutReason(errno, why, sizeof why);
    std::snprintf(reason, static_cast<size_t>(reasonSize), "%s, %ld of %d bytes written", why,
                  static_cast<long>(written + (rest > 0 ? rest : 0)), count);
    return false;
}

long long TraceFileSize(TraceFile file) {
    struct stat info {};
    if (fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_size);
}

bool TraceFileIsAt(TraceFile file, const char *path) {
    struct stat open {
    }, named{};
    if (fstat(static_cast<int>(file), &open) != 0 || stat(path, &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool ReplaceTraceFile(const char *from, const char *to, char *reason, int reasonSize) {
    if (rename(from, to) == 0) return true;
    PutReason(errno, reason, reasonSize);
    return false;
}

void ReadLocalTime(LocalTime *time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    *time = LocalTime{parts.tm_year + 1900,
                      parts.tm_mon + 1,
                      parts.tm_mday,
                      parts.tm_hour,
                      parts.tm_min,
                      parts.tm_sec,
                      static_cast<int>(now.tv_nsec / 1000000)};
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

unsigned long CurrentThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

void WriteStandardError(const char *bytes, int count) {
    ssize_t rc;
    do {
        rc = write(STDERR_FILENO, bytes, static_cast<size_t>(count));
    } while (rc < 0 && errno == EINTR);
}

}  // namespace tolvex::platform
