// Every export that talks TCP against every misbehaviour of the simulated
// board and module: the exact result code, the caller's buffers, LinkState
// Ready and no descriptor left open after each call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_simulator.h"
#include "fault_expectations.h"
#include "link.h"
#include "module_pins.h"
#include "test_support.h"
#include "tolvex_ext.h"
#include "trace_lines.h"

namespace {

using namespace std::chrono_literals;
using faults::Row;
using tolvexsim::Fault;
using tolvexsim::FaultKind;

constexpr const char *kBoard = "127.0.0.1";
constexpr unsigned char kFill = '~';
constexpr unsigned short kWordFill = 0xBEEF;
constexpr int kIntFill = -77777;
constexpr std::uint8_t kOutputs = 0x5A;
constexpr std::uint8_t kInputs = 0xC3;
constexpr int kNotChecked = 1;  // a healthy reply's state byte is any value

std::string ResultName(int code) {
    switch (code) {
#define NAME_CASE(name, value, message) \
    case value: return #name;
        TOLVEX_RESULT_CODES(NAME_CASE)
#undef NAME_CASE
    }
    return "UNKNOWN";
}

// The module's pin service with a fault: the simulator's answers, sent
// through the simulator's fault writer.
class PinModule {
public:
    explicit PinModule(const std::string &address)
        : server_(Options(address), [this](tolvexsim::Connection &c) { Serve(c); }) {}
    bool Start(std::string *error) { return server_.Start(error); }
    void Stop() { server_.Stop(); }
    bool SetFault(const Fault &fault) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fault_ = fault;
        }
        return server_.SetListening(fault.kind != FaultKind::Refuse);
    }
    tolvexsim::TcpServer &server() { return server_; }
    // The answer a healthy module gives to the packet of the last connection.
    std::string LastAnswer() {
        auto received = server_.Received();
        return received.empty() ? "" : answers_.AnswerFor(Packet(received.back()));
    }

private:
    static tolvexsim::TcpServer::Options Options(const std::string &address) {
        tolvexsim::TcpServer::Options o;
        o.endpoint = {address, static_cast<uint16_t>(30704)};
        o.name = "pins";
        return o;
    }
    // A write packet has pin byte 0 in entry 1 (153 bytes), a read packet 1 (180).
    static std::size_t PacketLength(const std::string &bytes) {
        if (bytes.size() < 18) return 18;
        return bytes[14] == 0 ? 153 : 180;
    }
    static std::string Packet(const std::string &bytes) { return bytes.substr(0, PacketLength(bytes)); }
    void Serve(tolvexsim::Connection &connection) {
        Fault fault;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fault = fault_;
        }
        std::string received;
        while (received.size() < PacketLength(received)) {
            if (connection.Read(&received, 3s) != tolvexsim::Connection::ReadResult::Data) return;
        }
        tolvexsim::ReplyWriter writer(connection, fault);
        writer.Send(answers_.AnswerFor(Packet(received)));
        std::string rest;
        while (connection.Read(&rest, 3s) == tolvexsim::Connection::ReadResult::Data) {
        }
    }

    tolvexsim::PinService answers_{tolvexsim::PinService::Options{}};
    std::mutex mutex_;
    Fault fault_;
    tolvexsim::TcpServer server_;
};

int RowIndex(const Row &row) {
    for (std::size_t i = 0; i < sizeof faults::kRows / sizeof faults::kRows[0]; ++i) {
        if (std::strcmp(faults::kRows[i].name, row.name) == 0) return static_cast<int>(i);
    }
    return 99;
}

// 1 for the first TEST_P below, 2 for the second, ...
int TestIndex() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const char *tests[] = {"TextExchange", "DigitalIoAndFirmware", "AdConverter",
                           "DaConverter", "PinService", "TraceShowsWhatCrossedTheWire"};
    for (int i = 0; i < 6; ++i) {
        if (name.rfind(tests[i], 0) == 0) return i + 1;
    }
    return 99;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        const Row &row = GetParam();
        std::string error;
        ASSERT_TRUE(board_.Start(&error)) << error;
        // The pin service has a fixed port: each test gets an address of its own.
        pins_ = std::make_unique<PinModule>("127.86." + std::to_string(RowIndex(row) + 1) + "." +
                                            std::to_string(TestIndex()));
        ASSERT_TRUE(pins_->Start(&error)) << error;
        board_.WithBoardDevices([](tolvexsim::BoardDevices &devices) {
            devices.SetDigitalOutputs(kOutputs);
            devices.SetDigitalInputs(kInputs);
            devices.SetDaCode(1, 0x123);
            devices.SetDaCode(2, 0xFFF);
            return 0;
        });
        En_Open();
        tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
        ASSERT_EQ(En_Set_PortNo(board_.port()), 0);
        ASSERT_TRUE(board_.SetFault(row.board));
        ASSERT_TRUE(pins_->SetFault(row.pins));
        descriptors_ = tolvex_test::OpenDescriptorCount();
    }
    void TearDown() override {
        En_Close();
        pins_->Stop();
        board_.Stop();
    }

    // Before each call: the short limit (an AD reading sets 5000 afterwards).
    static void Arm() { tolvex::SetIoTimeout(faults::kIoTimeoutMs); }

    // After each call: Ready and no handle at once; no descriptor left once
    // the simulated ends of the call's connections have closed. A connection
    // may still wait in the listen queue when a short call returns, so the
    // simulator's side is given up to 3 s to accept and close it.
    void ExpectClean() {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
        const int open = tolvex_test::SettledDescriptorCount(
            descriptors_, [this] { return tolvex_test::AllConnectionsClosed(board_, pins_->server()); });
        EXPECT_EQ(open, descriptors_) << "descriptors left open";
    }

    // What the board puts on the wire for a text command under this fault.
    std::string TextWire(const std::string &healthy) const {
        const Fault &f = GetParam().board;
        if (f.kind == FaultKind::RefuseN) return "N\r\n";
        if (f.kind == FaultKind::Garbage && !f.bytes.empty()) return f.bytes;
        if (f.kind == FaultKind::Garbage) {
            static const char kPattern[] = {'Z', '\xFF', 'z', '\x80', '#', '\x7F', 'G', '\x01'};
            std::string out;
            for (std::size_t i = 0; i + 2 < healthy.size(); ++i) out += kPattern[i % sizeof kPattern];
            return out + "\r\n";
        }
        return healthy;
    }

    void TextExchange(bool bytes, const std::string &command) {
        const Row &row = GetParam();
        SCOPED_TRACE(bytes ? "En_SendRecvBytes" : "En_SendRecvStr");
        const std::string wire = TextWire(board_.Respond(command.substr(0, command.size() - 1), '\n').bytes);
        unsigned char reply[faults::kTextSize];
        std::memset(reply, kFill, sizeof reply);
        int size = faults::kTextSize;
        Arm();
        const int rc = bytes ? En_SendRecvBytes(kBoard, command.data(), static_cast<int>(command.size()), reply,
                                                &size, '\n')
                             : En_SendRecvStr(kBoard, command.data(), static_cast<int>(command.size()),
                                              reinterpret_cast<char *>(reply), &size, '\n');
        EXPECT_EQ(rc, row.text);
        int stored = row.textStored;
        if (stored < 0) {
            // A block "#1<L>" ends after its body, anything else at its LF.
            const bool block = bytes && wire.size() > 2 && wire[0] == '#' && wire[1] == '1';
            stored = block ? 3 + (wire[2] - '0') : static_cast<int>(wire.find('\n') + 1);
        }
        if (rc == 0) {
            EXPECT_EQ(size, stored);
        } else {
            EXPECT_EQ(size, faults::kTextSize) << "length cell written on failure";
        }
        EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), static_cast<std::size_t>(stored)),
                  wire.substr(0, static_cast<std::size_t>(stored)));
        for (int i = stored; i < faults::kTextSize; ++i) ASSERT_EQ(reply[i], kFill) << "byte " << i;
        ExpectClean();
    }

    // A board command whose result is a code (0 on success).
    void BoardCommand(const char *name, const std::function<int()> &call) {
        SCOPED_TRACE(name);
        Arm();
        EXPECT_EQ(call(), GetParam().boardCommand);
        ExpectClean();
    }

    bool HealthyReply() const {
        const FaultKind k = GetParam().board.kind;
        return k != FaultKind::Garbage && k != FaultKind::RefuseN;
    }

    tolvexsim::BoardSimulator board_;
    std::unique_ptr<PinModule> pins_;
    int descriptors_ = 0;
};

TEST_P(FaultMatrix, TextExchange) {
    const Row &row = GetParam();
    {
        SCOPED_TRACE("En_SendStr");
        Arm();
        EXPECT_EQ(En_SendStr(kBoard, ":OUTPUT BYTE0,5\n", 16), row.sendOnly);
        ExpectClean();
    }
    TextExchange(false, "*IDN?\n");
    TextExchange(true, ":DATA?\n");
}

TEST_P(FaultMatrix, DigitalIoAndFirmware) {
    const Row &row = GetParam();
    const bool ok = row.boardCommand == 0;
    for (auto [name, letter] : {std::pair<const char *, int>{"Kv_IO_Get_Do", 'o'}, {"Kv_IO_Get_Di", 'i'}}) {
        SCOPED_TRACE(name);
        Arm();
        const int rc = letter == 'o' ? Kv_IO_Get_Do(kBoard) : Kv_IO_Get_Di(kBoard);
        if (!ok) {
            EXPECT_EQ(rc, row.boardCommand);
        } else if (HealthyReply()) {
            EXPECT_EQ(rc, letter == 'o' ? kOutputs : kInputs);
        } else {
            EXPECT_TRUE(rc >= 0 && rc <= 255) << rc;
        }
        ExpectClean();
    }
    {
        SCOPED_TRACE("Kv_Get_Firm_Version");
        char text[64];
        std::memset(text, kFill, sizeof text);
        Arm();
        EXPECT_EQ(Kv_Get_Firm_Version(kBoard, text, sizeof text), row.boardCommand);
        if (!ok) {
            for (char c : text) ASSERT_EQ(c, static_cast<char>(kFill)) << "text written on failure";
        } else {
            EXPECT_EQ(text[20], '\0');
            if (HealthyReply()) {
                EXPECT_STREQ(text, "SIMBOARD FW 1.00    ");
            }
        }
        ExpectClean();
    }
    BoardCommand("Kv_IO_Set_Do", [] { return Kv_IO_Set_Do(kBoard, 1); });
}

TEST_P(FaultMatrix, AdConverter) {
    const Row &row = GetParam();
    const bool ok = row.boardCommand == 0;
    {
        SCOPED_TRACE("Kv_Ranu_AD_Get");
        unsigned short value = kWordFill;
        Arm();
        EXPECT_EQ(Kv_Ranu_AD_Get(kBoard, 3, &value), row.boardCommand);
        if (!ok) {
            EXPECT_EQ(value, kWordFill) << "AD output written on failure";
        }
        if (ok && HealthyReply()) {
            EXPECT_EQ(value, 0);
        }
        ExpectClean();
        // Back at 5000 after a conversion; as it was when the status failed.
        // The too-long reply passes as the 12-byte status and fails the conversion.
        const bool conversionRan = ok || row.board.kind == FaultKind::Garbage;
        EXPECT_EQ(tolvex::IoTimeoutMs, conversionRan ? tolvex::kDefaultIoTimeoutMs : faults::kIoTimeoutMs);
    }
    {
        SCOPED_TRACE("Kv_Ranu_AD_Get_MultiChannel");
        unsigned short values[8];
        std::fill(values, values + 8, kWordFill);
        Arm();
        EXPECT_EQ(Kv_Ranu_AD_Get_MultiChannel(kBoard, 3, values), row.boardCommand);
        for (int k = ok ? 3 : 0; k < 8; ++k) EXPECT_EQ(values[k], kWordFill) << "word " << k;
        ExpectClean();
    }
    {
        SCOPED_TRACE("Kv_Ranu_AD_Get_Cyclic");
        unsigned short first = kWordFill, second = kWordFill;
        Arm();
        EXPECT_EQ(Kv_Ranu_AD_Get_Cyclic(kBoard, &first, &second), row.boardCommand);
        // Written on every path, from whatever reached the zeroed reply area.
        EXPECT_LE(first, 15);
        EXPECT_LE(second, 15);
        ExpectClean();
    }
    {
        SCOPED_TRACE("Tvx_AdReadAll");
        int codes[8], status[4];
        std::fill(codes, codes + 8, -7);
        std::fill(status, status + 4, -7);
        Arm();
        EXPECT_EQ(Tvx_AdReadAll(kBoard, codes, status), row.boardCommand);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(codes[k] == -7, !ok) << "code " << k;
        if (!ok && row.board.kind != FaultKind::Garbage) {
            EXPECT_EQ(status[0], -7) << "status written after a failed status read";
        }
        ExpectClean();
    }
    {
        // The too-long reply passes as the 12-byte status.
        SCOPED_TRACE("Tvx_AdStatus");
        int status[4] = {-7, -7, -7, -7};
        Arm();
        const int rc = Tvx_AdStatus(kBoard, status);
        EXPECT_EQ(rc, row.board.kind == FaultKind::Garbage ? 0 : row.boardCommand);
        if (rc != 0) {
            EXPECT_EQ(status[0], -7) << "status written on failure";
        }
        ExpectClean();
    }
    BoardCommand("Kv_Ranu_AD_Set_OffsetBinary", [] { return Kv_Ranu_AD_Set_OffsetBinary(kBoard, 1); });
    BoardCommand("Kv_Ranu_AD_Set_Range", [] { return Kv_Ranu_AD_Set_Range(kBoard, 2); });
    BoardCommand("Kv_Ranu_AD_Set_ScanSpeed", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, 9); });
    BoardCommand("Kv_Ranu_AD_Set_ChannelInterval", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 4); });
    BoardCommand("Kv_Ranu_AD_Set_NumOfSampling", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 4); });
    BoardCommand("Kv_Ranu_AD_Set_Cyclic", [] { return Kv_Ranu_AD_Set_Cyclic(kBoard, 5, 3); });
}

TEST_P(FaultMatrix, DaConverter) {
    const Row &row = GetParam();
    const bool ok = row.boardCommand == 0;
    {
        SCOPED_TRACE("Kv_Delo_DA_Get");
        unsigned short code = kWordFill;
        Arm();
        EXPECT_EQ(Kv_Delo_DA_Get(kBoard, 2, &code), row.boardCommand);
        if (!ok) {
            EXPECT_EQ(code, 0) << "DA output not zeroed on failure";
        }
        if (ok && HealthyReply()) {
            EXPECT_EQ(code, 0xFFF);
        }
        ExpectClean();
    }
    {
        SCOPED_TRACE("Kv_Delo_DA_Get_MultiChannel");
        unsigned short codes[4] = {kWordFill, kWordFill, kWordFill, kWordFill};
        Arm();
        EXPECT_EQ(Kv_Delo_DA_Get_MultiChannel(kBoard, 2, codes), row.boardCommand);
        if (!ok) {
            EXPECT_EQ(codes[0], 0);
            EXPECT_EQ(codes[1], 0);
        } else if (HealthyReply()) {
            EXPECT_EQ(codes[0], 0x123);
            EXPECT_EQ(codes[1], 0xFFF);
        }
        EXPECT_EQ(codes[2], kWordFill);
        EXPECT_EQ(codes[3], kWordFill);
        ExpectClean();
    }
    static const short kFour[4] = {0, 4095, -1, -2048};
    static const short kTwo[2] = {100, -100};  // exactly two: the rest is read back from the board
    BoardCommand("Kv_Delo_DA_Set", [] { return Kv_Delo_DA_Set(kBoard, 1, -1); });
    BoardCommand("Kv_Delo_DA_Set_MultiChannel(4)", [] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 4, kFour); });
    BoardCommand("Kv_Delo_DA_Set_MultiChannel(2)", [] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 2, kTwo); });
    BoardCommand("Kv_Delo_DA_Set_OffsetBinary", [] { return Kv_Delo_DA_Set_OffsetBinary(kBoard, 0); });
}

TEST_P(FaultMatrix, PinService) {
    const Row &row = GetParam();
    if (row.pinService == faults::kNotApplicable) GTEST_SKIP() << "the pin service has no refusal";
    const std::string module = pins_->server().address();
    const bool ok = row.pinService == 0;
    {
        SCOPED_TRACE("Gpio_InOuts");
        unsigned char answer[85];
        std::memset(answer, kFill, sizeof answer);
        short count = -1;
        Arm();
        EXPECT_EQ(Gpio_InOuts(module.c_str(), 0x55, answer, &count), row.pinService);
        const int expected = row.pinCount < 0 ? 85 : row.pinCount;
        EXPECT_EQ(count, expected);
        ExpectClean();
        if (row.pins.kind != FaultKind::Garbage && count > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(answer), static_cast<std::size_t>(count)),
                      pins_->LastAnswer().substr(0, static_cast<std::size_t>(count)));
        }
        for (int i = count < 0 ? 0 : count; i < 85; ++i) ASSERT_EQ(answer[i], kFill) << "byte " << i;
    }
    {
        SCOPED_TRACE("Kv_Output");
        Arm();
        EXPECT_EQ(Kv_Output(module.c_str(), 0x2A), row.pinService);
        ExpectClean();
    }
    for (bool input : {false, true}) {
        SCOPED_TRACE(input ? "Kv_Input" : "Kv_InOut");
        int value = kIntFill, status = kIntFill;
        Arm();
        const int rc = input ? Kv_Input(module.c_str(), &value, &status)
                             : Kv_InOut(module.c_str(), 0x11, &value, &status);
        EXPECT_EQ(rc, row.pinService);
        if (!ok) {
            EXPECT_EQ(value, kIntFill) << "outputs written on failure";
            EXPECT_EQ(status, kIntFill);
        } else if (row.pins.kind != FaultKind::Garbage) {
            EXPECT_EQ(value, 0);   // the simulated device gives 0
            EXPECT_EQ(status, 0);  // with status nibble 15
        } else {
            EXPECT_TRUE(value >= 0 && value <= 127);
        }
        ExpectClean();
    }
}

// With the trace on, one line per call: the code it returned, the bytes the
// simulated board and module received on each of the call's connections,
// and as received bytes the start of what they sent (a call stops reading
// at its reply's end). The results are those of the rows.
TEST_P(FaultMatrix, TraceShowsWhatCrossedTheWire) {
    const Row &row = GetParam();
    char folder[] = "/tmp/tolvex-trace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/calls.trace";
    ASSERT_EQ(Tvx_SetTrace(path.c_str()), 0);

    struct Call {
        const char *name;
        bool pins;  // on the module's pin service
        int expected;
        std::function<int()> run;
    };
    const std::string module = pins_->server().address();
    char reply[faults::kTextSize];
    int replyLen = 0;
    unsigned short value = 0;
    static const short kTwo[2] = {100, -100};
    unsigned char answer[85];
    short answerLen = 0;
    std::vector<Call> calls = {
        {"En_SendStr", false, row.sendOnly, [] { return En_SendStr(kBoard, ":OUTPUT BYTE0,5\n", 16); }},
        {"En_SendRecvStr", false, row.text,
         [&] {
             replyLen = faults::kTextSize;
             return En_SendRecvStr(kBoard, "*IDN?\n", 6, reply, &replyLen, '\n');
         }},
        {"Kv_IO_Get_Di", false, row.boardCommand == 0 ? kNotChecked : row.boardCommand,
         [] { return Kv_IO_Get_Di(kBoard); }},
        {"Kv_Ranu_AD_Get", false, row.boardCommand, [&] { return Kv_Ranu_AD_Get(kBoard, 3, &value); }},
        {"Kv_Delo_DA_Set_MultiChannel", false, row.boardCommand,
         [] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 2, kTwo); }},
    };
    if (row.pinService != faults::kNotApplicable) {
        calls.push_back({"Gpio_InOuts", true, row.pinService,
                         [&] { return Gpio_InOuts(module.c_str(), 0x55, answer, &answerLen); }});
    }
    std::vector<int> results;
    for (const Call &call : calls) {
        Arm();
        results.push_back(call.run());
        if (call.expected != kNotChecked) {
            EXPECT_EQ(results.back(), call.expected) << call.name;
        }
    }
    ASSERT_EQ(Tvx_SetTrace(nullptr), 0);
    ASSERT_TRUE(board_.WaitForClosedConnections(board_.ConnectionCount(), 3s));
    ASSERT_TRUE(pins_->server().WaitForClosedConnections(pins_->server().ConnectionCount(), 3s));

    int unparsed = 0;
    std::vector<trace_lines::Line> lines = trace_lines::Calls(trace_lines::ReadTrace(path, &unparsed));
    EXPECT_EQ(unparsed, 0);
    ASSERT_EQ(lines.size(), calls.size() + 1);  // and the line of Tvx_SetTrace
    EXPECT_EQ(lines[0].name, "Tvx_SetTrace");
    EXPECT_EQ(lines[0].arguments["path"], path);
    const std::vector<std::string> boardIn = board_.Received(), boardOut = board_.Sent();
    const std::vector<std::string> pinsIn = pins_->server().Received(), pinsOut = pins_->server().Sent();
    std::size_t boardConnection = 0, pinsConnection = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const trace_lines::Line &line = lines[i + 1];
        SCOPED_TRACE(line.raw);
        EXPECT_EQ(line.name, calls[i].name);
        EXPECT_EQ(line.result, results[i]);
        EXPECT_EQ(line.resultName, results[i] > 0    ? ""
                                   : results[i] == 0 ? "TOLVEX_OK"
                                                     : ResultName(results[i]));
        EXPECT_EQ(line.arguments.at("address"), calls[i].pins ? module : kBoard);
        if (results[i] == ERR_TIMEOUT_ONREAD) {
            EXPECT_GE(line.micros, 1000LL * faults::kIoTimeoutMs);
        }
        const std::vector<std::string> sent = trace_lines::StreamBytes(line, ">");
        const std::vector<std::string> received = trace_lines::StreamBytes(line, "<");
        EXPECT_FALSE(sent.empty()) << "no connection";
        const std::vector<std::string> &in = calls[i].pins ? pinsIn : boardIn;
        const std::vector<std::string> &out = calls[i].pins ? pinsOut : boardOut;
        std::size_t &next = calls[i].pins ? pinsConnection : boardConnection;
        const FaultKind kind = calls[i].pins ? row.pins.kind : row.board.kind;
        for (std::size_t c = 0; c < sent.size(); ++c) {
            if (kind == FaultKind::Refuse) {
                EXPECT_EQ(sent[c], "");  // refused: nothing went out
                continue;
            }
            ASSERT_LT(next, in.size());
            EXPECT_EQ(sent[c], in[next]) << "connection " << next + 1;
            EXPECT_EQ(received[c], out[next].substr(0, received[c].size())) << "connection " << next + 1;
            ++next;
        }
    }
    EXPECT_EQ(boardConnection, row.board.kind == FaultKind::Refuse ? 0 : boardIn.size())
        << "connections untraced";
    EXPECT_EQ(pinsConnection, row.pins.kind == FaultKind::Refuse ? 0 : pinsIn.size());
    // The text reply as the caller got it: the start of what the reads took
    // (a read of 4 bytes may take bytes past the reply's end, which it drops).
    if (results[1] == 0) {  // En_SendRecvStr
        const std::string got(reply, static_cast<std::size_t>(replyLen));
        EXPECT_EQ(trace_lines::StreamBytes(lines[2], "<").at(0).substr(0, got.size()), got);
        EXPECT_EQ(lines[2].outputs["replyLen"], std::to_string(replyLen));
    }
    std::remove(path.c_str());
    rmdir(folder);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(faults::kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
