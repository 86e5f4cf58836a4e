// The library against simulators that run as separate native programs on
// loopback: text exchange, board commands, pin service, a silent board, a
// board that closes early, a refused connection. The same program is built
// for Linux and for Windows (run under Wine) and must pass unchanged on all:
// same codes, same bytes on the wire.
//
// The ctest fixture (simulators.sh) starts the simulators and names them in
// the environment: TOLVEX_SIM_<NAME> is the address of one simulator, and
// TOLVEX_SIM_LOGS the folder where simulator NAME writes NAME.log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "link.h"
#include "tolvex.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string SimAddress(const char *name) {
    const char *value = std::getenv((std::string("TOLVEX_SIM_") + name).c_str());
    return value != nullptr ? value : "";
}

std::string LogPath(const char *name) {
    const char *folder = std::getenv("TOLVEX_SIM_LOGS");
    std::string path = std::string(folder != nullptr ? folder : "") + "/" + name + ".log";
#ifdef _WIN32
    // The simulators write Linux paths; Wine shows the Linux root as Z:.
    for (char &c : path) {
        if (c == '/') c = '\\';
    }
    path = "Z:" + path;
#endif
    return path;
}

// The simulator's escaping of received bytes in its log.
std::string Escape(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Number of log lines saying that one connection delivered exactly `bytes`,
// waiting (at most 3 s) until there are at least `atLeast`.
int CountReceived(const char *sim, const std::string &bytes, int atLeast = 1) {
    const std::string line =
        " received " + std::to_string(bytes.size()) + " bytes: " + Escape(bytes) + "\n";
    int count = 0;
    for (auto end = Clock::now() + std::chrono::seconds(3);;) {
        const std::string log = ReadText(LogPath(sim));
        count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        if (count >= atLeast || Clock::now() > end) return count;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class BoardService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SimAddress("BOARD").empty()) << "no simulators: run it through ctest";
        En_Close();
        ASSERT_EQ(En_Set_PortNo(10001), 0);
        const int open = En_Open();
        if (open != 0) {
            // A machine whose only adapter is the loopback; the exchanges need only Ready.
            ASSERT_EQ(open, ERR_NONETWORKINTERFACEONINFO);
            tolvex::LinkState = tolvex::kReady;
        }
        tolvex::SetIoTimeout(400);
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        En_Close();
    }

    // One En_SendRecvStr; the reply as the library stored it.
    static int Query(const std::string &address, const std::string &command, int delimiter,
                     std::string *reply) {
        char buffer[100];
        int size = sizeof buffer;
        const int rc = En_SendRecvStr(address.c_str(), command.data(), static_cast<int>(command.size()),
                                      buffer, &size, delimiter);
        reply->assign(buffer, rc == 0 ? static_cast<size_t>(size) : 0u);
        return rc;
    }
};

TEST_F(BoardService, SentTextReachesTheBoardByteForByte) {
    const std::string board = SimAddress("BOARD");
    const std::string command = ":OUTPUT BYTE1,170\n";
    ASSERT_EQ(En_SendStr(board.c_str(), command.data(), static_cast<int>(command.size())), 0);
    EXPECT_EQ(CountReceived("board", command), 1);
    std::string reply;
    ASSERT_EQ(Query(board, ":OUTPUT? BYTE1\n", '\n', &reply), 0);
    EXPECT_EQ(reply, "170\r\n");
}

// Every delimiter the panel offers, and the reply terminator it then waits for.
TEST_F(BoardService, ReplyEndsAtTheDelimiter) {
    const std::string board = SimAddress("BOARD");
    const struct {
        const char *end;
        int delimiter;
        const char *reply;
    } cases[] = {{"\r", '\r', "90\r"}, {"\n", '\n', "90\r\n"}, {"\r\n", '\n', "90\r\n"}, {"\x04", 4, "90\x04"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(Escape(c.end));
        std::string reply;
        EXPECT_EQ(Query(board, std::string(":INPUT? BYTE0") + c.end, c.delimiter, &reply), 0);
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(BoardService, BlockReplyEndsAfterItsBodyWhateverItHolds) {
    const std::string board = SimAddress("BOARD");
    unsigned char buffer[100];
    int size = sizeof buffer;
    ASSERT_EQ(En_SendRecvBytes(board.c_str(), ":DATA?\n", 7, buffer, &size, '\n'), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), size), "#15A\r\nBC");
}

TEST_F(BoardService, DrippedReplyIsCollectedAcrossManyWaits) {
    std::string reply;
    ASSERT_EQ(Query(SimAddress("DRIP"), ":INPUT? BYTE1\n", '\n', &reply), 0);
    EXPECT_EQ(reply, "165\r\n");
}

TEST_F(BoardService, SilentBoardTimesOutAfterIoTimeoutMs) {
    const std::string silent = SimAddress("SILENT");
    std::string reply;
    const auto start = Clock::now();
    EXPECT_EQ(Query(silent, "*IDN?\n", '\n', &reply), ERR_TIMEOUT_ONREAD);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(390));
    EXPECT_EQ(CountReceived("silent", "*IDN?\n"), 1);
}

// The board sends the start of its reply and closes: the bytes and the close
// arrive together, and the exchange ends with what came, not with -301.
TEST_F(BoardService, BoardClosingEarlyEndsTheReply) {
    const std::string closing = SimAddress("CLOSING");
    std::string reply;
    EXPECT_EQ(Query(closing, "*IDN?\n", '\n', &reply), 0);
    EXPECT_EQ(reply, "ORMAN");
    // A board command waits for its whole reply: after the empty read comes
    // the close alone.
    EXPECT_EQ(Kv_IO_Get_Di(closing.c_str()), ERR_UNEXPECTEDEVENT_ONREAD);
}

TEST_F(BoardService, RefusedConnectionFailsInTheSendOrTheRead) {
    const std::string refusing = SimAddress("REFUSING");
    EXPECT_EQ(En_SendStr(refusing.c_str(), "abc", 3), ERR_SENDERR);
    char reply[16];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr(refusing.c_str(), nullptr, 0, reply, &size, '\n'), ERR_UNEXPECTEDEVENT_ONREAD);
    EXPECT_EQ(size, 16);
}

TEST_F(BoardService, DigitalIoAndFirmwareVersion) {
    const std::string board = SimAddress("BOARD");
    const int before = CountReceived("board", "o01\r", 0);
    EXPECT_EQ(Kv_IO_Get_Di(board.c_str()), 0xA5);
    EXPECT_EQ(Kv_IO_Set_Do(board.c_str(), 1), 0);
    EXPECT_EQ(CountReceived("board", "o01\r", before + 1), before + 1);
    EXPECT_EQ(Kv_IO_Get_Do(board.c_str()), 1);
    char text[64];
    std::memset(text, '~', sizeof text);
    ASSERT_EQ(Kv_Get_Firm_Version(board.c_str(), text, sizeof text), 0);
    EXPECT_EQ(std::string(text, 21), std::string("VER 2.15 BUILD 0042X\0", 21));
    EXPECT_EQ(text[21], '~');
}

TEST_F(BoardService, DaCodesReadBack) {
    const std::string board = SimAddress("BOARD");
    ASSERT_EQ(Kv_Delo_DA_Set(board.c_str(), 3, 1234), 0);
    ASSERT_EQ(Kv_Delo_DA_Set(board.c_str(), 1, -1), 0);
    unsigned short values[4] = {0, 0, 0, 0};
    ASSERT_EQ(Kv_Delo_DA_Get_MultiChannel(board.c_str(), 4, values), 0);
    EXPECT_EQ(values[0], 4095);
    EXPECT_EQ(values[2], 1234);
}

TEST_F(BoardService, RefusalNIsReported) {
    const std::string refusing = SimAddress("REFUSAL");
    EXPECT_EQ(Kv_IO_Get_Di(refusing.c_str()), ERR_COMMANDREFUSED);
    char text[64];
    EXPECT_EQ(Kv_Get_Firm_Version(refusing.c_str(), text, sizeof text), ERR_COMMANDREFUSED);
}

// Pin service entries: escape, command, three zeros, the pins, three zeros.
std::string PinPacket(std::initializer_list<int> pins) {
    std::string packet;
    for (int p : pins) {
        packet += std::string("\x1B\x03\x00\x00\x00", 5);
        packet += static_cast<char>(p);
        packet.append(3, '\0');
    }
    return packet;
}

TEST_F(BoardService, PinServiceWritesAndReads) {
    const std::string module = SimAddress("MODULE");
    ASSERT_EQ(Kv_Output(module.c_str(), 0x05), 0);
    EXPECT_EQ(CountReceived("module", PinPacket({3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0})), 1);
    int value = -1, status = -1;
    ASSERT_EQ(Kv_Input(module.c_str(), &value, &status), 0);
    EXPECT_EQ(value, 0x2A);
    EXPECT_EQ(status, 7);
    unsigned char reply[112];
    short length = -1;
    ASSERT_EQ(Gpio_InOuts(module.c_str(), 0x05, reply, &length), 0);
    EXPECT_EQ(length, 85);
}

}  // namespace
