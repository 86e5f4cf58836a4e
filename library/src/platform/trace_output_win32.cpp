// Windows backend of the trace output: a handle opened with FILE_APPEND_DATA
// only (every WriteFile lands at the end of the file) and shared so that
// other processes may append to, read and rename the same file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/trace_output.h"

namespace tolvex::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE ToHandle(TraceFile file) { return reinterpret_cast<HANDLE>(file); }

void PutReason(DWORD error, char *reason, int reasonSize) {
    if (reason == nullptr || reasonSize <= 0) return;
    char text[160] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        text[--length] = '\0';
    }
    std::snprintf(reason, static_cast<size_t>(reasonSize), "%s (error %lu)",
                  length > 0 ? text : "system error", static_cast<unsigned long>(error));
}

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info) {
    return GetFileInformationByHandle(handle, info) != 0;
}

}  // namespace

bool ReadEnvironment(const char *name, char *value, int size) {
    const DWORD length = GetEnvironmentVariableA(name, value, static_cast<DWORD>(size));
    return length > 0 && length < static_cast<DWORD>(size);
}

TraceFile OpenTraceFile(const char *path, char *reason, int reasonSize) {
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        PutReason(GetLastError(), reason, reasonSize);
        return kNoTraceFile;
    }
    return reinterpret_cast<TraceFile>(handle);
}

void CloseTraceFile(TraceFile file) {
    if (file != kNoTraceFile) CloseHandle(ToHandle(file));
}

bool AppendToTraceFile(TraceFile file, const char *bytes, int count, char *reason, int reasonSize) {
    DWORD written = 0;
    if (!WriteFile(ToHandle(file), bytes, static_cast<DWORD>(count), &written, nullptr)) {
        PutReason(GetLastError(), reason, reasonSize);
        return false;
    }
    if (written == static_cast<DWORD>(count)) return true;
    std::snprintf(reason, static_cast<size_t>(reasonSize), "%lu of %d bytes written",
                  static_cast<unsigned long>(written), count);
    return false;
}

long long TraceFileSize(TraceFile file) {
    if (GetFileType(ToHandle(file)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(ToHandle(file), &size)) return -1;
    return size.QuadPart;
}

bool TraceFileIsAt(TraceFile file, const char *path) {
    HANDLE named = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open{}, atPath{};
    const bool same = IdentityOf(ToHandle(file), &open) && IdentityOf(named, &atPath) &&
                      open.dwVolumeSerialNumber == atPath.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == atPath.nFileIndexHigh &&
                      open.nFileIndexLow == atPath.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool ReplaceTraceFile(const char *from, const char *to, char *reason, int reasonSize) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    PutReason(GetLastError(), reason, reasonSize);
    return false;
}

void ReadLocalTime(LocalTime *time) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    *time = LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond, now.wMilliseconds};
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

unsigned long CurrentThreadId() { return GetCurrentThreadId(); }

void WriteStandardError(const char *bytes, int count) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr);
}

}  // namespace tolvex::platform
