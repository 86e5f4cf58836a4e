// The tolvex program against the simulated board: for each command line the
// exact bytes on the wire, standard output and the exit status; bad input
// exits with 2 and sends nothing; the messages in the user's language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "module_pins.h"
#include "tool_runner.h"
#include "trace_lines.h"

namespace {

using tolvexsim::BoardSimulator;
using tolvexsim::FaultKind;

struct Case {
    const char *name;
    std::vector<std::string> args;  // "ADDR" stands for the simulated board's address
    std::function<void(BoardSimulator &)> setup;
    std::vector<std::string> wire;  // bytes of each connection, in order
    std::string out;
    int status;
    std::string err;                            // exact standard error ("" for none)
    std::vector<std::string> environment = {};  // the program's language settings (none: English)
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const char kIdn[] = "ORMAND,QUILLET-IO,SIM00001,1.00";
const char kTimeoutEnglish[] = "tolvex query: -301 ERR_TIMEOUT_ONREAD: network error: no reply in time\n";
const char kTimeoutJapanese[] =
    "tolvex query: -301 ERR_TIMEOUT_ONREAD ：ERR_TIMEOUT_ONREAD              ネットワーク異常\n";
// A code without a panel text of its own: the panel's text for undefined errors.
const char kRefusedEnglish[] = "tolvex firmware: -1009 ERR_COMMANDREFUSED: command refused by the board\n";
const char kRefusedJapanese[] = "tolvex firmware: -1009 ERR_COMMANDREFUSED ：未定義エラー\n";

void Silent(BoardSimulator &sim) { sim.SetFault(FaultKind::Silent); }
void Refuse(BoardSimulator &sim) { sim.SetFault(FaultKind::RefuseN); }
void Inputs(BoardSimulator &sim) {
    sim.SetInputPort(2, 0x5A);
    sim.SetInputPort(3, 0xA5);
}
void Board(BoardSimulator &sim, const std::function<void(tolvexsim::BoardDevices &)> &f) {
    sim.WithBoardDevices([&](tolvexsim::BoardDevices &devices) { f(devices); });
}

const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        // Text commands and every delimiter.
        {"send_lf", {"send", "ADDR", ":OUTPUT BYTE1,170"}, nullptr, {":OUTPUT BYTE1,170\n"}, "", 0, ""},
        {"send_cr", {"send", "ADDR", ":OUTPUT BYTE0,1", "--delimiter", "cr"}, nullptr, {":OUTPUT BYTE0,1\r"}, "", 0, ""},
        {"send_crlf", {"send", "ADDR", "*RST", "--delimiter=crlf"}, nullptr, {"*RST\r\n"}, "", 0, ""},
        {"send_eot", {"send", "ADDR", "*RST", "--delimiter", "eot"}, nullptr, {"*RST\x04"}, "", 0, ""},
        {"send_escapes", {"send", "ADDR", "A\\x41\\tB\\\\\\r"}, nullptr, {"AA\tB\\\r\n"}, "", 0, ""},
        // A reply's text (without its line end) and a newline; --raw: the bytes as received.
        {"query_lf", {"query", "ADDR", "*IDN?"}, nullptr, {"*IDN?\n"}, std::string(kIdn) + "\n", 0, ""},
        {"query_cr", {"query", "ADDR", "*IDN?", "--delimiter", "cr"}, nullptr, {"*IDN?\r"}, std::string(kIdn) + "\n", 0, ""},
        {"query_crlf", {"query", "ADDR", "*IDN?", "--delimiter", "crlf"}, nullptr, {"*IDN?\r\n"}, std::string(kIdn) + "\n", 0, ""},
        {"query_eot", {"query", "ADDR", "*IDN?", "--delimiter", "eot"}, nullptr, {"*IDN?\x04"}, std::string(kIdn) + "\n", 0, ""},
        {"query_raw", {"query", "ADDR", "*IDN?", "--raw"}, nullptr, {"*IDN?\n"}, std::string(kIdn) + "\r\n", 0, ""},
        {"query_raw_eot", {"query", "ADDR", "*IDN?", "--raw", "--delimiter", "eot"}, nullptr, {"*IDN?\x04"}, std::string(kIdn) + "\x04", 0, ""},
        {"query_json", {"--json", "query", "ADDR", ":INPUT? BYTE0"}, Inputs, {":INPUT? BYTE0\n"}, "{\"reply\":\"90\",\"length\":2}\n", 0, ""},
        {"query_json_raw", {"--json", "query", "ADDR", ":INPUT? BYTE0", "--raw"}, Inputs, {":INPUT? BYTE0\n"}, "{\"reply\":\"90\\r\\n\",\"length\":4}\n", 0, ""},
        {"query_max", {"query", "ADDR", "*IDN?", "--max", "6"}, nullptr, {"*IDN?\n"}, "ORMAND\n", 0, ""},
        {"block_raw", {"block", "ADDR", ":DATA?"}, [](BoardSimulator &s) { s.SetBlockBody(std::string("A\nB\x00\xFF", 5)); }, {":DATA?\n"}, std::string("A\nB\x00\xFF", 5), 0, ""},
        {"block_json", {"--json", "block", "ADDR", ":DATA?"}, nullptr, {":DATA?\n"}, "{\"block\":true,\"length\":5,\"body\":\"HELLO\"}\n", 0, ""},
        {"block_indefinite", {"block", "ADDR", ":RAW?"}, [](BoardSimulator &s) { s.SetCannedReply(":RAW?", "#0abc\r\n"); }, {":RAW?\n"}, "abc", 0, ""},
        {"block_not_a_block", {"--json", "block", "ADDR", ":RAW?"}, [](BoardSimulator &s) { s.SetCannedReply(":RAW?", "# x\n"); }, {":RAW?\n"}, "{\"block\":false,\"length\":4,\"body\":\"# x\\n\"}\n", 0, ""},
        // Digital I/O through the text commands.
        {"port_write", {"port", "ADDR", "1", "170"}, nullptr, {":OUTPUT BYTE1,170\n"}, "", 0, ""},
        {"port_read_output", {"port", "ADDR", "0"}, [](BoardSimulator &s) { s.SetOutputPort(0, 7); }, {":OUTPUT? BYTE0\n"}, "7\n", 0, ""},
        {"port_read_input", {"port", "ADDR", "3", "--delimiter", "cr"}, Inputs, {":INPUT? BYTE1\r"}, "165\n", 0, ""},
        {"port_json", {"port", "ADDR", "2", "--json"}, Inputs, {":INPUT? BYTE0\n"}, "{\"port\":2,\"reply\":\"90\"}\n", 0, ""},
        {"word_write", {"word", "ADDR", "out", "65535"}, nullptr, {":OUTPUT WORD0,65535\n"}, "", 0, ""},
        {"word_read_in", {"word", "ADDR", "in"}, Inputs, {":INPUT? WORD0\n"}, "42330\n", 0, ""},
        {"bit_write", {"bit", "ADDR", "BIT13", "1"}, nullptr, {":OUT BIT13,1\n"}, "", 0, ""},
        {"bit_read", {"bit", "ADDR", "BIT07"}, [](BoardSimulator &s) { s.SetOutputPort(0, 0x80); }, {":OUT? BIT07\n"}, "1\n", 0, ""},
        // Single-letter board commands.
        {"do_set", {"do", "ADDR", "1"}, nullptr, {"o01\r"}, "", 0, ""},
        {"do_get", {"do", "ADDR"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetDigitalOutputs(0x21); }); }, {"o\r"}, "33\n", 0, ""},
        {"di_get", {"--json", "di", "ADDR"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetDigitalInputs(0xA5); }); }, {"i\r"}, "{\"input\":165}\n", 0, ""},
        {"firmware", {"firmware", "ADDR"}, nullptr, {"v\r"}, "SIMBOARD FW 1.00    \n", 0, ""},
        // AD board.
        {"ad_set", {"ad", "set", "ADDR", "--samples", "255", "--range", "1", "--cyclic", "5,3"}, nullptr, {"g01\r", "nFF\r", "p53\r"}, "", 0, ""},
        {"ad_settings", {"ad", "settings", "ADDR"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetAdSamples(16); d.SetAdTimingFactor(3); }); }, {"r\r", "p\r"}, "offset-binary 0\nscan-speed 0\ntiming-factor 3\nsamples 16\ncyclic 0 0\n", 0, ""},
        {"ad_read_volts", {"ad", "read", "ADDR", "1,3"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetAdMillivolts(1, 2500); d.SetAdMillivolts(3, -5000); }); }, {"r\r", "c\r"}, "1 2.50000 V\n3 -5.00000 V\n", 0, ""},
        {"ad_read_range", {"ad", "read", "ADDR", "1", "--range", "3"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetAdRange(3); d.SetAdMillivolts(1, 1250); }); }, {"r\r", "c\r"}, "1 1.25000 V\n", 0, ""},
        {"ad_read_raw_json", {"--json", "ad", "read", "ADDR", "1-2", "--raw"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetAdReading(1, -1234); d.SetAdReading(2, 32767); }); }, {"r\r", "c\r"}, "{\"unit\":\"code\",\"channels\":[1,2],\"values\":[-1234,32767],\"codes\":[-1234,32767]}\n", 0, ""},
        // DA board.
        {"da_set_one", {"da", "set", "ADDR", "1", "-1"}, nullptr, {"t000FFF\r"}, "", 0, ""},
        {"da_set_all", {"da", "set", "ADDR", "all", "0", "4095", "-1", "-2048"}, nullptr, {"d00000FFF0FFF0800\r"}, "", 0, ""},
        {"da_get_one", {"da", "get", "ADDR", "2"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetDaCode(2, 0x123); }); }, {"d\r"}, "2 291\n", 0, ""},
        {"da_get_all_json", {"--json", "da", "get", "ADDR"}, [](BoardSimulator &s) { Board(s, [](auto &d) { d.SetDaCode(4, 4095); }); }, {"d\r"}, "{\"ch1\":0,\"ch2\":0,\"ch3\":0,\"ch4\":4095}\n", 0, ""},
        // Failures: one line with code, name and the library's message; exit 1.
        {"silent_board", {"query", "ADDR", "*IDN?"}, Silent, {"*IDN?\n"}, "", 1, kTimeoutEnglish},
        {"refusal", {"firmware", "ADDR"}, Refuse, {"v\r"}, "", 1, kRefusedEnglish},
        {"board_closes_early", {"ad", "read", "ADDR"}, [](BoardSimulator &s) { s.SetFault(FaultKind::CloseAfter, 5); }, {"r\r"}, "", 1, "tolvex ad: -304 ERR_UNEXPECTEDEVENT_ONREAD: network error: connection closed by the board\n"},
        {"text_refused", {"port", "ADDR", "1"}, [](BoardSimulator &s) { s.SetFault(FaultKind::RefuseN); }, {":OUTPUT? BYTE1\n"}, "N\n", 0, ""},
        // The language: LC_ALL, then LC_MESSAGES, then LANG; Japanese for ja*, else
        // English; --lang before all. In Japanese the panel's text follows the name.
        {"english_by_lang", {"query", "ADDR", "*IDN?"}, Silent, {"*IDN?\n"}, "", 1, kTimeoutEnglish, {"LANG=en_US.UTF-8"}},
        {"japanese_by_lang", {"query", "ADDR", "*IDN?"}, Silent, {"*IDN?\n"}, "", 1, kTimeoutJapanese, {"LANG=ja_JP.UTF-8"}},
        {"lc_all_before_lang", {"firmware", "ADDR"}, Refuse, {"v\r"}, "", 1, kRefusedJapanese, {"LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"}},
        {"lc_all_english_before_lang", {"firmware", "ADDR"}, Refuse, {"v\r"}, "", 1, kRefusedEnglish, {"LC_ALL=en_US.UTF-8", "LANG=ja_JP.UTF-8"}},
        {"lc_messages_before_lang", {"firmware", "ADDR"}, Refuse, {"v\r"}, "", 1, kRefusedJapanese, {"LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"}},
        {"option_english_wins", {"--lang", "en", "firmware", "ADDR"}, Refuse, {"v\r"}, "", 1, kRefusedEnglish, {"LC_ALL=ja_JP.UTF-8"}},
        {"option_japanese_wins", {"firmware", "ADDR", "--lang=ja"}, Refuse, {"v\r"}, "", 1, kRefusedJapanese, {"LANG=en_US.UTF-8"}},
        // Replies and data are the board's, in every language.
        {"japanese_reply_as_sent", {"query", "ADDR", "*IDN?"}, nullptr, {"*IDN?\n"}, std::string(kIdn) + "\n", 0, "", {"LANG=ja_JP.UTF-8"}},
        {"japanese_data_as_in_english", {"ad", "settings", "ADDR"}, nullptr, {"r\r", "p\r"}, "offset-binary 0\nscan-speed 0\ntiming-factor 1\nsamples 1\ncyclic 0 0\n", 0, "", {"LANG=ja_JP.UTF-8"}},
    };
    return cases;
}

// Bad input: exit 2, a message, nothing sent.
const std::vector<std::vector<std::string>> &BadInputs() {
    static const std::vector<std::vector<std::string>> inputs = {
        {"query", "127.0.0.x", "*IDN?"},
        {"query", "127.0.0.256", "*IDN?"},
        {"send", "myboard", "*RST"},
        {"send", "1234567890ABCDEF0", "*RST"},
        {"send", "", "*RST"},
        {"send", "ADDR", "*RST", "--delimiter", "tab"},
        {"send", "ADDR", "*RST", "--delimiter"},
        {"send", "ADDR", "A\\q"},
        {"send", "ADDR", "A\\x4"},
        {"send", "ADDR"},
        {"find", "00-20-4a-bf-35-18"},
        {"find", "00-20-4A-BF-35"},
        {"find", "00-20-4A:BF-35-18"},
        {"find", "00-20-4A-BF-35-18", "--attempts", "0"},
        {"find", "00-20-4A-BF-35-18", "--attempts", "101"},
        {"assign", "00-20-4A-BF-35-18", "192.168.16.100", "--bits", "33"},
        {"assign", "00-20-4A-BF-35-18", "192.168.16"},
        {"ad", "read", "ADDR", "9"},
        {"ad", "read", "ADDR", "0-3"},
        {"ad", "read", "ADDR", "1,1"},
        {"ad", "read", "ADDR", "--range", "4"},
        {"ad", "set", "ADDR", "--samples", "0"},
        {"ad", "set", "ADDR", "--range", "1", "--interval", "256"},
        {"ad", "log", "ADDR"},
        {"ad", "log", "ADDR", "--every", "0ms"},
        {"ad", "log", "ADDR", "--every", "1x"},
        {"ad", "log", "ADDR", "--every", "1s", "--count", "2", "--for", "1m"},
        {"da", "set", "ADDR", "5", "0"},
        {"da", "set", "ADDR", "1", "4096"},
        {"da", "set", "ADDR", "all", "1", "2", "-2049"},
        {"port", "ADDR", "1", "256"},
        {"port", "ADDR", "2", "5"},
        {"port", "ADDR", "4"},
        {"word", "ADDR", "out", "65536"},
        {"bit", "ADDR", "BIT18", "1"},
        {"bit", "ADDR", "BIT13", "2"},
        {"do", "ADDR", "2"},
        {"pins", "ADDR", "out", "128"},
        {"scan", "--wait", "0"},
        {"--timeout", "0", "di", "ADDR"},
        {"di", "ADDR", "--bogus"},
        {"frobnicate", "ADDR"},
    };
    return inputs;
}

// Under Wine the user's UI language comes from the locale that the C library
// sets up from LC_ALL, LC_MESSAGES and LANG: that locale must exist. The
// ja_JP and en_US ones, made once in a folder of their own (package locales).
std::string WineLocales() {
    static const std::string folder = [] {
        const std::string path = ::testing::TempDir() + "tolvex-tool-locales-" + std::to_string(getpid());
        const std::string make = "mkdir -p " + path + " && localedef -i ja_JP -f UTF-8 " + path +
                                 "/ja_JP.UTF-8 >/dev/null 2>&1 && localedef -i en_US -f UTF-8 " + path +
                                 "/en_US.UTF-8 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return std::string();
        std::atexit([] { std::system(("rm -rf " + ::testing::TempDir() + "tolvex-tool-locales-" + std::to_string(getpid())).c_str()); });
        return path;
    }();
    return folder;
}

// The program's environment for these language settings.
std::vector<std::string> LanguageEnvironment(std::vector<std::string> settings) {
    if (settings.empty() || !tooltest::UnderRunner()) return settings;
    const std::string locales = WineLocales();
    EXPECT_FALSE(locales.empty()) << "localedef could not make the ja_JP and en_US locales (package locales)";
    settings.push_back("LOCPATH=" + locales);
    return settings;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start(&error)) << error;
    }
    void TearDown() override { sim_.Stop(); }

    std::vector<std::string> Line(const std::vector<std::string> &args, int timeoutMs = 500) {
        std::vector<std::string> line = {"--port", std::to_string(sim_.port()), "--timeout", std::to_string(timeoutMs)};
        for (const std::string &a : args) line.push_back(a == "ADDR" ? sim_.address() : a);
        return line;
    }
    // The bytes of each connection, once `expected` connections (at least) have
    // ended: the program may be gone before the simulator has accepted.
    std::vector<std::string> Wire(size_t expected) {
        EXPECT_TRUE(sim_.WaitForClosedConnections(static_cast<int>(expected), std::chrono::seconds(5)));
        EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), std::chrono::seconds(5)));
        return sim_.Received();
    }
    // No connection came, nor comes within a moment.
    void ExpectNoConnection() {
        EXPECT_FALSE(sim_.WaitForConnections(1, std::chrono::milliseconds(200)));
    }

    BoardSimulator sim_;
};

class ToolTable : public ToolTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ToolTable, WireOutputAndStatus) {
    const Case &c = GetParam();
    if (c.setup) c.setup(sim_);
    const tooltest::Outcome outcome =
        tooltest::Run(Line(c.args), std::chrono::seconds(60), LanguageEnvironment(c.environment));
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(Wire(c.wire.size()), c.wire);
}

// The same command lines with --trace: the same output and status, and one
// trace line per library call that together hold each connection's bytes as
// the board received them, the start of what it sent, and the failure the
// tool told.
TEST_P(ToolTable, TraceHoldsTheWire) {
    const Case &c = GetParam();
    if (c.setup) c.setup(sim_);
    const std::string path =
        ::testing::TempDir() + "tolvex-tool-" + c.name + "-" + std::to_string(getpid()) + ".trace";
    std::remove(path.c_str());
    std::vector<std::string> args = {"--trace", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tooltest::Outcome outcome =
        tooltest::Run(Line(args), std::chrono::seconds(60), LanguageEnvironment(c.environment));
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(Wire(c.wire.size()), c.wire);
    const std::vector<std::string> boardSent = sim_.Sent();

    int unparsed = 0;
    const std::vector<trace_lines::Line> lines = trace_lines::Calls(trace_lines::ReadTrace(path, &unparsed));
    EXPECT_EQ(unparsed, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Tvx_SetTrace");  // before any other call
    std::vector<std::string> sent, received;
    const trace_lines::Line *lastExchange = nullptr;  // the last call that connected
    for (const trace_lines::Line &line : lines) {
        for (const std::string &bytes : trace_lines::StreamBytes(line, ">")) sent.push_back(bytes);
        for (const std::string &bytes : trace_lines::StreamBytes(line, "<")) received.push_back(bytes);
        if (!line.steps.empty()) lastExchange = &line;
    }
    EXPECT_EQ(sent, c.wire);
    ASSERT_EQ(received.size(), boardSent.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i], boardSent[i].substr(0, received[i].size())) << "connection " << i + 1;
    }
    ASSERT_NE(lastExchange, nullptr);
    if (c.status == 1) {  // "tolvex query: -301 ERR_TIMEOUT_ONREAD[:] ...": the code of the exchange
        std::istringstream told(c.err.substr(c.err.find(": ") + 2));
        std::string code, name;
        told >> code >> name;
        if (!name.empty() && name.back() == ':') name.pop_back();
        EXPECT_EQ(std::to_string(lastExchange->result), code);
        EXPECT_EQ(lastExchange->resultName, name);
    } else {
        EXPECT_GE(lastExchange->result, 0) << lastExchange->raw;
    }
    // The summary counts every call.
    const tooltest::Outcome summary = tooltest::Run({"--json", "trace", "summary", path});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out.rfind("{\"calls\":" + std::to_string(lines.size()) + ",", 0), 0u) << summary.out;
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST_F(ToolTest, BadInputExitsWithTwoAndSendsNothing) {
    for (const std::vector<std::string> &args : BadInputs()) {
        std::string shown;
        for (const std::string &a : args) shown += "[" + a + "] ";
        const tooltest::Outcome outcome = tooltest::Run(Line(args));
        EXPECT_EQ(outcome.status, 2) << shown << outcome.err;
        EXPECT_EQ(outcome.out, "") << shown;
        EXPECT_EQ(outcome.err.rfind("tolvex: ", 0), 0u) << shown << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << outcome.err;
    }
    ExpectNoConnection();
}

// A usage error in the user's language; --lang's own error in the language
// of the environment. Exit 2, nothing sent.
TEST_F(ToolTest, UsageErrorsInTheUsersLanguage) {
    struct Row {
        std::vector<std::string> environment, args;
        std::string err;
    };
    const Row rows[] = {
        {{"LANG=en_US.UTF-8"}, {"port", "ADDR", "7"}, "tolvex: the port must be a whole number from 0 to 3, not \"7\"\n"},
        {{"LANG=ja_JP.UTF-8"}, {"port", "ADDR", "7"}, "tolvex: ポート: 0 から 3 までの整数で指定してください（\"7\" は不可）\n"},
        {{"LANG=ja_JP.UTF-8"}, {"--lang", "en", "port", "ADDR", "7"}, "tolvex: the port must be a whole number from 0 to 3, not \"7\"\n"},
        {{"LANG=en_US.UTF-8"}, {"frobnicate", "ADDR", "--lang", "ja"}, "tolvex: 不明なコマンド \"frobnicate\" です（一覧は tolvex --help）\n"},
        {{"LC_ALL=ja_JP.UTF-8"}, {"find", "00-20-4a-bf-35-18"}, "tolvex: \"00-20-4a-bf-35-18\" は MAC アドレスではありません（大文字の 16 進数 2 桁を 6 組、\"-\" か \":\" でつないだもの、例: 00-20-4A-BF-35-18）\n"},
        {{"LANG=en_US.UTF-8"}, {"--lang", "fr", "di", "ADDR"}, "tolvex: --lang takes ja or en, not \"fr\"\n"},
        {{"LANG=ja_JP.UTF-8"}, {"--lang=fr", "di", "ADDR"}, "tolvex: --lang には ja か en を指定してください（\"fr\" は不可）\n"},
        {{}, {"di", "ADDR", "--lang"}, "tolvex: option --lang needs a value\n"},
    };
    for (const Row &row : rows) {
        const tooltest::Outcome outcome =
            tooltest::Run(Line(row.args), std::chrono::seconds(60), LanguageEnvironment(row.environment));
        EXPECT_EQ(outcome.status, 2) << row.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, row.err);
    }
    ExpectNoConnection();
}

TEST_F(ToolTest, PinExchange) {
    tolvexsim::PinService::Options options;
    options.endpoint = {"127.97.14.1", 30704};
    options.deviceValue = 42;
    options.statusNibble = 12;  // status 7
    tolvexsim::PinService pins(options);
    std::string error;
    ASSERT_TRUE(pins.Start(&error)) << error;
    tooltest::Outcome outcome = tooltest::Run(Line({"pins", "127.97.14.1", "inout", "5"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "value 42\nstatus 7\n");
    outcome = tooltest::Run(Line({"pins", "127.97.14.1", "out", "0x7F"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    outcome = tooltest::Run(Line({"pins", "127.97.14.1", "raw", "5"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.size(), 85u * 2 + 1);
    EXPECT_TRUE(pins.server().WaitForClosedConnections(3, std::chrono::seconds(5)));
    const std::vector<tolvexsim::PinPacketReport> packets = pins.Packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[0].readPacket);
    EXPECT_EQ(packets[0].clockedValue, 5);
    EXPECT_EQ(packets[0].flag, 1);
    EXPECT_FALSE(packets[1].readPacket);
    EXPECT_EQ(packets[1].clockedValue, 0x7F);
    EXPECT_EQ(packets[2].clockedValue, 5);
    for (const auto &p : packets) EXPECT_TRUE(p.errors.empty());
    pins.Stop();
}

TEST_F(ToolTest, HelpOfEveryCommandHasAnExample) {
    for (const char *command : {"send", "query", "block", "port", "word", "bit", "do", "di", "firmware", "ad", "da",
                                "find", "assign", "pins", "scan"}) {
        const tooltest::Outcome outcome = tooltest::Run({command, "--help"});
        EXPECT_EQ(outcome.status, 0) << command;
        EXPECT_NE(outcome.out.find("usage: tolvex " + std::string(command)), std::string::npos) << command;
        EXPECT_NE(outcome.out.find("example:\n  tolvex " + std::string(command)), std::string::npos) << command;
    }
    const tooltest::Outcome version = tooltest::Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvex 1.0 (Tolvex.dll Rev. 3.97.F.02)\n");
    EXPECT_EQ(tooltest::Run({}).status, 2);
    ExpectNoConnection();
}

// The library's wait limit is the --timeout given, also for the AD reading,
// which puts the limit back to 5000 ms after each conversion.
TEST_F(ToolTest, TimeoutLimitsEachWait) {
    sim_.SetFault(FaultKind::Silent);
    const tooltest::Outcome outcome = tooltest::Run(Line({"di", "ADDR"}, 300));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_GE(outcome.elapsedMs, 300);
    EXPECT_LT(outcome.elapsedMs, 300 + 2500);  // well below the default 5000 ms
}

// A Japanese failure told on a terminal in the user's character set: through
// a pseudo-terminal (script), the message "ネットワーク異常" in the terminal's
// encoding (UTF-8 with --lang ja; EUC-JP in a ja_JP.EUC-JP locale, which
// chooses Japanese itself). On Windows this is the console path (wide text);
// the redirected cases of the table above see UTF-8.
class TerminalTest : public ToolTest {
protected:
    // The terminal's text of the failing call under `environment` (env NAME=VALUE...).
    std::string FailureOnTerminal(const std::string &environment, const std::string &options = "") {
        sim_.SetFault(FaultKind::Silent);
        std::string command;
        for (const std::string &word : tooltest::CommandLine(Line({"di", "ADDR"}, 100))) command += word + " ";
        command += options;
        const std::string output = ::testing::TempDir() + "tolvex-console-" + std::to_string(getpid());
        std::system(("env " + environment + " script -qec '" + command + "' /dev/null >" + output + " 2>&1").c_str());
        std::string text;
        EXPECT_TRUE(tooltest::ReadFile(output, &text)) << output;
        std::remove(output.c_str());
        text = tooltest::TerminalText(text);
        EXPECT_NE(text.find("tolvex di: -301 ERR_TIMEOUT_ONREAD "), std::string::npos) << environment << ": " << text;
        return text;
    }
    void SetUp() override {
        ToolTest::SetUp();
        if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script (util-linux) is needed";
    }
};

TEST_F(TerminalTest, JapaneseMessageOnAUtf8Terminal) {
    EXPECT_NE(FailureOnTerminal("LANG=C.UTF-8 LC_ALL=C.UTF-8", "--lang ja").find("ネットワーク異常"), std::string::npos);
}

TEST_F(TerminalTest, JapaneseMessageOnAnEucJpTerminal) {
    const std::string locales = ::testing::TempDir() + "tolvex-locales-" + std::to_string(getpid());
    if (std::system(("mkdir -p " + locales + " && localedef -i ja_JP -f EUC-JP " + locales +
                     "/ja_JP.EUC-JP >/dev/null 2>&1")
                        .c_str()) != 0) {
        std::system(("rm -rf " + locales).c_str());
        GTEST_SKIP() << "no ja_JP locale source (package locales) to build an EUC-JP locale from";
    }
    const std::string text = FailureOnTerminal("LOCPATH=" + locales + " LANG=ja_JP.EUC-JP LC_ALL=ja_JP.EUC-JP");
    EXPECT_NE(text.find("\xA5\xCD\xA5\xC3\xA5\xC8\xA5\xEF\xA1\xBC\xA5\xAF\xB0\xDB\xBE\xEF"), std::string::npos);
    std::system(("rm -rf " + locales).c_str());
}

}  // namespace
