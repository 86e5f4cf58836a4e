// The trace file as programs meet it: trace_client (the shipped library,
// TOLVEX_TRACE in its environment) against the simulated board. Many writers
// into one file lose no line; a file that cannot be opened or written, or
// that outgrows its bound, changes no result and no byte on the wire; off,
// the library opens nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board_simulator.h"
#include "tool_runner.h"
#include "trace_lines.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 20;

std::string Slurp(const std::string &path) {
    std::string text;
    tooltest::ReadFile(path, &text);
    return text;
}

long long FileSize(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

tooltest::Outcome RunProgram(const std::vector<std::string> &argv) {
    return tooltest::Child::Raw(argv, false)->Finish(60s);
}

int Count(const std::string &text, const std::string &what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TraceFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start(&error)) << error;
        char folder[] = "/tmp/tolvex-trace-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        chmod(folder_.c_str(), 0755);  // a client run as another user reaches its files
        port_ = std::to_string(sim_.port());
    }
    void TearDown() override {
        sim_.Stop();
        RunProgram({"rm", "-rf", folder_});
    }

    // The client with `environment` ("NAME=VALUE", or "-u NAME" pairs for
    // env(1)), behind `prefix` (a command that runs the rest).
    static std::unique_ptr<tooltest::Child> Start(const std::vector<std::string> &environment,
                                                  const std::vector<std::string> &args,
                                                  const std::vector<std::string> &prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back("env");
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(TOLVEX_TRACE_CLIENT);
        argv.insert(argv.end(), args.begin(), args.end());
        return tooltest::Child::Raw(argv, false);
    }
    static tooltest::Outcome Run(const std::vector<std::string> &environment,
                                 const std::vector<std::string> &args,
                                 const std::vector<std::string> &prefix = {}) {
        return Start(environment, args, prefix)->Finish(60s);
    }

    // Every round of calls, and the bytes the board received in them.
    struct Calls {
        tooltest::Outcome outcome;
        std::vector<std::string> wire;
    };
    Calls RunCalls(const std::vector<std::string> &environment, const std::vector<std::string> &prefix = {}) {
        const std::size_t before = sim_.Received().size();
        Calls calls{Run(environment, {"calls", "127.0.0.1", port_, std::to_string(kRounds)}, prefix), {}};
        EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), 3s));
        const std::vector<std::string> all = sim_.Received();
        calls.wire.assign(all.begin() + static_cast<long>(before), all.end());
        return calls;
    }

    std::string Path(const std::string &name) const { return folder_ + "/" + name; }

    tolvexsim::BoardSimulator sim_;
    std::string folder_, port_;
};

// 8 threads in each of two processes, all calls into one file: every line
// whole and parseable, as many lines as each thread made calls.
TEST_F(TraceFile, EightThreadsAndTwoProcessesLoseNoLine) {
    const std::string path = Path("shared.trace");
    constexpr int kThreads = 8, kCalls = 150;
    const std::vector<std::string> args = {"threads", "127.0.0.1", port_, std::to_string(kThreads),
                                           std::to_string(kCalls)};
    auto first = Start({"TOLVEX_TRACE=" + path}, args);
    auto second = Start({"TOLVEX_TRACE=" + path}, args);
    const std::string expected = "calls " + std::to_string(kThreads * kCalls + 2) + " failed 0\n";
    EXPECT_EQ(first->Finish(60s).out, expected);
    EXPECT_EQ(second->Finish(60s).out, expected);

    int unparsed = 0;
    const std::vector<trace_lines::Line> lines = trace_lines::ReadTrace(path, &unparsed);
    EXPECT_EQ(unparsed, 0);
    EXPECT_EQ(Count(Slurp(path), "\n"), static_cast<int>(lines.size())) << "a line without its end";
    std::map<long, std::map<long, int>> perThread;  // pid -> tid -> calls
    int notes = 0, cut = 0;
    for (const trace_lines::Line &line : lines) {
        if (line.note) {
            ++notes;
            continue;
        }
        ++perThread[line.pid][line.tid];
        if (line.name == "En_SendStr") {
            ASSERT_EQ(line.steps.size(), 2u) << line.raw;
            const trace_lines::Step &sent = line.steps[1];
            EXPECT_EQ(sent.kind, ">");
            EXPECT_EQ(sent.bytes.size() + static_cast<std::size_t>(sent.notShown),
                      static_cast<std::size_t>(std::atoi(line.arguments.at("dataLen").c_str())));
            cut += sent.notShown > 0;
        }
    }
    EXPECT_EQ(notes, 2);  // "trace on" of each process
    EXPECT_GT(cut, 0);
    ASSERT_EQ(perThread.size(), 2u);
    for (const auto &[pid, threads] : perThread) {
        ASSERT_EQ(threads.size(), static_cast<std::size_t>(kThreads + 1)) << "pid " << pid;
        for (const auto &[tid, count] : threads) {
            EXPECT_EQ(count, tid == pid ? 2 : kCalls) << "pid " << pid << " tid " << tid;
        }
    }
}

// A trace that cannot be opened or written: the same output, the same bytes
// on the wire as without a trace, and one line on standard error that says why.
TEST_F(TraceFile, AFileThatFailsChangesNothing) {
    const Calls off = RunCalls({"-u", "TOLVEX_TRACE"});
    ASSERT_EQ(off.outcome.status, 0) << off.outcome.err;
    ASSERT_EQ(off.outcome.err, "");
    ASSERT_EQ(Count(off.outcome.out, "\n"), 2 + 13 * kRounds);

    const std::string readOnly = Path("read-only.trace");
    std::ofstream(readOnly).put('\n');
    chmod(readOnly.c_str(), 0444);
    // As root, the file is refused only to another user.
    const std::vector<std::string> asOtherUser =
        geteuid() == 0
            ? std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
            : std::vector<std::string>{};
    struct Case {
        const char *name;
        std::string path;
        std::vector<std::string> prefix;
        std::string said;
    };
    const Case cases[] = {
        {"full device", "/dev/full", {}, "cannot write \"/dev/full\": No space left on device"},
        {"missing folder",
         Path("missing/calls.trace"),
         {},
         "cannot open \"" + Path("missing/calls.trace") + "\": No such file or directory"},
        {"read-only file", readOnly, asOtherUser, "cannot open \"" + readOnly + "\": Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Calls traced = RunCalls({"TOLVEX_TRACE=" + c.path}, c.prefix);
        EXPECT_EQ(traced.outcome.status, 0);
        EXPECT_EQ(traced.outcome.out, off.outcome.out);
        EXPECT_EQ(traced.wire, off.wire);
        EXPECT_EQ(Count(traced.outcome.err, "Tolvex trace: "), 1) << traced.outcome.err;
        EXPECT_NE(traced.outcome.err.find(c.said), std::string::npos) << traced.outcome.err;
    }
    EXPECT_EQ(Slurp(readOnly), "\n");
}

// A disk that fills while the trace runs (a small tmpfs of a mount namespace
// of its own; root only): lines up to the full disk, then the trace stops,
// says so once, and the calls go on unchanged.
TEST_F(TraceFile, ADiskThatFillsStopsTheTraceOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting a small file system needs root";
    const Calls off = RunCalls({"-u", "TOLVEX_TRACE"});
    const std::string small = Path("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    const std::string path = small + "/calls.trace";
    // After the client, the number of lines that fitted goes to standard error.
    const std::vector<std::string> prefix = {
        "unshare",
        "-m",
        "sh",
        "-c",
        "mount -t tmpfs -o size=16k tolvex-trace-test \"$0\" || exit 9; \"$@\"; status=$?; "
        "echo \"lines $(wc -l < \"$0/calls.trace\")\" >&2; exit $status",
        small};
    const Calls traced = RunCalls({"TOLVEX_TRACE=" + path}, prefix);
    ASSERT_NE(traced.outcome.status, 9) << traced.outcome.err;
    EXPECT_EQ(traced.outcome.status, 0);
    EXPECT_EQ(traced.outcome.out, off.outcome.out);
    EXPECT_EQ(traced.wire, off.wire);
    EXPECT_EQ(Count(traced.outcome.err, "Tolvex trace: "), 1) << traced.outcome.err;
    EXPECT_NE(traced.outcome.err.find("cannot write \"" + path + "\": No space left on device"),
              std::string::npos)
        << traced.outcome.err;
    const std::size_t at = traced.outcome.err.find("lines ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::atoi(traced.outcome.err.c_str() + at + 6), 13) << "the disk filled in the first round";
}

// Past TOLVEX_TRACE_MAX_MB the file becomes FILE.1 and a new FILE starts:
// neither is ever larger than the bound, one older file is kept, and
// FILE.1 then FILE hold the latest calls without a gap.
TEST_F(TraceFile, ABoundKeepsOneOlderFile) {
    const std::string path = Path("bounded.trace");
    constexpr int kCalls = 25000;  // about 2.3 MB of lines
    const tooltest::Outcome traced =
        Run({"TOLVEX_TRACE=" + path, "TOLVEX_TRACE_MAX_MB=1"}, {"ports", std::to_string(kCalls)});
    EXPECT_EQ(traced.out, Run({"-u", "TOLVEX_TRACE"}, {"ports", std::to_string(kCalls)}).out);
    EXPECT_EQ(traced.err, "");
    constexpr long long kBound = 1024 * 1024;
    EXPECT_LE(FileSize(path), kBound);
    EXPECT_LE(FileSize(path + ".1"), kBound);
    EXPECT_GT(FileSize(path) + FileSize(path + ".1"), kBound) << "never past the bound";
    EXPECT_EQ(FileSize(path + ".2"), -1);

    int unparsed = 0;
    std::vector<trace_lines::Line> lines = trace_lines::ReadTrace(path + ".1", &unparsed);
    const std::vector<trace_lines::Line> newer = trace_lines::ReadTrace(path, &unparsed);
    EXPECT_EQ(unparsed, 0);
    ASSERT_FALSE(newer.empty());
    EXPECT_TRUE(newer[0].note);
    EXPECT_EQ(newer[0].name, "continued: older lines in \"" + path + ".1\"");
    lines.insert(lines.end(), newer.begin(), newer.end());
    int expected = -1;
    for (const trace_lines::Line &line : trace_lines::Calls(lines)) {
        ASSERT_EQ(line.name, "En_Set_PortNo");
        const int port = std::atoi(line.arguments.at("port").c_str());
        if (expected >= 0) {
            ASSERT_EQ(port, expected) << "a line lost";
        }
        expected = port + 1;
    }
    EXPECT_EQ(expected, kCalls + 1);
}

// Off, no call opens anything (strace, from the first call to the last);
// on, the same calls open the trace file, which the check would see.
TEST_F(TraceFile, OffOpensNothing) {
    if (RunProgram({"strace", "-o", "/dev/null", "true"}).status != 0) {
        GTEST_SKIP() << "skipped: strace cannot trace here";
    }
    const std::string path = Path("on.trace");
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        const std::string log = Path(on ? "strace-on.txt" : "strace-off.txt");
        const std::vector<std::string> prefix = {
            "strace", "-f", "-qq", "-o", log, "-e", "trace=open,openat,openat2,creat,write"};
        // LeakSanitizer (the sanitizer build) cannot run under ptrace.
        const Calls calls = RunCalls({on ? "TOLVEX_TRACE=" + path : "-u", on ? "TOLVEX_TRACE_MAX_MB=1" : "TOLVEX_TRACE",
                                      "ASAN_OPTIONS=detect_leaks=0"},
                                     prefix);
        ASSERT_EQ(calls.outcome.status, 0) << calls.outcome.err;
        const std::string text = Slurp(log);
        const std::size_t begin = text.find("write(1, \"begin\\n\"");
        const std::size_t end = text.find("write(1, \"end\\n\"");
        ASSERT_NE(begin, std::string::npos) << text;
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> opened;
        std::size_t at = text.find('\n', begin);
        while (at != std::string::npos && at < end) {
            const std::size_t next = text.find('\n', at + 1);
            const std::string line = text.substr(at + 1, next - at - 1);
            if (line.find(" open") != std::string::npos || line.find(" creat(") != std::string::npos) {
                opened.push_back(line);
            }
            at = next;
        }
        if (on) {
            ASSERT_FALSE(opened.empty());
            EXPECT_NE(opened[0].find(path), std::string::npos) << opened[0];
        } else {
            EXPECT_TRUE(opened.empty()) << opened[0];
        }
    }
}

}  // namespace
