// Runs the tolvex program as a child process and collects its standard
// output, standard error and exit status. TOLVEX_TOOL names another build of
// the program (tolvex.exe) and TOLVEX_TOOL_RUNNER the command to run it with
// (wine), so that the same cases run against the Windows build.
//
// The program's language is the child's own: it starts without the test's
// LC_ALL, LC_MESSAGES, LANG and LANGUAGE (so in English, under Wine too),
// with only the NAME=VALUE settings a test gives.
#ifndef TOLVEX_TESTS_TOOL_RUNNER_H
#define TOLVEX_TESTS_TOOL_RUNNER_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tooltest {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    long long elapsedMs = 0;
    long maxRssKb = 0;  // of the child (the runner's for Wine)
};

// The program's command line: the runner's words, the program, `args`.
std::vector<std::string> CommandLine(const std::vector<std::string> &args);
// True when the program runs under a runner (the Windows build under Wine).
bool UnderRunner();

class Child {
public:
    // With `input`, the child's standard input is a pipe that Write() feeds;
    // `environment` holds NAME=VALUE settings of its own.
    explicit Child(const std::vector<std::string> &args, bool input = false,
                   const std::vector<std::string> &environment = {});
    // Runs argv as it is (no runner, no program prepended).
    static std::unique_ptr<Child> Raw(const std::vector<std::string> &argv, bool input);
    bool Write(const std::string &bytes);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Reads output until `ready(out)` holds or `limit` passes; false on time-out or exit.
    bool WaitForOutput(const std::function<bool(const std::string &)> &ready, std::chrono::milliseconds limit);
    void Signal(int signal);
    // Waits for the exit (killing the child after `limit`) and returns everything.
    Outcome Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    bool Pump(int timeoutMs);

    Child() = default;
    void Start(const std::vector<std::string> &argv, bool input, const std::vector<std::string> &environment = {});

    int pid_ = -1;
    int outFd_ = -1, errFd_ = -1, inFd_ = -1;
    std::chrono::steady_clock::time_point started_;
    Outcome outcome_;
};

// A terminal's text without its control sequences (ESC [ ... letter) and CRs.
std::string TerminalText(const std::string &raw);

// The whole content of a file; false when it cannot be read.
bool ReadFile(const std::string &path, std::string *text);

// Runs the program to its end, with the NAME=VALUE settings of `environment`.
Outcome Run(const std::vector<std::string> &args, std::chrono::milliseconds limit = std::chrono::seconds(60),
            const std::vector<std::string> &environment = {});

}  // namespace tooltest

#endif
