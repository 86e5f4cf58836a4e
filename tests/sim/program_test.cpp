// The tolvex-sim program: options, the port line on standard output, the log
// of received bytes, a clean stop on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raw_client.h"

extern char **environ;

namespace {

struct Program {
    pid_t pid = -1;
    int out = -1;  // its standard output

    bool Spawn(std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char *> argv;
        args.insert(args.begin(), TOLVEX_SIM_PROGRAM);
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, TOLVEX_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        return rc == 0;
    }
    // Standard output up to `lines` lines or its end, within 5 s.
    std::string ReadOutput(int lines = 1 << 30) {
        std::string text;
        for (;;) {
            pollfd pfd{out, POLLIN, 0};
            if (poll(&pfd, 1, 5000) <= 0) break;
            char c;
            if (read(out, &c, 1) != 1) break;
            text += c;
            if (c == '\n' && --lines == 0) break;
        }
        return text;
    }
    int Wait() {
        int status = 0;
        for (int i = 0; i < 500; ++i) {  // at most 5 s
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

TEST(Program, HelpListsTheOptions) {
    Program p;
    ASSERT_TRUE(p.Spawn({"--help"}));
    std::string help = p.ReadOutput();
    EXPECT_EQ(0, p.Wait());
    for (const char *option : {"--address", "--log", "--board-port", "--board-fault", "--input2", "--input3",
                               "--idn", "--block-body", "--reply"}) {
        EXPECT_NE(std::string::npos, help.find(option)) << option;
    }
}

TEST(Program, BadOptionsAreRefused) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"}, {"--board-port", "70000"}, {"--board-fault", "stall"}, {"--input2"}, {"--input2", "0x"}, {"--input3", "-1"}, {"--ad-samples", "+8"}, {"--board-port", " 80"}, {"--conversion-ms-per-unit", "nan"}}) {
        Program p;
        ASSERT_TRUE(p.Spawn(args));
        EXPECT_EQ(2, p.Wait()) << args[0];
    }
}

// Every numeric option reads its value the same way: a leading zero is
// decimal, 0x is hexadecimal.
TEST(Program, EveryNumericOptionReadsLeadingZerosAsDecimal) {
    Program p;
    ASSERT_TRUE(p.Spawn({"--quiet", "--board-port", "0", "--ad-samples", "010", "--digital-inputs", "010",
                         "--ad-timing-factor", "0x1F", "--ad-offset-binary", "01"}));
    unsigned port = 0;
    std::string line = p.ReadOutput(1);
    ASSERT_EQ(1, std::sscanf(line.c_str(), "board %*s %u", &port)) << line;
    simtest::RawClient client;
    EXPECT_EQ("iOK:0A\r", client.Exchange(static_cast<uint16_t>(port), "i\r").bytes);
    // Status: offset binary, scan speed, timing factor, samples.
    EXPECT_EQ("rOK:01001F0A", client.Exchange(static_cast<uint16_t>(port), "r\r").bytes);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(0, p.Wait());
}

// --run: the program starts once the board listens, and the simulator stops
// with the program's exit status when it ends.
TEST(Program, RunStartsAProgramOnceTheServicesListenAndEndsWithIt) {
    Program p;
    ASSERT_TRUE(p.Spawn({"--quiet", "--address", "127.97.77.1", "--input2", "0x5A", "--run", "/bin/bash", "-c",
                         "exec 3<>/dev/tcp/127.97.77.1/10001 && printf ':INPUT? BYTE0\\n' >&3 && "
                         "IFS= read -r line <&3 && [ \"$line\" = $'90\\r' ] && exit 7"}));
    EXPECT_EQ(7, p.Wait());
    Program missing;
    ASSERT_TRUE(missing.Spawn({"--quiet", "--board-port", "0", "--run", "/nonexistent/program"}));
    EXPECT_EQ(1, missing.Wait());
}

TEST(Program, ServesLogsEscapedBytesAndStopsOnSigterm) {
    char logPath[] = "/tmp/tolvex-sim-test-XXXXXX";
    int logFd = mkstemp(logPath);
    ASSERT_GE(logFd, 0);
    close(logFd);

    Program p;
    ASSERT_TRUE(p.Spawn({"--board-port", "0", "--input2", "0x5A", "--input3", "010", "--log", logPath,
                         "--board-fault", "extra:!"}));
    std::string line = p.ReadOutput(1);  // "board 127.0.0.1 PORT fault=extra"
    unsigned port = 0;
    char address[64] = "";
    ASSERT_EQ(2, std::sscanf(line.c_str(), "board %63s %u", address, &port)) << line;
    EXPECT_STREQ("127.0.0.1", address);
    EXPECT_NE(std::string::npos, line.find("fault=extra"));

    simtest::RawClient client;
    EXPECT_EQ("90\x04!", client.Exchange(static_cast<uint16_t>(port), ":INPUT? BYTE0\x04").bytes);
    EXPECT_EQ("10\r\n!", client.Exchange(static_cast<uint16_t>(port), ":INPUT? BYTE1\n").bytes);  // not octal

    kill(p.pid, SIGTERM);
    EXPECT_EQ(0, p.Wait());
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    unlink(logPath);
    EXPECT_NE(std::string::npos, text.str().find("received 14 bytes: :INPUT? BYTE0\\x04")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("sent 4 bytes: 90\\x04!")) << text.str();
}

}  // namespace
