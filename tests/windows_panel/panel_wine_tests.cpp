// The Win32 face under Wine: the table of panel cases (tests/support/
// panel_cases.h), the window's layout and lists, the system code page and the
// search by MAC address. panel_driver.exe runs under Wine next to
// Veltrix_v3.exe and Tolvex.dll (folder TOLVEX_PANEL_DIR) and sends the
// panel real window messages; this program plays the boards natively.
//
// scripts/test-windows.sh runs it inside the network namespaces of
// scripts/netns-run.sh, with the prefix's wineserver started there, so that
// the library has an adapter of its own and the search reaches only the
// simulated module. Without TOLVEX_PANEL_DIR every test skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_simulator.h"
#include "caption_fit.h"
#include "expected_form.h"
#include "form_table.h"
#include "line_escape.h"
#include "panel_cases.h"
#include "panel_texts.h"
#include "text.h"

using namespace panel_cases;
using veltrix::core::FromUtf8;
using veltrix::core::ToUtf8;

namespace {

// A window held by the call would not answer for the whole wait of 5000 ms.
// The worst answer time itself is printed, not held to a target here.
constexpr int kFrozenMs = 1000;

std::string Escape(const Text &text) { return line_escape::Escape(ToUtf8(text)); }
Text Unescape(const std::string &text) { return FromUtf8(line_escape::Unescape(text)); }

// panel_driver.exe under Wine, one command line in, one answer line out.
class Driver {
public:
    bool Start(const std::string &dir, std::string *why) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            *why = "pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execlp("wine", "wine", "panel_driver.exe", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = fdopen(toChild[1], "w");
        from_ = fdopen(fromChild[0], "r");
        return pid_ > 0;
    }

    ~Driver() {
        if (to_) {
            Send("quit");
            fclose(to_);
        }
        if (from_) fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    // The answer's value after "ok "; failure (with the answer) otherwise.
    std::string Send(const std::string &line) {
        std::fputs((line + "\n").c_str(), to_);
        std::fflush(to_);
        char *answer = nullptr;
        size_t size = 0;
        const ssize_t n = getline(&answer, &size, from_);
        std::string text = n > 0 ? std::string(answer, size_t(n)) : std::string("error driver ended");
        std::free(answer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        last_ = text;
        if (text == "ok") return "";
        if (text.rfind("ok ", 0) == 0) return text.substr(3);
        ADD_FAILURE() << line.substr(0, 200) << " -> " << text;
        return "";
    }
    bool LastOk() const { return last_.rfind("ok", 0) == 0; }

private:
    pid_t pid_ = -1;
    FILE *to_ = nullptr;
    FILE *from_ = nullptr;
    std::string last_;
};

const char *PanelDir() { return std::getenv("TOLVEX_PANEL_DIR"); }

struct Facts;

class PanelWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PanelDir()) return;
        driver_ = new Driver;
        std::string why;
        if (!driver_->Start(PanelDir(), &why)) {
            delete driver_;
            driver_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete driver_;
        driver_ = nullptr;
    }
    void SetUp() override {
        if (!PanelDir()) GTEST_SKIP() << "TOLVEX_PANEL_DIR is not set (scripts/test-windows.sh sets it)";
        ASSERT_TRUE(driver_) << "panel_driver.exe did not start under Wine";
    }

    // Starts the panel on address:port; true when its window is there.
    // The table runs the blocking window: each message returns once its handler is done.
    bool StartPanel(const std::string &address, int port, bool library = true, bool responsive = false,
                    Language language = Language::Japanese) {
        std::string args = "--address " + address + " --port " + std::to_string(port);
        if (language == Language::English) args += " --lang en";
        if (!responsive) args += " --blocking";
        if (!library) args += " --library C:\\\\nonexistent\\\\Tolvex.dll";
        const std::string caption = driver_->Send("start " + args);
        EXPECT_EQ(caption, "Veltrix by Ormand");
        return driver_->LastOk();
    }
    void StopPanel() { EXPECT_EQ(driver_->Send("stop"), "gone"); }
    Text Get(const std::string &name) { return Unescape(driver_->Send("text " + name)); }

    void Run(const Step &step) {
        switch (step.kind) {
            case Step::SetText:
            case Step::SetLog: driver_->Send("settext " + step.control + " " + Escape(step.text)); break;
            case Step::Select: driver_->Send("select " + step.control + " " + std::to_string(step.value)); break;
            case Step::Click: driver_->Send("click " + step.control); break;
            case Step::Type: driver_->Send("char " + step.control + " " + std::to_string(step.value)); break;
            case Step::Menu: driver_->Send("menu " + step.control); break;
        }
    }

    // Every control of the window described by f, in a language.
    void ExpectForm(const Facts &f, Language language);

    // A control's text measured in a font of the window tables.
    struct Extent {
        long width = 0, height = 0;
    };
    Extent MeasureText(const std::string &name, const expected_form::Font &font) {
        std::stringstream answer(driver_->Send("extent " + name + " " + std::to_string(font.points) + " " +
                                               (font.bold ? "1" : "0")));
        Extent e;
        answer >> e.width >> e.height;
        return e;
    }

    static Driver *driver_;
};

Driver *PanelWine::driver_ = nullptr;

class PanelWineCases : public PanelWine, public ::testing::WithParamInterface<Case> {};

TEST_P(PanelWineCases, BytesAndLog) {
    const Case &c = GetParam();
    tolvexsim::BoardSimulator sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    Prepare(sim, c.board);
    ASSERT_TRUE(StartPanel("127.0.0.1", sim.port(), c.library, false, c.language));
    if (c.open) {
        driver_->Send("click Command6");
        ASSERT_EQ(ToUtf8(Get("Text3")), ToUtf8(WordsOf(c.language).versionOk));
        driver_->Send("settext Text3 ");
    }
    for (const Step &step : c.steps) Run(step);

    if (c.wire.empty()) {
        EXPECT_EQ(sim.ConnectionCount(), 0);
    } else {
        EXPECT_TRUE(sim.WaitForClosedConnections(int(c.wire.size()), std::chrono::seconds(10)));
        EXPECT_EQ(sim.Received(), c.wire);
    }
    const Text log = Get("Text3");
    EXPECT_TRUE(Matches(log, c.log, u"127.0.0.1")) << "log:\n"
                                                   << ToUtf8(log) << "\nexpected:\n"
                                                   << ToUtf8(c.log);
    for (const auto &box : c.boxes) EXPECT_EQ(ToUtf8(Get(box.first)), ToUtf8(box.second)) << box.first;
    for (const auto &caption : c.captions)
        EXPECT_EQ(ToUtf8(Get(caption.first)), ToUtf8(caption.second)) << caption.first;
    if (c.outputs) {
        EXPECT_EQ(sim.OutputPort(0), c.outputs->first);
        EXPECT_EQ(sim.OutputPort(1), c.outputs->second);
    }
    StopPanel();
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, PanelWineCases, ::testing::ValuesIn(Cases()), CaseName);

// ---- The window ---------------------------------------------------------------

struct Control {
    std::string cls;
    long left = 0, top = 0, width = 0, height = 0;
    unsigned long style = 0;
    std::vector<std::string> rest;  // text, or items=N selected=I item...
};

struct Facts {
    std::map<std::string, std::string> window;
    std::map<std::string, Control> controls;
    std::vector<std::string> tabOrder;
};

Facts ParseFacts(const std::string &text) {
    Facts facts;
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
    std::stringstream window(parts.empty() ? "" : parts[0]);
    for (std::string word; window >> word;)
        if (word.find('=') != std::string::npos) facts.window[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    for (size_t i = 1; i < parts.size(); ++i) {
        std::stringstream line(parts[i]);
        std::string name;
        line >> name;
        if (name == "taborder") {
            for (std::string n; line >> n;) facts.tabOrder.push_back(n);
            continue;
        }
        Control c;
        line >> c.cls >> c.left >> c.top >> c.width >> c.height >> std::hex >> c.style >> std::dec;
        std::string restOfLine;
        std::getline(line, restOfLine);
        if (!restOfLine.empty() && restOfLine[0] == ' ') restOfLine.erase(0, 1);
        std::stringstream words(restOfLine);
        for (std::string w; words >> w;) c.rest.push_back(w);
        if (c.rest.empty() || c.rest[0].rfind("items=", 0) != 0) c.rest = {restOfLine};
        facts.controls[name] = c;
    }
    return facts;
}

TEST_F(PanelWine, WindowLayoutListsAndTabOrder) {
    ASSERT_TRUE(StartPanel("192.168.16.100", 10001));
    const Facts f = ParseFacts(driver_->Send("facts"));
    const int dpi = std::atoi(f.window.at("dpi").c_str());
    auto px = [dpi](int twips) { return long(std::lround(twips * double(dpi) / 1440.0)); };
    const unsigned long style = std::strtoul(f.window.at("style").c_str(), nullptr, 16);
    EXPECT_TRUE(style & 0x00C00000) << "caption";                 // WS_CAPTION
    EXPECT_TRUE(style & 0x00080000) << "system menu, close box";  // WS_SYSMENU
    EXPECT_FALSE(style & 0x00040000) << "fixed single border";    // WS_THICKFRAME
    EXPECT_FALSE(style & 0x00020000) << "no minimize box";        // WS_MINIMIZEBOX
    EXPECT_FALSE(style & 0x00010000) << "no maximize box";        // WS_MAXIMIZEBOX
    EXPECT_EQ(f.window.at("menu"), "1");
    EXPECT_EQ(f.window.at("client"), std::to_string(px(expected_form::kClientWidthTwips)) + "x" +
                                         std::to_string(px(expected_form::kClientHeightTwips)));
    int cx, cy, wx, wy;
    std::sscanf(f.window.at("centre").c_str(), "%d,%d", &cx, &cy);
    std::sscanf(f.window.at("work").c_str(), "%d,%d", &wx, &wy);
    EXPECT_LE(std::abs(cx - wx) + std::abs(cy - wy), 4) << "centred on the screen";

    ExpectForm(f, Language::Japanese);

    // Pick-only lists (CBS_DROPDOWNLIST) with their start-up items; the log
    // pane multi-line with a vertical scroll bar.
    for (const char *name : {"Combo1", "Combo2(0)", "Combo2(1)", "Combo3", "Combo4"})
        EXPECT_EQ(f.controls.at(name).style & 3u, 3u) << name;
    auto items = [&](const char *name) {
        std::string joined;
        for (const std::string &w : f.controls.at(name).rest) joined += (joined.empty() ? "" : " ") + w;
        return joined;
    };
    EXPECT_EQ(items("Combo1"), "items=4 selected=1 CR(&H0D) LF(&H0A) CR + LF EOT(&H04)");
    EXPECT_EQ(items("Combo2(0)"),
              "items=16 selected=0 BIT00 BIT01 BIT02 BIT03 BIT04 BIT05 BIT06 BIT07 "
              "BIT10 BIT11 BIT12 BIT13 BIT14 BIT15 BIT16 BIT17");
    EXPECT_EQ(items("Combo3"), "items=2 selected=0 OFF ON");
    EXPECT_EQ(items("Combo4"), "items=2 selected=0 10001 14001");
    const unsigned long logStyle = f.controls.at("Text3").style;
    EXPECT_TRUE(logStyle & 0x0004) << "ES_MULTILINE";
    EXPECT_TRUE(logStyle & 0x00200000) << "WS_VSCROLL";

    // Stored and start-up texts.
    const std::pair<const char *, const char *> texts[] = {
        {"Text1(0)", "0"}, {"Text1(1)", "0"}, {"Text8(0)", "0"}, {"Text1(2)", "Text1"}, {"Text6(1)", "Text1"}, {"Text7(0)", "Text7"}, {"Text8(1)", "Text8"}, {"Text9", "Text9"}, {"Text10(0)", "Text10"}, {"Text2", "192.168.16.100"}, {"Text4", "00-20-4A-BF-35-18"}, {"Text5", "*IDN?"}, {"Text3", ""}};
    for (const auto &t : texts) EXPECT_EQ(f.controls.at(t.first).rest.at(0), t.second) << t.first;

    // Tab order follows the layout: the port column, the settings, the address, the console.
    EXPECT_EQ(f.tabOrder, expected_form::TabOrder());

    // Quit from the menu: the window goes and the program ends.
    StopPanel();
    EXPECT_EQ(driver_->Send("wait"), "0");
}

void PanelWine::ExpectForm(const Facts &f, Language language) {
    const int dpi = std::atoi(f.window.at("dpi").c_str());
    auto px = [dpi](int twips) { return long(std::lround(twips * double(dpi) / 1440.0)); };
    const veltrix::core::Language core =
        language == Language::English ? veltrix::core::Language::English : veltrix::core::Language::Japanese;
    // Every control: its class, its place and size from the twips of the window
    // tables (lists: their closed height; labels: auto-sized to their
    // captions), its caption or start-up text and tooltip (in English those of
    // the core's table of texts), its font.
    const std::map<expected_form::Kind, std::string> classes = {
        {expected_form::Kind::Label, "Static"}, {expected_form::Kind::Box, "Edit"}, {expected_form::Kind::Button, "Button"}, {expected_form::Kind::List, "ComboBox"}, {expected_form::Kind::Log, "Edit"}};
    for (const expected_form::Control &p : expected_form::Controls()) {
        ASSERT_TRUE(f.controls.count(p.name)) << p.name;
        const Control &c = f.controls.at(p.name);
        EXPECT_EQ(c.cls, classes.at(p.kind)) << p.name;
        EXPECT_EQ(c.left, px(p.left)) << p.name;
        EXPECT_EQ(c.top, px(p.top)) << p.name;
        if (p.kind == expected_form::Kind::Label) {
            EXPECT_GT(c.width, 0) << p.name;
        } else {
            EXPECT_EQ(c.width, px(p.left + p.width) - px(p.left)) << p.name;
            if (c.cls == "ComboBox") {
                EXPECT_LE(std::abs(c.height - (px(p.top + p.height) - px(p.top))), 2) << p.name;
            } else {
                EXPECT_EQ(c.height, px(p.top + p.height) - px(p.top)) << p.name;
            }
        }
        const auto &entry = veltrix::core::kFormControls[veltrix::core::IndexOfControl(p.name)];
        const bool captioned = p.kind == expected_form::Kind::Label || p.kind == expected_form::Kind::Button;
        const Text text = language == Language::English && captioned ? veltrix::core::PanelText(entry.caption, core)
                                                                     : Text(p.text);
        const Text tip = language == Language::English ? veltrix::core::PanelText(entry.tip, core) : Text(p.tip);
        if (p.kind != expected_form::Kind::List) {
            EXPECT_EQ(c.rest.at(0), Escape(text)) << p.name;
        }
        EXPECT_EQ(ToUtf8(Unescape(driver_->Send(std::string("tip ") + p.name))), ToUtf8(tip)) << p.name;
        // A label sizes itself to its caption in its font: in the font the table names.
        if (p.kind == expected_form::Kind::Label) {
            const Extent e = MeasureText(p.name, p.font);
            EXPECT_EQ(c.width, e.width) << p.name;
            EXPECT_EQ(c.height, e.height) << p.name;
        }
    }
}

// The English window keeps the form: every control where the Japanese one
// has it, its texts from the table, each caption fitting its control in the
// window's font; the menu switches it back to Japanese.
TEST_F(PanelWine, EnglishWindowKeepsTheForm) {
    ASSERT_TRUE(StartPanel("192.168.16.100", 10001, true, false, Language::English));
    const Facts f = ParseFacts(driver_->Send("facts"));
    ExpectForm(f, Language::English);

    // A push button draws its caption inside its 3D edges and focus rectangle.
    const int dpi = std::atoi(f.window.at("dpi").c_str());
    const long margin = std::lround(3 * dpi / 96.0);
    const std::vector<std::string> misfits = caption_fit::Misfits(dpi, margin, [&](const expected_form::Control &c) {
        const Extent e = MeasureText(c.name, c.font);
        return caption_fit::Measured{Get(c.name), e.width, e.height};
    });
    for (const std::string &misfit : misfits) ADD_FAILURE() << misfit;

    driver_->Send("menu mnuJapanese");
    ExpectForm(ParseFacts(driver_->Send("facts")), Language::Japanese);
    StopPanel();
}

// Text crosses in the system code page: 932 under a Japanese locale.
TEST_F(PanelWine, ConsoleSendsTheSystemCodePage) {
    tolvexsim::BoardSimulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(StartPanel("127.0.0.1", sim.port()));
    const Facts f = ParseFacts(driver_->Send("facts"));
    if (f.window.at("acp") != "932") {
        StopPanel();
        GTEST_SKIP() << "the ANSI code page is " << f.window.at("acp") << ", not 932 (LANG=ja_JP...)";
    }
    driver_->Send("click Command6");
    driver_->Send("settext Text3 ");
    driver_->Send("settext Text5 " + Escape(u"＊ＩＤＮ？ポート"));
    driver_->Send("click Command5");
    ASSERT_TRUE(sim.WaitForClosedConnections(1, std::chrono::seconds(10)));
    // Eight double-byte characters: 16 bytes and the LF, in one send.
    EXPECT_EQ(sim.Received(), std::vector<std::string>{"\x81\x96\x82\x68\x82\x63\x82\x6D\x81\x48"
                                                       "\x83\x7C\x81\x5B\x83\x67\n"});
    EXPECT_TRUE(Matches(Get("Text3"), AddressLine() + u"コマンド = ＊ＩＤＮ？ポート\r\n・・・出力成功\r\n", u"127.0.0.1"))
        << ToUtf8(Get("Text3"));
    StopPanel();
}

// ---- Search by MAC, inside the namespace lab ----------------------------------------

const char kModuleMac[] = "02-10-20-30-40-01";
const char kModuleAddress[] = "10.201.1.2";

// Starts sim inside the namespace of network 1, on the module's address.
bool StartInNetwork(tolvexsim::BoardSimulator &sim, std::string *error) {
    const std::string pc = std::getenv("TOLVEX_NETNS_PC");
    const std::string net = pc.substr(0, pc.size() - 3) + "-net1";  // "<base>-pc" -> "<base>-net1"
    bool started = false;
    std::thread([&] {
        const int target = open(("/run/netns/" + net).c_str(), O_RDONLY | O_CLOEXEC);
        if (target < 0 || setns(target, CLONE_NEWNET) != 0) {
            *error = "cannot enter namespace " + net;
            if (target >= 0) close(target);
            return;
        }
        close(target);
        started = sim.Start(error);
    }).join();
    return started;
}

TEST_F(PanelWine, SearchByMacFillsTheAddress) {
    if (!std::getenv("TOLVEX_NETNS_PC")) GTEST_SKIP() << "only inside scripts/netns-run.sh: a search broadcasts";
    tolvexsim::BoardSimulator::Options options;
    options.address = kModuleAddress;
    tolvexsim::BoardSimulator sim(options);
    std::string error;
    ASSERT_TRUE(StartInNetwork(sim, &error)) << error;
    sim.SetInputPort(2, 165);
    ASSERT_TRUE(StartPanel("192.168.16.100", sim.port()));

    driver_->Send(std::string("settext Text4 ") + kModuleMac);
    driver_->Send("click Command4");
    EXPECT_EQ(ToUtf8(Get("Text2")), kModuleAddress);
    EXPECT_EQ(ToUtf8(Get("Text3")), ToUtf8(kVersionLines + u"ＭＡＣアドレスからＩＰアドレスを検索・・・成功\r\n"
                                                           u"　ＩＰアドレス = 10.201.1.2\r\n"));

    // Enter in the MAC box searches too and inserts nothing; then a command
    // with the address box empty searches first and goes to the address found.
    driver_->Send("settext Text3 ");
    driver_->Send("settext Text2 ");
    driver_->Send("char Text4 13");
    EXPECT_EQ(ToUtf8(Get("Text4")), kModuleMac);
    EXPECT_EQ(ToUtf8(Get("Text2")), kModuleAddress);
    driver_->Send("settext Text3 ");
    driver_->Send("settext Text2 ");
    driver_->Send("click Command1(0)");
    EXPECT_EQ(ToUtf8(Get("Text3")),
              ToUtf8(AddressLine(u"") + u"MAC ADDRESS =02-10-20-30-40-01\r\n" + kVersionLines +
                     u"ＭＡＣアドレスからＩＰアドレスを検索・・・成功\r\n　ＩＰアドレス = 10.201.1.2\r\n"
                     u"読み取りコマンド = :INPUT? BYTE0\r\n・・・読み取り成功\r\n"));
    ASSERT_TRUE(sim.WaitForClosedConnections(1, std::chrono::seconds(10)));
    EXPECT_EQ(sim.Received(), std::vector<std::string>{":INPUT? BYTE0\n"});
    EXPECT_EQ(ToUtf8(Get("Text6(0)")), "165\r\n");
    StopPanel();
}

}  // namespace

namespace {

// The responsive window (the program's default): a board that never answers
// holds the library for 5000 ms, and the window answers all along; a second
// command is refused with a log line, quitting waits for the call, and the
// bytes and the log are those of the blocking window.
TEST_F(PanelWine, WindowAnswersDuringALongCall) {
    tolvexsim::BoardSimulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(StartPanel("127.0.0.1", sim.port(), true, true));
    driver_->Send("click Command6");
    ASSERT_EQ(driver_->Send("waitidle"), "");
    ASSERT_EQ(ToUtf8(Get("Text3")), ToUtf8(kVersionLines));
    driver_->Send("settext Text3 ");
    sim.SetFault(tolvexsim::FaultKind::Silent);

    driver_->Send("click Command1(0)");
    const Text echo = AddressLine(u"127.0.0.1") + u"読み取りコマンド = :INPUT? BYTE0\r\n";
    EXPECT_EQ(ToUtf8(Get("Text3")), ToUtf8(echo));
    EXPECT_EQ(Unescape(driver_->Send("title")).rfind(u"Veltrix by Ormand － 実行中：Ｐｏｒｔ２ 読み取り（", 0), 0u);
    int worst = 0;
    for (int i = 0; i < 20; ++i) worst = std::max(worst, std::atoi(driver_->Send("ping").c_str()));
    RecordProperty("worst_wm_null_ms", worst);
    std::printf("worst answer to WM_NULL while the call waits: %d ms\n", worst);
    EXPECT_LT(worst, kFrozenMs) << "ms for WM_NULL while the call waits";

    driver_->Send("click Command5");
    const Text refusal = u"（Ｐｏｒｔ２ 読み取り の実行中のため、コマンド送信 は受け付けません）\r\n";
    EXPECT_EQ(ToUtf8(Get("Text3")), ToUtf8(echo + refusal));
    ASSERT_EQ(driver_->Send("waitidle"), "");
    EXPECT_EQ(ToUtf8(Get("Text3")),
              ToUtf8(echo + refusal + u"・・・読み取り失敗\r\n"
                                      u"　エラー：-301：ERR_TIMEOUT_ONREAD              ネットワーク異常\r\n"));
    ASSERT_TRUE(sim.WaitForClosedConnections(1, std::chrono::seconds(10)));
    EXPECT_EQ(sim.Received(), std::vector<std::string>{":INPUT? BYTE0\n"});

    // Quit during a call: the window stays until the call returns, then the program ends.
    driver_->Send("click Command1(1)");
    EXPECT_EQ(driver_->Send("stop"), "open") << "the window waits for the call";
    EXPECT_NE(Unescape(driver_->Send("title")).find(u"終了を待っています"), Text::npos);
    EXPECT_EQ(driver_->Send("wait"), "0");
}

}  // namespace

namespace {

// A search that finds nothing (the lab's module has another MAC) waits the
// library's 5000 ms on the lab's network; the window answers all along.
TEST_F(PanelWine, SearchThatFindsNothingKeepsTheWindowAlive) {
    if (!std::getenv("TOLVEX_NETNS_PC")) GTEST_SKIP() << "only inside scripts/netns-run.sh: a search broadcasts";
    ASSERT_TRUE(StartPanel("192.168.16.100", 10001, true, true));
    driver_->Send("click Command4");
    int worst = 0;
    for (int i = 0; i < 20; ++i) worst = std::max(worst, std::atoi(driver_->Send("ping").c_str()));
    RecordProperty("worst_wm_null_ms", worst);
    std::printf("worst answer to WM_NULL while the search waits: %d ms\n", worst);
    EXPECT_LT(worst, kFrozenMs) << "ms for WM_NULL while the search waits";
    EXPECT_NE(Unescape(driver_->Send("title")).find(u"実行中：ＭＡＣアドレスからＩＰアドレスを探す"), Text::npos);
    driver_->Send("char Text4 13");  // Enter searches too: refused meanwhile
    ASSERT_EQ(driver_->Send("waitidle"), "");
    // The refusal joins the log wherever the search has got to; without it
    // the log is the blocking window's.
    const Text refusal =
        u"（ＭＡＣアドレスからＩＰアドレスを探す の実行中のため、"
        u"ＭＡＣアドレスからＩＰアドレスを探す は受け付けません）\r\n";
    Text log = Get("Text3");
    const size_t at = log.find(refusal);
    ASSERT_NE(at, Text::npos) << ToUtf8(log);
    log.erase(at, refusal.size());
    EXPECT_EQ(ToUtf8(log), ToUtf8(kVersionLines + u"ＭＡＣアドレスからＩＰアドレスを検索・・・失敗\r\n"
                                                  u"　エラー：-1008：指定ＭＡＣアドレスのデバイスが存在しない。\r\n"));
    EXPECT_EQ(ToUtf8(Get("Text2")), "");
    EXPECT_EQ(ToUtf8(Get("Text4")), "00-20-4A-BF-35-18");
    StopPanel();
}

}  // namespace
