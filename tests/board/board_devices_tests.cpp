// The simulated boards on their own: what each command is answered with, what
// is refused, and the tolvex-sim options that set the boards up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_devices.h"
#include "link.h"
#include "tolvex.h"

extern char **environ;

using tolvexsim::BoardDevices;
using tolvexsim::BoardKind;

namespace {

TEST(SimulatedBoards, AnswersAndRefusals) {
    struct Case {
        const char *command;
        const char *reply;
    };
    BoardDevices boards;
    boards.SetDigitalInputs(0xC3);
    boards.SetAdReading(2, -2);
    boards.SetDaCode(4, 0xABC);
    const Case cases[] = {
        {"o5A", "oOK:5A\r"},
        {"o", "oOK:5A\r"},
        {"i", "iOK:C3\r"},
        {"g02", "gOK:02\r"},
        {"n03", "nOK:03\r"},
        {"h7F", "hOK:7F\r"},
        {"s00", "sOK:00\r"},
        {"f01", "fOK:01\r"},
        {"r",
         "rOK:0100"
         "7F03"},  // 12 bytes, full without a CR
        {"c", "cOK:000000FFFFFA000000000000000000000000000000000000\r"},
        {"t000FFF", "tOK:0FFF000000000ABC\r"},
        {"d0001000200030004", "dOK:0001000200030004\r"},
        {"d", "dOK:0001000200030004\r"},
        // Refused: unknown letter, lower-case or non-hex digits, wrong length,
        // values out of range, and the refused command changes nothing.
        {"x", "N\r"},
        {"O", "N\r"},
        {"o5a", "N\r"},
        {"o5", "N\r"},
        {"i0", "N\r"},
        {"g04", "N\r"},
        {"g0A", "N\r"},
        {"n00", "N\r"},
        {"h00", "N\r"},
        {"f02", "N\r"},
        {"t040001", "N\r"},
        {"t001000", "N\r"},
        {"d000100020003100", "N\r"},
        {"d0001000200031000", "N\r"},
        {"d", "dOK:0001000200030004\r"},
        {"r",
         "rOK:0100"
         "7F03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(boards.Answer(c.command).bytes, c.reply);
    }
}

TEST(SimulatedBoards, EachBoardKindTakesItsOwnLetters) {
    struct Case {
        BoardKind kind;
        std::string accepted, refused;
    };
    const Case cases[] = {
        {BoardKind::DigitalIo, "oiv", "fgrcdt"},
        {BoardKind::Ad, "fgshnprcv", "oidt"},
        {BoardKind::Da, "fdtv", "oigrc"},
        {BoardKind::All, "oivfgshnprcdt", "xz"},
    };
    const auto command = [](char letter) {
        switch (letter) {
            case 'o':
            case 'i':
            case 'v':
            case 'p':
            case 'r':
            case 'c':
            case 'd': return std::string(1, letter);
            case 'g': return std::string("g01");
            case 't': return std::string("t000001");
            default: return std::string(1, letter) + "01";
        }
    };
    for (const Case &c : cases) {
        BoardDevices boards(c.kind);
        for (char letter : c.accepted) EXPECT_FALSE(boards.Answer(command(letter)).refused) << letter;
        for (char letter : c.refused) EXPECT_TRUE(boards.Answer(command(letter)).refused) << letter;
    }
}

TEST(SimulatedBoards, ConversionTimeFollowsTimingFactorTimesSamples) {
    BoardDevices boards;
    EXPECT_EQ(boards.Answer("h64").bytes, "hOK:64\r");  // 100
    EXPECT_EQ(boards.Answer("nFF").bytes, "nOK:FF\r");  // 255
    EXPECT_EQ(boards.Answer("c").delayMs, 6375);        // 25500 x 0.25 ms
    EXPECT_EQ(boards.Answer("r").delayMs, 0);
    boards.SetAdMillivolts(1, -20000);  // beyond -10 V: clipped
    EXPECT_EQ(boards.AdReading(1), -32768);
    EXPECT_EQ(boards.AdSum(1), 0x808000u);
}

// tolvex-sim with board options, asked through the library.
TEST(SimulatorProgram, BoardOptionsSetUpTheBoards) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> args = {TOLVEX_SIM_PROGRAM, "--quiet", "--board-port", "0",
                                     "--digital-inputs", "0x5A", "--ad-samples", "255",
                                     "--ad-sum", "3=0x7F7F01", "--ad-offset-binary", "1",
                                     "--da-code", "2=0x800", "--firmware-version", "PROGRAM TEST"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TOLVEX_SIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    std::string line;  // "board 127.0.0.1 PORT fault=none"
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        if (poll(&pfd, 1, 5000) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(fds[0]);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "board 127.0.0.1 %u", &port), 1) << line;

    En_Open();
    tolvex::LinkState = tolvex::kReady;
    tolvex::SetIoTimeout(1000);
    ASSERT_EQ(En_Set_PortNo(static_cast<int>(port)), 0);
    EXPECT_EQ(Kv_IO_Get_Di("127.0.0.1"), 0x5A);
    unsigned short value = 0;
    EXPECT_EQ(Kv_Ranu_AD_Get("127.0.0.1", 3, &value), 0);
    EXPECT_EQ(value, 65535);
    EXPECT_EQ(Kv_Delo_DA_Get("127.0.0.1", 2, &value), 0);
    EXPECT_EQ(value, 0x800);
    char text[32] = {};
    EXPECT_EQ(Kv_Get_Firm_Version("127.0.0.1", text, sizeof text), 0);
    EXPECT_STREQ(text, "PROGRAM TEST        ");
    En_Close();

    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
