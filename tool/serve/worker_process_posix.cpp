#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "worker_process.h"

extern char **environ;

namespace tolvexserve {
namespace {

class PosixWorker : public WorkerProcess {
public:
    PosixWorker(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
    ~PosixWorker() override {
        CloseInput();
        if (output_ >= 0) close(output_);
        if (!reaped_) {
            Kill();
            Wait();
        }
    }

    bool WriteLine(const std::string &line) override {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (input_ < 0) return false;
        const std::string data = line + "\n";
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = write(input_, data.data() + sent, data.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    long ReadSome(char *buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = read(output_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? 0 : static_cast<long>(n);
        }
    }

    void CloseInput() override {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    void Kill() override {
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (!reaped_) kill(pid_, SIGKILL);
    }

    int Wait() override {
        // Waits without reaping, so that the pid stays this worker's (a
        // zombie) until Kill can no longer reach it.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (reaped_) return status_;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    long long Id() const override { return pid_; }

private:
    pid_t pid_;
    int input_;
    int output_;
    std::mutex writeMutex_;
    std::mutex waitMutex_;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace

void PrepareWorkerPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::unique_ptr<WorkerProcess> WorkerProcess::Start(std::string *error) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        *error = std::string("cannot find this program: ") + std::strerror(errno);
        return nullptr;
    }
    self[length] = '\0';
    // Close-on-exec everywhere: another worker started later must not hold
    // this one's pipe ends, or the end of a worker's output would never show.
    int toWorker[2], fromWorker[2];
    if (pipe2(toWorker, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (pipe2(fromWorker, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        close(toWorker[0]);
        close(toWorker[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toWorker[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromWorker[1], STDOUT_FILENO);
    char *argv[] = {self, const_cast<char *>("serve"), const_cast<char *>("--worker"), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toWorker[0]);
    close(fromWorker[1]);
    if (rc != 0) {
        *error = std::string("cannot start a worker: ") + std::strerror(rc);
        close(toWorker[1]);
        close(fromWorker[0]);
        return nullptr;
    }
    return std::make_unique<PosixWorker>(pid, toWorker[1], fromWorker[0]);
}

}  // namespace tolvexserve
