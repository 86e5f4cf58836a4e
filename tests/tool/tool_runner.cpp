#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tooltest {
std::vector<std::string> CommandLine(const std::vector<std::string> &args) {
    std::vector<std::string> argv;
    if (const char *runner = std::getenv("TOLVEX_TOOL_RUNNER")) {
        std::istringstream words(runner);
        for (std::string word; words >> word;) argv.push_back(word);
    }
    const char *tool = std::getenv("TOLVEX_TOOL");
    argv.push_back(tool != nullptr && tool[0] != '\0' ? tool : TOLVEX_TOOL_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool UnderRunner() {
    const char *runner = std::getenv("TOLVEX_TOOL_RUNNER");
    return runner != nullptr && runner[0] != '\0';
}

namespace {

// The test's environment without its language settings, then `settings`.
std::vector<std::string> ChildEnvironment(const std::vector<std::string> &settings) {
    std::vector<std::string> out;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        const std::string name = setting.substr(0, setting.find('='));
        if (name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANG" && name != "LANGUAGE") out.push_back(setting);
    }
    out.insert(out.end(), settings.begin(), settings.end());
    return out;
}

}  // namespace

Child::Child(const std::vector<std::string> &args, bool input, const std::vector<std::string> &environment) {
    Start(CommandLine(args), input, environment);
}

std::unique_ptr<Child> Child::Raw(const std::vector<std::string> &argv, bool input) {
    std::unique_ptr<Child> child(new Child());
    child->Start(argv, input);
    return child;
}

void Child::Start(const std::vector<std::string> &argv, bool input, const std::vector<std::string> &environment) {
    int out[2], err[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    if (input && pipe2(in, O_CLOEXEC) != 0) return;
    // Argument and environment arrays made before the fork: the child of a
    // process with threads only calls what is safe there.
    std::vector<char *> pointers;
    for (const std::string &a : argv) pointers.push_back(const_cast<char *>(a.c_str()));
    pointers.push_back(nullptr);
    const std::vector<std::string> own = ChildEnvironment(environment);
    std::vector<char *> settings;
    for (const std::string &setting : own) settings.push_back(const_cast<char *>(setting.c_str()));
    settings.push_back(nullptr);
    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        dup2(input ? in[0] : open("/dev/null", O_RDONLY), 0);
        execvpe(pointers[0], pointers.data(), settings.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (input) {
        close(in[0]);
        inFd_ = in[1];
    }
}

bool Child::Write(const std::string &bytes) {
    return inFd_ >= 0 && write(inFd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    if (inFd_ >= 0) close(inFd_);
}

// Reads what is there (waiting up to timeoutMs); false once both streams ended.
bool Child::Pump(int timeoutMs) {
    pollfd watch[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    const int open = (outFd_ >= 0) + (errFd_ >= 0);
    if (open == 0) return false;
    if (poll(watch, 2, timeoutMs) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (watch[i].fd < 0 || watch[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t got = read(watch[i].fd, buffer, sizeof buffer);
        int &fd = i == 0 ? outFd_ : errFd_;
        if (got <= 0) {
            close(fd);
            fd = -1;
        } else {
            (i == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<size_t>(got));
        }
    }
    return true;
}

bool Child::WaitForOutput(const std::function<bool(const std::string &)> &ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready(outcome_.out)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!Pump(static_cast<int>(left.count()))) return ready(outcome_.out);
    }
    return true;
}

void Child::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Ends at the child's exit, not at the end of its output: a process the child
// started (Wine's wineserver) may hold the pipes open for longer.
Outcome Child::Finish(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage{};
    bool exited = false;
    while (pid_ > 0) {
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            exited = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            exited = wait4(pid_, &status, 0, &usage) == pid_;
            break;
        }
        Pump(20);
    }
    if (exited) {
        outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome_.maxRssKb = usage.ru_maxrss;
    }
    pid_ = -1;
    outcome_.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    // What the child wrote before it ended.
    for (int round = 0; round < 1000 && (outFd_ >= 0 || errFd_ >= 0); ++round) {
        pollfd watch[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (poll(watch, 2, 0) <= 0) break;
        Pump(0);
    }
    return outcome_;
}

std::string TerminalText(const std::string &raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[i]))) ++i;
            continue;
        }
        if (raw[i] != '\r') text += raw[i];
    }
    return text;
}

bool ReadFile(const std::string &path, std::string *text) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    text->clear();
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, got);
    std::fclose(file);
    return true;
}

// Now and then, on a loaded machine, Wine fails to start a program at all:
// its start.exe says so on standard output and the program has not run, so
// nothing reached a board. Such a start is made once more, and said.
bool WineDidNotStart(const Outcome &outcome) {
    return UnderRunner() && outcome.out.rfind("Application could not be started", 0) == 0;
}

Outcome Run(const std::vector<std::string> &args, std::chrono::milliseconds limit,
            const std::vector<std::string> &environment) {
    Outcome outcome = Child(args, false, environment).Finish(limit);
    if (WineDidNotStart(outcome)) {
        std::fprintf(stderr, "tool runner: Wine did not start the program; starting it again. Wine said:\n%s",
                     outcome.out.c_str());
        outcome = Child(args, false, environment).Finish(limit);
    }
    return outcome;
}

}  // namespace tooltest
