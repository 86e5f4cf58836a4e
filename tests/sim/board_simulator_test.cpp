// The board service over real sockets: text commands, delimiters, the block
// reply, the faults, the hand-over to the single-letter commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board_simulator.h"
#include "raw_client.h"

using namespace std::chrono_literals;
using simtest::RawClient;
using tolvexsim::BoardSimulator;
using tolvexsim::Fault;
using tolvexsim::FaultKind;

namespace {

class BoardService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Start(&error)) << error; }

    // Whole reply up to end of file, the client having half-closed after the
    // command: deterministic for every fault, no sleeping.
    std::string Ask(const std::string &bytes) {
        RawClient client;
        RawClient::ReadOutcome out = client.Exchange(sim.port(), bytes);
        EXPECT_TRUE(out.eof) << "no end of file for " << bytes;
        return out.bytes;
    }

    BoardSimulator sim;
    std::string error;
};

// Every delimiter the panel offers ends a command, and the reply ends with the
// byte the panel then waits for.
TEST_F(BoardService, EveryPanelDelimiterGetsACompleteReply) {
    struct Case {
        const char *name;
        std::string delimiter;
        char panelReplyByte;
        std::string panelReply;  // what the panel collects: up to its reply byte
        std::string reply;       // all the board sends
    };
    const Case cases[] = {
        {"CR", "\r", '\r', "90\r", "90\r\n"},
        {"LF", "\n", '\n', "90\r\n", "90\r\n"},
        {"CR LF", "\r\n", '\n', "90\r\n", "90\r\n"},
        {"EOT", "\x04", '\x04', "90\x04", "90\x04"},
    };
    sim.SetInputPort(2, 90);
    int connections = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client;
        ASSERT_EQ(0, client.Connect(sim.port()));
        ASSERT_TRUE(client.Send(":INPUT? BYTE0" + c.delimiter));
        // The panel's side: read until its reply byte, with the connection open.
        RawClient::ReadOutcome out = client.Read(c.panelReplyByte, 2000ms);
        ASSERT_FALSE(out.timeout);
        EXPECT_EQ(c.panelReply, out.bytes.substr(0, out.bytes.find(c.panelReplyByte) + 1));
        client.ShutdownWrite();
        RawClient::ReadOutcome rest = client.Read(-1, 2000ms);
        EXPECT_TRUE(rest.eof);
        EXPECT_EQ(c.reply, out.bytes + rest.bytes);
        client.Close();
        ++connections;
        ASSERT_TRUE(sim.WaitForClosedConnections(connections, 2s));
        EXPECT_EQ(":INPUT? BYTE0" + c.delimiter, sim.Received().back());
    }
    // One command per delimiter: the LF of CR LF made no empty command.
    EXPECT_EQ(4u, sim.Commands().size());
}

TEST_F(BoardService, OutputPortsBytesWordAndBits) {
    struct Step {
        std::string command;
        std::string reply;
        int port0, port1;
    };
    const Step steps[] = {
        {":OUTPUT BYTE0,170\n", "", 170, 0},
        {":OUTPUT BYTE1,007\n", "", 170, 7},
        {":OUTPUT? BYTE0\n", "170\r\n", 170, 7},
        {":OUTPUT? BYTE1\n", "7\r\n", 170, 7},
        {":OUTPUT WORD0,65535\n", "", 255, 255},
        {":OUT BIT13,0\n", "", 255, 0xF7},
        {":OUT? BIT13\n", "0\r\n", 255, 0xF7},
        {":OUT? BIT12\n", "1\r\n", 255, 0xF7},
        {":OUT BIT07,0\r\n", "", 0x7F, 0xF7},
        {":output? word0\n", "63359\r\n", 0x7F, 0xF7},  // keywords in any case
        {":OUTPUT WORD0,258\n", "", 2, 1},
        {":OUT BIT00,1\n", "", 3, 1},
        {"*RST\n", "", 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(s.reply, Ask(s.command));
        EXPECT_EQ(s.port0, sim.OutputPort(0));
        EXPECT_EQ(s.port1, sim.OutputPort(1));
    }
}

TEST_F(BoardService, InputPortsAreSetByTheTest) {
    EXPECT_TRUE(sim.SetInputPort(2, 0x5A));
    EXPECT_TRUE(sim.SetInputPort(3, 0xA5));
    EXPECT_FALSE(sim.SetInputPort(0, 1));   // an output
    EXPECT_FALSE(sim.SetOutputPort(2, 1));  // an input
    EXPECT_EQ(-1, sim.InputPort(1));
    EXPECT_EQ("90\r\n", Ask(":INPUT? BYTE0\n"));
    EXPECT_EQ("165\r\n", Ask(":INPUT? BYTE1\n"));
    EXPECT_EQ("42330\r\n", Ask(":INPUT? WORD0\n"));
    // Inputs cannot be written.
    EXPECT_EQ("N\r\n", Ask(":INPUT BYTE0,1\n"));
    EXPECT_EQ(0x5A, sim.InputPort(2));
}

TEST_F(BoardService, MalformedOrOutOfRangeCommandsAreRefusedAndChangeNothing) {
    sim.SetOutputPort(0, 12);
    sim.SetOutputPort(1, 34);
    for (const char *command : {":OUTPUT BYTE0,256", ":OUTPUT BYTE0,-5", ":OUTPUT BYTE0,", ":OUTPUT BYTE0,2.5",
                                ":OUTPUT BYTE2,1", ":OUTPUT WORD0,65536", ":OUTPUT BYTE0", ":OUT BIT18,1",
                                ":OUT BIT20,1", ":OUT BIT01,2", ":OUTPUT? BYTE0,1", ":OUT? BIT1", ":INPUT? BYTE2",
                                "*IDN? X", ":NOSUCH", "*"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ("N\r\n", Ask(std::string(command) + "\n"));
        EXPECT_EQ("N\x04", Ask(std::string(command) + "\x04"));
    }
    EXPECT_EQ(12, sim.OutputPort(0));
    EXPECT_EQ(34, sim.OutputPort(1));
}

TEST_F(BoardService, IdentificationDefaultAndSet) {
    EXPECT_EQ(std::string(BoardSimulator::kDefaultIdn) + "\r\n", Ask("*IDN?\n"));
    sim.SetIdn("MAKER,MODEL,42,2.0");
    EXPECT_EQ("MAKER,MODEL,42,2.0\x04", Ask("*idn?\x04"));
}

// ":DATA?" answers a definite-length block; its body may hold any byte,
// delimiters and NUL included.
TEST_F(BoardService, BlockReplyCarriesAnyBytes) {
    EXPECT_EQ("#15HELLO\r\n", Ask(":DATA?\n"));
    const std::string body("A\r\nB\n\x04\0\xFF#9\r\n", 12);
    sim.SetBlockBody(body);
    EXPECT_EQ("#212" + body + "\r\n", Ask(":DATA?\r\n"));
    sim.SetBlockBody(std::string(100, '\n'));
    EXPECT_EQ("#3100" + std::string(100, '\n') + "\x04", Ask(":DATA?\x04"));
    sim.SetBlockBody("");
    EXPECT_EQ("#10\r\n", Ask(":DATA?\r"));
}

TEST_F(BoardService, SeveralCommandsOnOneConnectionAndSplitCommands) {
    RawClient client;
    ASSERT_EQ(0, client.Connect(sim.port()));
    ASSERT_TRUE(client.Send(":OUTPUT BYTE0,5\r\n:OUTPUT? BY"));
    ASSERT_TRUE(client.Send("TE0\r"));
    RawClient::ReadOutcome first = client.Read('\n', 2000ms);
    EXPECT_EQ("5\r\n", first.bytes);
    // The LF of this CR LF arrives late and still belongs to the command.
    ASSERT_TRUE(client.Send("\n*IDN?\x04"));
    client.ShutdownWrite();
    RawClient::ReadOutcome rest = client.Read(-1, 2000ms);
    EXPECT_TRUE(rest.eof);
    EXPECT_EQ(std::string(BoardSimulator::kDefaultIdn) + "\x04", rest.bytes);
    ASSERT_TRUE(sim.WaitForClosedConnections(1, 2s));
    EXPECT_EQ((std::vector<std::string>{":OUTPUT BYTE0,5", ":OUTPUT? BYTE0", "*IDN?"}), sim.Commands());
}

TEST_F(BoardService, BytesWithoutDelimiterAreRecordedButNotCarriedOut) {
    EXPECT_EQ("", Ask(":OUTPUT BYTE0,9"));
    ASSERT_TRUE(sim.WaitForClosedConnections(1, 2s));
    EXPECT_EQ(0, sim.OutputPort(0));
    EXPECT_EQ(":OUTPUT BYTE0,9", sim.Received().at(0));
    EXPECT_TRUE(sim.Commands().empty());
    // A lone delimiter (the console's empty command) is no command either.
    EXPECT_EQ("", Ask("\r\n"));
    EXPECT_TRUE(sim.Commands().empty());
}

TEST_F(BoardService, OtherCommandsGoToTheBoardCommandHandler) {
    // The handler's reply is sent unchanged: no text terminator is added.
    tolvexsim::BoardDevices fresh;
    const std::string expected = fresh.Answer("v").bytes;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, Ask("v\r"));
    EXPECT_EQ("v", sim.Commands().back());
}

TEST_F(BoardService, GreetingCannedReplyAndTerminatorOverride) {
    sim.SetGreeting("HELLO\n");
    RawClient client;
    ASSERT_EQ(0, client.Connect(sim.port()));
    RawClient::ReadOutcome greeting = client.Read('\n', 2000ms);  // nothing sent
    EXPECT_EQ("HELLO\n", greeting.bytes);
    client.Close();
    sim.SetGreeting("");

    sim.SetCannedReply(":RAW?", std::string("\x01\x02\x03\x04\x05\x06\n", 7));
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\n", 7), Ask(":RAW?\r\n"));
    sim.SetCannedReply("#0 text", "#0ABC\n");
    EXPECT_EQ("#0ABC\n", Ask("#0 text\n"));

    sim.SetReplyTerminator(std::string("\n"));
    EXPECT_EQ("0\n", Ask(":INPUT? BYTE1\r"));
    sim.SetReplyTerminator(std::string());
    EXPECT_EQ("0", Ask(":INPUT? BYTE1\r"));
    sim.SetReplyTerminator(std::nullopt);
    EXPECT_EQ("0\r\n", Ask(":INPUT? BYTE1\r"));
}

// Each fault, against a client that sends one command and half-closes: the
// exact bytes up to end of file.
TEST_F(BoardService, FaultsShapeTheReply) {
    struct Case {
        const char *name;
        Fault fault;
        std::string command;
        std::string reply;
    };
    auto make = [](FaultKind kind, int count = 0, std::string bytes = "") {
        Fault f;
        f.kind = kind;
        f.count = count;
        f.bytes = std::move(bytes);
        f.delay = 5ms;
        return f;
    };
    const std::string idn = BoardSimulator::kDefaultIdn;
    const Case cases[] = {
        {"none", make(FaultKind::None), "*IDN?\n", idn + "\r\n"},
        {"silent", make(FaultKind::Silent), "*IDN?\n", ""},
        {"stall after 3", make(FaultKind::StallAfter, 3), "*IDN?\n", idn.substr(0, 3)},
        {"stall after 3 across replies", make(FaultKind::StallAfter, 3), ":INPUT? BYTE0\n:INPUT? BYTE0\n", "0\r\n"},
        {"stall after 0", make(FaultKind::StallAfter, 0), "*IDN?\n", ""},
        {"close after 5", make(FaultKind::CloseAfter, 5), "*IDN?\n", idn.substr(0, 5)},
        {"close after 0", make(FaultKind::CloseAfter, 0), "*IDN?\n", ""},
        {"close after more than the reply", make(FaultKind::CloseAfter, 100), "*IDN?\n", idn + "\r\n"},
        {"delay", make(FaultKind::Delay), "*IDN?\n", idn + "\r\n"},
        {"drip", make(FaultKind::Drip), ":DATA?\n", "#15HELLO\r\n"},
        {"extra", make(FaultKind::Extra), ":INPUT? BYTE0\n", "0\r\nEXTRA\r\n"},
        {"extra bytes given", make(FaultKind::Extra, 0, "\n\nX"), ":INPUT? BYTE0\x04", "0\x04\n\nX"},
        {"garbage keeps length and terminator", make(FaultKind::Garbage), ":DATA?\n", "Z\xFFz\x80#\x7FG\x01\r\n"},
        {"garbage bytes given", make(FaultKind::Garbage, 0, "??"), ":DATA?\n", "??"},
        {"n for a query", make(FaultKind::RefuseN), "*IDN?\n", "N\r\n"},
        {"n for a write", make(FaultKind::RefuseN), ":OUTPUT BYTE0,1\x04", "N\x04"},
        {"n for a board command", make(FaultKind::RefuseN), "v\r", "N\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim.SetFault(c.fault));
        EXPECT_EQ(c.reply, Ask(c.command));
    }
    // A refused write changed nothing; a silent board still carries commands out.
    EXPECT_EQ(0, sim.OutputPort(0));
    ASSERT_TRUE(sim.SetFault(FaultKind::Silent));
    EXPECT_EQ("", Ask(":OUTPUT BYTE0,4\n"));
    EXPECT_EQ(4, sim.OutputPort(0));
}

TEST_F(BoardService, StallAndSilenceKeepTheConnectionOpen) {
    for (FaultKind kind : {FaultKind::StallAfter, FaultKind::Silent}) {
        ASSERT_TRUE(sim.SetFault(kind, 2));
        RawClient client;
        ASSERT_EQ(0, client.Connect(sim.port()));
        ASSERT_TRUE(client.Send("*IDN?\r\n"));
        RawClient::ReadOutcome out = client.Read(-1, 300ms);
        EXPECT_TRUE(out.timeout);  // no end of file: the board just stops talking
        EXPECT_FALSE(out.eof);
        EXPECT_EQ(kind == FaultKind::Silent ? "" : "OR", out.bytes);
    }
}

TEST_F(BoardService, CloseAfterEndsTheConnectionWithoutWaitingForThePeer) {
    ASSERT_TRUE(sim.SetFault(FaultKind::CloseAfter, 4));
    RawClient client;
    ASSERT_EQ(0, client.Connect(sim.port()));
    ASSERT_TRUE(client.Send("*IDN?\n"));
    RawClient::ReadOutcome out = client.Read(-1, 2000ms);  // the client does not close
    EXPECT_TRUE(out.eof);
    EXPECT_EQ("ORMA", out.bytes);
}

TEST_F(BoardService, DripSendsOneByteAtATime) {
    Fault drip;
    drip.kind = FaultKind::Drip;
    drip.delay = 40ms;
    ASSERT_TRUE(sim.SetFault(drip));
    RawClient client;
    ASSERT_EQ(0, client.Connect(sim.port()));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send(":INPUT? BYTE0\n"));
    std::string got;
    int reads = 0;
    while (got.size() < 3) {
        RawClient::ReadOutcome out = client.ReadPiece(2000ms);
        ASSERT_FALSE(out.timeout);
        ASSERT_FALSE(out.eof);
        EXPECT_EQ(1u, out.bytes.size());  // never two bytes in one piece
        got += out.bytes;
        ++reads;
    }
    EXPECT_EQ("0\r\n", got);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 40ms);
}

TEST_F(BoardService, DelayHoldsTheWholeReply) {
    Fault delay;
    delay.kind = FaultKind::Delay;
    delay.delay = 150ms;
    ASSERT_TRUE(sim.SetFault(delay));
    RawClient client;
    ASSERT_EQ(0, client.Connect(sim.port()));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send("*IDN?\n"));
    RawClient::ReadOutcome out = client.Read('\n', 2000ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(std::string(BoardSimulator::kDefaultIdn) + "\r\n", out.bytes);
}

TEST_F(BoardService, RefuseClosesTheListenerAndKeepsThePort) {
    const uint16_t port = sim.port();
    ASSERT_TRUE(sim.SetFault(FaultKind::Refuse));
    RawClient client;
    EXPECT_EQ(simtest::kRefused, client.Connect(port));
    EXPECT_EQ(simtest::kRefused, client.Connect(port));
    EXPECT_EQ(0, sim.ConnectionCount());
    ASSERT_TRUE(sim.SetFault(FaultKind::None));
    EXPECT_EQ(port, sim.port());
    EXPECT_EQ(std::string(BoardSimulator::kDefaultIdn) + "\r\n", Ask("*IDN?\n"));
    EXPECT_EQ(1, sim.ConnectionCount());
}

TEST(BoardServiceStart, RefuseBeforeStartRefusesFromTheFirstConnect) {
    BoardSimulator sim;
    ASSERT_TRUE(sim.SetFault(FaultKind::Refuse));
    ASSERT_TRUE(sim.Start());
    ASSERT_NE(0, sim.port());
    RawClient client;
    EXPECT_EQ(simtest::kRefused, client.Connect(sim.port()));
}

TEST(BoardServiceStart, OwnLoopbackAddressAndBadAddress) {
    BoardSimulator::Options options;
    options.address = "127.0.0.77";
    BoardSimulator sim(options);
    ASSERT_TRUE(sim.Start());
    RawClient client;
    EXPECT_EQ(simtest::kRefused, client.Connect(sim.port(), "127.0.0.1"));  // listens only where told
    EXPECT_EQ(0, client.Connect(sim.port(), "127.0.0.77"));

    BoardSimulator::Options bad;
    bad.address = "localhost";  // never a name lookup
    BoardSimulator named(bad);
    std::string error;
    EXPECT_FALSE(named.Start(&error));
    EXPECT_NE(std::string::npos, error.find("localhost"));
}

}  // namespace
