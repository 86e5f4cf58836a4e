// Every handler of the core over a view of plain text and the recording
// stand-in library: which calls it makes with which bytes, what it logs and
// which boxes it fills. A table of cases; no window and no network.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel_core.h"
#include "panel_rules.h"

using namespace veltrix::core;

namespace {

class TextView : public PanelView, public LogBox {
public:
    // A box that holds no entry reads as empty text, so a case need not define the boxes it does
    // not care about.
    Text BoxText(Box box) const override { return boxes.count(box) ? boxes.at(box) : Text(); }
    void SetBoxText(Box box, const Text &text) override { boxes[box] = text; }
    void FillList(List list, const std::vector<Text> &items, int selected) override {
        lists[list] = items;
        picked[list] = selected;
    }
    // at() throws for a list that was neither filled nor picked, so a handler that reads a
    // selection before Form_Load fails loudly instead of getting index 0.
    int ListIndex(List list) const override { return picked.at(list); }
    // Index -1 stands for no selection and gives empty text. An index past the end throws, which
    // exposes a wrong pick in a case.
    Text ListText(List list) const override {
        const int i = picked.at(list);
        return i < 0 ? Text() : lists.at(list).at(size_t(i));
    }
    // The view is its own log box, so what the core writes through Log() lands in the log and
    // caret members below.
    LogBox &Log() override { return *this; }
    // Names are kept after the call ends. CallEnded only counts, so running[0] still names the
    // first call when the refusal text is built.
    void CallStarted(const Text &what) override { running.push_back(what); }
    void CallEnded() override { ++ended; }

    Text LogText() const override { return log; }
    void SetLogText(const Text &text) override {
        log = text;
        caret = text.size();  // like a box that is given new text: caret at the end here
    }
    // Inserts where the caret stands and not at the end, as an edit box does. Code that appends
    // without moving the caret first would put its text in the middle, and the log comparison
    // would show it.
    void InsertAtCaret(const Text &text) override {
        log.insert(caret, text);
        caret += text.size();
    }
    void PutCaret(std::size_t position) override { caret = position; }

    std::map<Box, Text> boxes = {{Box::Text2, u"192.168.16.100"}, {Box::Text4, u"00-20-4A-BF-35-18"}, {Box::Text5, u"*IDN?"}, {Box::Text6_0, u"Text1"}, {Box::Text10_0, u"Text10"}};
    std::map<List, std::vector<Text>> lists;
    // Index per list, -1 for none. FillList stores the start-up choice here and a case's setUp
    // overwrites it.
    std::map<List, int> picked;
    Text log;
    std::size_t caret = 0;
    std::vector<Text> running;  // what each CallStarted named
    int ended = 0;
};

// Holds each library call until the test lets them run, one at a time as
// the worker thread does, each followed by what comes after it.
class DeferredRunner : public CallRunner {
public:
    // Stores the pair and returns at once, so the handler comes back to the test before any
    // library call is made. That gap is what lets the test press another button while the core is
    // busy.
    void Run(std::function<void()> call, std::function<void()> then) override {
        pending.emplace_back(std::move(call), std::move(then));
    }
    // The loop looks at the queue again after each pair, because a follow-up step may queue the
    // next call, as a search followed by a command needs. The pair is moved out and popped before
    // it runs, so a push made from inside it meets a consistent queue.
    void Finish() {
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next.first();
            next.second();
        }
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> pending;
};

// The control functions of the stand-in library (the same file DLL_Tolvex loads).
struct Recorder {
    // Must stay the first member: members are initialised in declaration order and the dlsym calls
    // below use this handle. Opening the same file twice gives the same loaded library, so the
    // calls made through DLL_Tolvex are visible to these functions.
    void *handle = dlopen(RECORDING_LIBRARY_FILE, RTLD_NOW);
    void (*reset)(int, const char *, int) = reinterpret_cast<void (*)(int, const char *, int)>(dlsym(handle, "Recording_Reset"));
    int (*count)() = reinterpret_cast<int (*)()>(dlsym(handle, "Recording_Count"));
    int (*call)(int, char *, int) = reinterpret_cast<int (*)(int, char *, int)>(dlsym(handle, "Recording_Call"));
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (int i = 0; i < count(); ++i) {
            // The buffer is zeroed and one byte is held back from the size passed on, so a record
            // that fills the 511 bytes offered still ends in a NUL.
            char line[512] = {};
            call(i, line, sizeof line - 1);
            out.push_back(line);
        }
        return out;
    }
};

// One row of the table. setUp changes the view after Form_Load, act presses a button or key, and
// the remaining fields are the library's answer and the expected outcome.
struct FlowCase {
    const char *name;
    std::function<void(TextView &)> setUp;
    std::function<void(PanelCore &)> act;
    int result;  // what the library answers
    const char *reply;
    int replyLen;  // -1: the reply's own length
    // Records in order, fields split by '|': function, address or MAC, bytes sent, a number, the
    // reply's end byte, the buffer size. The number is the command length, or the port for
    // En_Set_PortNo. In "...|:INPUT? BYTE0\n|14|10|100" the 13 characters and the LF make 14, the
    // reply ends at byte 10 (LF) and the buffer has 100 bytes.
    std::vector<std::string> calls;
    Text log;
    // Just the boxes named here are compared; a change to another box goes unnoticed unless the
    // case lists it.
    std::vector<std::pair<Box, Text>> boxes;
};

// The log of a successful open and version read. It is the same even in the case that answers
// -1008 and in those with another reply, so the version read does not take its answer from the
// case's result and reply.
const Text kVersion = u"\r\nＤＬＬのバージョンを読み出す・・・成功\r\n　ＤＬＬのバージョン = REC 1.0\r\n";
const Text kAddress = u"\r\nIP ADDRESS =192.168.16.100\r\n";
const std::string kAt = "192.168.16.100";

std::vector<FlowCase> Cases() {
    auto pick = [](List list, int index) { return [=](TextView &v) { v.picked[list] = index; }; };
    auto set = [](Box box, Text text) { return [=](TextView &v) { v.boxes[box] = text; }; };
    auto none = [](TextView &) {};
    return {
        {"write with LF", set(Box::Text1_1, u"170"), [](PanelCore &c) { c.Command3_Click(1); }, 0, "", -1, {"En_SendStr|" + kAt + "|:OUTPUT BYTE1,170\n|18|0|0"}, kAddress + u"出力コマンド = :OUTPUT BYTE1,170\r\n・・・出力成功\r\n", {}},
        {"bit write with CR LF", [](TextView &v) { v.picked[List::Combo1] = 2; v.picked[List::Combo2_0] = 11; v.picked[List::Combo3] = 1; }, [](PanelCore &c) { c.Command8_Click(0); }, 0, "", -1, {"En_SendStr|" + kAt + "|:OUT BIT13,1\r\n|14|0|0"}, kAddress + u"出力コマンド = :OUT BIT13,1\r\n・・・出力成功\r\n", {}},
        {"query with EOT ends at byte 4", pick(List::Combo1, 3), [](PanelCore &c) { c.Command1_Click(0); }, 0, "255\x04", -1, {"En_SendRecvStr|" + kAt + "|:INPUT? BYTE0\x04|14|4|100"}, kAddress + u"読み取りコマンド = :INPUT? BYTE0\r\n・・・読み取り成功\r\n", {{Box::Text6_0, u"255\x04"}}},
        {"failing query keeps its box", none, [](PanelCore &c) { c.Command1_Click(0); }, -301, "", -1, {"En_SendRecvStr|" + kAt + "|:INPUT? BYTE0\n|14|10|100"}, kAddress + u"読み取りコマンド = :INPUT? BYTE0\r\n・・・読み取り失敗\r\n"
                                                                                                                                                                            u"　エラー：-301：ERR_TIMEOUT_ONREAD              ネットワーク異常\r\n",
         {{Box::Text6_0, u"Text1"}}},
        {"reply longer than the buffer is cut at 100", none, [](PanelCore &c) { c.Command2_Click(0); }, 0, "0123456789", 1000, {"En_SendRecvStr|" + kAt + "|:INPUT? WORD0\n|14|10|100"}, kAddress + u"読み取りコマンド = :INPUT? WORD0\r\n・・・読み取り成功\r\n", {{Box::Text7_0, u"0123456789" + Text(90, u'\0')}}},
        {"word read-back: no echo line", none, [](PanelCore &c) { c.Command7_Click(1); }, 0, "33114\r\n", -1, {"En_SendRecvStr|" + kAt + "|:OUTPUT? WORD0\n|15|10|100"}, kAddress + u"・・・読み取り成功\r\n", {{Box::Text8_1, u"33114\r\n"}}},
        {"unusable value: nothing sent", set(Box::Text8_0, u"1e3"), [](PanelCore &c) { c.Command7_Click(0); }, 0, "", -1, {}, kAddress + u"出力データ「1e3」は数値でないか範囲外のため、送信しません。\r\n", {}},
        {"console query marks the first control characters", none, [](PanelCore &c) { c.Command5_Click(); }, 0, "1\r\n2\r\n", -1, {"En_SendRecvStr|" + kAt + "|*IDN?\n|6|10|100"}, kAddress + u"コマンド = *IDN?\r\n・・・出力成功\r\n　応答データ = 1<D><A>2\r\n\r\n", {}},
        {"console: dataLen counts bytes", set(Box::Text5, u"＊ＩＤＮ？"), [](PanelCore &c) { c.Command5_Click(); }, 0, "", -1, {"En_SendStr|" + kAt + "|\xEF\xBC\x8A\xEF\xBC\xA9\xEF\xBC\xA4\xEF\xBC\xAE\xEF\xBC\x9F\n|16|0|0"}, kAddress + u"コマンド = ＊ＩＤＮ？\r\n・・・出力成功\r\n", {}},
        {"console failure: no reply line", none, [](PanelCore &c) { c.Command5_Click(); }, -2, "x", -1, {"En_SendRecvStr|" + kAt + "|*IDN?\n|6|10|100"}, kAddress + u"コマンド = *IDN?\r\n・・・出力失敗\r\n　エラー：-2：未定義エラー\r\n", {}},
        {"empty address: search first, then the command to the address found", set(Box::Text2, u""), [](PanelCore &c) { c.Command3_Click(2); }, 0, "10.0.0.5", -1, {"En_Open|||0|0|0", "En_Get_Dll_Version|||0|0|100", "En_Get_IPAddress|00-20-4A-BF-35-18||0|0|100", "En_SendRecvStr|10.0.0.5|:OUTPUT? BYTE0\n|15|10|100"}, u"\r\nIP ADDRESS =\r\nMAC ADDRESS =00-20-4A-BF-35-18\r\n" + kVersion + u"ＭＡＣアドレスからＩＰアドレスを検索・・・成功\r\n　ＩＰアドレス = 10.0.0.5\r\n"
                                                                                                                                                                                                                                                                                                                                                                                                    u"読み取りコマンド = :OUTPUT? BYTE0\r\n・・・読み取り成功\r\n",
         {{Box::Text2, u"10.0.0.5"}, {Box::Text1_2, u"10.0.0.5"}}},
        {"failed search empties the address and the command goes without one", set(Box::Text2, u""), [](PanelCore &c) { c.Command3_Click(0); }, -1008, "", -1, {"En_Open|||0|0|0", "En_Get_Dll_Version|||0|0|100", "En_Get_IPAddress|00-20-4A-BF-35-18||0|0|100", "En_SendStr||:OUTPUT BYTE0,0\n|16|0|0"}, u"\r\nIP ADDRESS =\r\nMAC ADDRESS =00-20-4A-BF-35-18\r\n" + kVersion + u"ＭＡＣアドレスからＩＰアドレスを検索・・・失敗\r\n"
                                                                                                                                                                                                                                                                                                                                                                                  u"　エラー：-1008：指定ＭＡＣアドレスのデバイスが存在しない。\r\n"
                                                                                                                                                                                                                                                                                                                                                                                  u"出力コマンド = :OUTPUT BYTE0,0\r\n・・・出力失敗\r\n"
                                                                                                                                                                                                                                                                                                                                                                                  u"　エラー：-1008：指定ＭＡＣアドレスのデバイスが存在しない。\r\n",
         {{Box::Text2, u""}}},
        {"Enter in the MAC box searches", none, [](PanelCore &c) { int key = 13; c.Text4_KeyPress(key); EXPECT_EQ(key, 0); }, 0, "10.0.0.7", -1, {"En_Open|||0|0|0", "En_Get_Dll_Version|||0|0|100", "En_Get_IPAddress|00-20-4A-BF-35-18||0|0|100"}, kVersion + u"ＭＡＣアドレスからＩＰアドレスを検索・・・成功\r\n　ＩＰアドレス = 10.0.0.7\r\n", {{Box::Text2, u"10.0.0.7"}}},
        {"accepted key empties the log", [](TextView &v) { v.log = u"older\r\n"; }, [](PanelCore &c) { int key = 'f'; c.Text4_KeyPress(key); EXPECT_EQ(key, 'F'); }, 0, "", -1, {}, u"", {}},
        {"set port number", pick(List::Combo4, 1), [](PanelCore &c) { c.Command9_Click(1); }, 0, "", -1, {"En_Set_PortNo|||14001|0|0"}, u"", {{Box::Text10_0, u"Text10"}}},
        {"current port number", none, [](PanelCore &c) { c.Command9_Click(0); }, 4242, "", -1, {"En_Get_PortNo|||0|0|0"}, u"", {{Box::Text10_0, u"4242"}}},
        {"open button", none, [](PanelCore &c) { c.Command6_Click(); }, 0, "", -1, {"En_Open|||0|0|0", "En_Get_Dll_Version|||0|0|100"}, kVersion, {}},
    };
}

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const FlowCase &c, std::ostream *out) { *out << c.name; }

class PanelFlow : public ::testing::TestWithParam<FlowCase> {};

// No runner is set here, so the calls, log lines and box changes are complete when act returns and
// can be compared straight away.
TEST_P(PanelFlow, CallsLogAndBoxes) {
    const FlowCase &c = GetParam();
    Recorder recorder;
    ASSERT_TRUE(recorder.handle && recorder.reset && recorder.count && recorder.call) << dlerror();
    // The library stays loaded between cases and keeps its records, so they are cleared here,
    // before the core can make a call. This also sets the answer for the case.
    recorder.reset(c.result, c.reply, c.replyLen);
    DLL_Tolvex dll(FromUtf8(RECORDING_LIBRARY_FILE));
    TextView view;
    PanelCore core(view, dll);
    // Has to come before setUp, whose picks it would otherwise overwrite. The expected calls hold
    // nothing for this step, so a library call added to Form_Load would fail the table.
    core.Form_Load();
    c.setUp(view);
    c.act(core);
    EXPECT_EQ(recorder.Calls(), c.calls);
    // Compared as UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(ToUtf8(view.log), ToUtf8(c.log));
    EXPECT_EQ(view.caret, view.log.size()) << "caret at the end";
    for (const auto &box : c.boxes) EXPECT_EQ(view.BoxText(box.first), box.second) << int(box.first);
}

// The same flows with the calls off the window's thread: the same calls and
// bytes, the same log, and a handler pressed meanwhile is refused.
TEST_P(PanelFlow, SameWithCallsOffTheWindowThread) {
    const FlowCase &c = GetParam();
    Recorder recorder;
    ASSERT_TRUE(recorder.handle && recorder.reset) << dlerror();
    recorder.reset(c.result, c.reply, c.replyLen);
    DLL_Tolvex dll(FromUtf8(RECORDING_LIBRARY_FILE));
    TextView view;
    PanelCore core(view, dll);
    DeferredRunner runner;
    // Must be set before act; from then on the core hands its library calls to the queue instead
    // of making them itself.
    core.SetRunner(&runner);
    core.Form_Load();
    c.setUp(view);
    c.act(core);

    // Built while the first call is still waiting: it names the running handler and the one
    // refused, here Command5. Cases without library calls leave running empty, so running[0] is
    // read behind a check.
    const Text refusal = u"（" + (view.running.empty() ? Text() : view.running[0]) +
                         u" の実行中のため、コマンド送信 は受け付けません）\r\n";
    // Rows that expect no library call, such as the unusable value, must not make the core busy,
    // so the refusal part is skipped for them.
    const bool calls = !c.calls.empty();
    EXPECT_EQ(core.Busy(), calls);
    EXPECT_EQ(view.running.size(), calls ? 1u : 0u);
    if (calls) {
        EXPECT_EQ(recorder.count(), 0) << "no call on the window's thread";
        // Taken before the second press, to show that a refused handler queues nothing.
        const size_t waiting = runner.pending.size();
        core.Command5_Click();
        EXPECT_EQ(runner.pending.size(), waiting);
        // Stops the test here if the log is too short; otherwise the unsigned subtraction below
        // would wrap and substr would throw.
        ASSERT_GE(view.log.size(), refusal.size());
        EXPECT_EQ(ToUtf8(view.log.substr(view.log.size() - refusal.size())), ToUtf8(refusal));
    }
    runner.Finish();
    EXPECT_FALSE(core.Busy());
    // One end per handler and not per library call: the case with an empty address makes four
    // calls and still ends once.
    EXPECT_EQ(view.ended, calls ? 1 : 0);
    EXPECT_EQ(recorder.Calls(), c.calls);
    // Later steps log after the refusal, so it sits inside the text and not at its end. With it
    // cut out, the rest must equal the log of the run without a runner.
    Text log = view.log;
    if (calls) {
        const size_t at = log.find(refusal);
        ASSERT_NE(at, Text::npos);
        log.erase(at, refusal.size());
    }
    EXPECT_EQ(ToUtf8(log), ToUtf8(c.log));
    for (const auto &box : c.boxes) EXPECT_EQ(view.BoxText(box.first), box.second) << int(box.first);
}

// GoogleTest accepts letters, digits and underscores in a parameter name and wants it unique, so
// "write with LF" becomes "write_with_LF". Two case names that differ in punctuation alone would
// clash.
std::string Name(const ::testing::TestParamInfo<FlowCase> &info) {
    std::string name;
    // The cast matters because isalnum is undefined for a negative char.
    for (const char *p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A row added to Cases() runs through both TEST_P bodies, so it must hold with direct and with
// deferred calls.
INSTANTIATE_TEST_SUITE_P(Handlers, PanelFlow, ::testing::ValuesIn(Cases()), Name);

// The log model over any box: 9000 characters stay, 9001 lose 999 before the append.
TEST(LogModel, BoundAndCaret) {
    TextView view;
    const Text filler(9000, u'a');
    view.SetLogText(filler);
    view.caret = 3;  // the user clicked near the start
    AppendLog(view, u"X");
    // 9000 characters are still within the limit, so nothing is cut, and the X goes to the end
    // although the caret stood at 3.
    EXPECT_EQ(view.log, filler + u"X");
    EXPECT_EQ(view.caret, view.log.size());
    // The log now holds 9001 characters: 999 go from the front, 8002 stay and the Y makes 8003.
    AppendLog(view, u"Y");
    EXPECT_EQ(view.log, (filler + u"X").substr(999) + u"Y");
    const Text huge(12000, u'h');
    view.SetLogText(Text());
    // The limit is applied to the text already in the log, not to the new text, so 12000
    // characters appended to an empty log stay whole.
    AppendLog(view, huge);
    EXPECT_EQ(view.log, huge);
}

// Calls that cannot be made say why, and the handler goes on.
TEST(MissingLibrary, EveryHandlerLogsAndGoesOn) {
    DLL_Tolvex dll(u"/nonexistent/libTolvex.so");
    TextView view;
    PanelCore core(view, dll);
    core.Form_Load();
    core.Command9_Click(0);
    EXPECT_EQ(view.BoxText(Box::Text10_0), u"Text10");
    // The message is matched up to the path; what follows the path is left open.
    EXPECT_NE(view.log.find(u"ＤＬＬ（Tolvex）が見つからないため呼び出せません（/nonexistent/libTolvex.so"), Text::npos)
        << ToUtf8(view.log);
    // This leaves the caret at its old position, past the end of the now empty text, where an
    // insert would throw. The next append works because AppendLog moves the caret first.
    view.log.clear();
    core.Command4_Click();
    EXPECT_EQ(view.log.find(u"ＭＡＣアドレスからＩＰアドレスを検索"), Text::npos) << "no search after a failed version read";
    // The address survives here because the search was not reached; a search that runs and fails
    // empties this box, as the table above shows.
    EXPECT_EQ(view.BoxText(Box::Text2), u"192.168.16.100");
}

}  // namespace
