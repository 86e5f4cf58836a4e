#include <windows.h>

#include <mutex>
#include <vector>

#include "worker_process.h"

namespace tolvexserve {
namespace {

// Inheritable handles reach every process started while they exist, so
// workers start one at a time and only the child's ends are inheritable.
std::mutex startMutex;

std::string LastErrorText(const char *what) { return std::string(what) + ": error " + std::to_string(GetLastError()); }

class Win32Worker : public WorkerProcess {
public:
    Win32Worker(PROCESS_INFORMATION info, HANDLE input, HANDLE output)
        : process_(info.hProcess), id_(info.dwProcessId), input_(input), output_(output) {
        CloseHandle(info.hThread);
    }
    ~Win32Worker() override {
        CloseInput();
        Kill();
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(output_);
        CloseHandle(process_);
    }

    bool WriteLine(const std::string &line) override {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (input_ == nullptr) return false;
        const std::string data = line + "\n";
        size_t sent = 0;
        while (sent < data.size()) {
            DWORD n = 0;
            if (!WriteFile(input_, data.data() + sent, static_cast<DWORD>(data.size() - sent), &n, nullptr) || n == 0)
                return false;
            sent += n;
        }
        return true;
    }

    long ReadSome(char *buffer, std::size_t size) override {
        DWORD n = 0;
        if (!ReadFile(output_, buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
        return static_cast<long>(n);
    }

    void CloseInput() override {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (input_ != nullptr) CloseHandle(input_);
        input_ = nullptr;
    }

    void Kill() override { TerminateProcess(process_, 1); }

    int Wait() override {
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

    long long Id() const override { return id_; }

private:
    HANDLE process_;
    DWORD id_;
    HANDLE input_;
    HANDLE output_;
    std::mutex writeMutex_;
};

}  // namespace

void PrepareWorkerPipes() {}

std::unique_ptr<WorkerProcess> WorkerProcess::Start(std::string *error) {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) {
        *error = LastErrorText("cannot find this program");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(startMutex);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr, toWorker = nullptr, fromWorker = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &toWorker, &inherit, 0)) {
        *error = LastErrorText("pipe");
        return nullptr;
    }
    if (!CreatePipe(&fromWorker, &childOutput, &inherit, 0)) {
        *error = LastErrorText("pipe");
        CloseHandle(childInput);
        CloseHandle(toWorker);
        return nullptr;
    }
    SetHandleInformation(toWorker, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromWorker, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + std::wstring(self.data()) + L"\" serve --worker";
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(self.data(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &info);
    const DWORD startError = GetLastError();
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) {
        SetLastError(startError);
        *error = LastErrorText("cannot start a worker");
        CloseHandle(toWorker);
        CloseHandle(fromWorker);
        return nullptr;
    }
    return std::make_unique<Win32Worker>(info, toWorker, fromWorker);
}

}  // namespace tolvexserve
