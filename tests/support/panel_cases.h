// One table of panel cases for both faces and both languages: button
// presses, texts, keys and menu entries on the window's controls, against the
// board simulator; each case says which bytes reach the board and what the log
// pane, the boxes and the captions show. A face runs the table through a
// PanelDriver of its own (Qt: widgets on the offscreen platform; Win32: window
// messages under Wine), starting each window in the case's language.
//
// In expected texts "{A}" stands for the board's address and "{*}" for any
// text within one line (a system's own words, such as why a file is missing).
#ifndef TOLVEX_TESTS_PANEL_CASES_H
#define TOLVEX_TESTS_PANEL_CASES_H

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board_simulator.h"

namespace panel_cases {

using Text = std::u16string;

struct Step {
    enum Kind { SetText,
                Select,
                Click,
                Type,
                SetLog,
                Menu } kind;
    std::string control;  // Menu: the menu entry
    Text text;            // SetText, SetLog
    int value = 0;        // Select: the index; Type: the character code of the key
};

inline Step SetText(std::string control, Text text) { return {Step::SetText, std::move(control), std::move(text)}; }
inline Step Select(std::string control, int index) { return {Step::Select, std::move(control), {}, index}; }
inline Step Click(std::string control) { return {Step::Click, std::move(control), {}}; }
inline Step Type(std::string control, int code) { return {Step::Type, std::move(control), {}, code}; }
inline Step SetLog(Text text) { return {Step::SetLog, "Text3", std::move(text)}; }
inline Step Menu(std::string entry) { return {Step::Menu, std::move(entry), {}}; }

enum class Language { Japanese,
                      English };

// The log's words in each language, written out here as a user reads them.
struct Words {
    const char *code;  // as --lang takes it
    Text outOk, outFailed, readOk, readFailed, outputEcho, readEcho, commandEcho, reply;
    Text versionOk, versionFailed, searchFailed, enterAddress, macWarning, notANumberAbc;
    Text sendError, inputError, missingLibrary;  // error lines
};

inline const Words &WordsOf(Language language) {
    static const Words japanese = {
        "ja", u"・・・出力成功\r\n", u"・・・出力失敗\r\n", u"・・・読み取り成功\r\n", u"・・・読み取り失敗\r\n",
        u"出力コマンド = ", u"読み取りコマンド = ", u"コマンド = ", u"　応答データ = ",
        u"\r\nＤＬＬのバージョンを読み出す・・・成功\r\n　ＤＬＬのバージョン = Tolvex.dll Rev. 3.97.F.02\r\n",
        u"\r\nＤＬＬのバージョンを読み出す・・・失敗\r\n", u"ＭＡＣアドレスからＩＰアドレスを検索・・・失敗\r\n",
        u"IP ADDRESS または MAC ADDRESS を入力して下さい。\r\n",
        u"\r\n英字（Ａ～Ｆ）と数字と－とＢＳ以外は入力しないで！\r\nその他の記号もダメよ。",
        u"出力データ「abc」は数値でないか範囲外のため、送信しません。\r\n",
        u"　エラー：-201：ERR_SENDERR                     ネットワーク異常\r\n",
        u"　エラー：-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常\r\n",
        u"　エラー：ＤＬＬ（Tolvex）が見つからないため呼び出せません（{*}）\r\n"};
    static const Words english = {
        "en", u"Output succeeded\r\n", u"Output failed\r\n", u"Read succeeded\r\n", u"Read failed\r\n",
        u"Output command = ", u"Read command = ", u"Command = ", u"Reply = ",
        u"\r\nReading the DLL version... succeeded\r\nDLL version = Tolvex.dll Rev. 3.97.F.02\r\n",
        u"\r\nReading the DLL version... failed\r\n", u"Searching the IP address by MAC address... failed\r\n",
        u"Please enter the IP ADDRESS or the MAC ADDRESS.\r\n",
        u"\r\nType only the letters A to F, digits, the hyphen and backspace!\r\nNo other symbols, please.",
        u"Output data \"abc\" is no number or out of range: nothing sent.\r\n",
        u"Error: -201 ERR_SENDERR network error: send failed\r\n",
        u"Error: -1005 ERR_ILLEGAL_INPUT_PARAMETER invalid input argument\r\n",
        u"Error: Cannot call the DLL: Tolvex not found ({*})\r\n"};
    return language == Language::English ? english : japanese;
}

struct Board {
    int input2 = 0, input3 = 0, output0 = 0, output1 = 0;
    tolvexsim::FaultKind fault = tolvexsim::FaultKind::None;
    std::vector<std::pair<std::string, std::string>> canned;  // command, reply bytes
};

struct Case {
    std::string name;
    Language language = Language::Japanese;  // of the window at its start
    Board board;
    bool library = true;  // false: the library file is missing
    bool open = true;     // press the open button first, then empty the log
    std::vector<Step> steps;
    std::vector<std::string> wire;  // bytes of each connection, in order
    Text log;                       // the whole log pane afterwards
    std::vector<std::pair<std::string, Text>> boxes;
    std::vector<std::pair<std::string, Text>> captions;  // of labels and buttons afterwards
    std::optional<std::pair<int, int>> outputs;          // the board's output ports 0 and 1 afterwards
};

// Texts the faces see: the library's version read and a board address line.
inline const Text kVersionLines =
    u"\r\nＤＬＬのバージョンを読み出す・・・成功\r\n　ＤＬＬのバージョン = Tolvex.dll Rev. 3.97.F.02\r\n";
inline Text AddressLine(const Text &address = u"{A}") { return u"\r\nIP ADDRESS =" + address + u"\r\n"; }

// The cases of one language: the same steps and bytes in each, the log in its words.
inline std::vector<Case> CasesIn(Language language) {
    std::vector<Case> cases;
    const Words &w = WordsOf(language);
    const Text &outOk = w.outOk, &readOk = w.readOk;

    // Every kind of button, LF delimiter.
    auto write = [&](std::string name, std::vector<Step> steps, std::string command, int out0, int out1) {
        Case c;
        c.name = std::move(name);
        c.steps = std::move(steps);
        c.wire = {command + "\n"};
        c.log = AddressLine() + w.outputEcho + Text(command.begin(), command.end()) + u"\r\n" + outOk;
        c.outputs = std::make_pair(out0, out1);
        cases.push_back(c);
    };
    write("port 0 write", {SetText("Text1(0)", u"85"), Click("Command3(0)")}, ":OUTPUT BYTE0,85", 85, 0);
    write("port 1 write, blanks and zeros", {SetText("Text1(1)", u" 0170 "), Click("Command3(1)")},
          ":OUTPUT BYTE1,170", 0, 170);
    write("port 0 write, 2.5 to even", {SetText("Text1(0)", u"2.5"), Click("Command3(0)")}, ":OUTPUT BYTE0,2", 2, 0);
    write("port 0 write, no range check", {SetText("Text1(0)", u"300"), Click("Command3(0)")},
          ":OUTPUT BYTE0,300", 0, 0);
    write("word write", {SetText("Text8(0)", u"4660"), Click("Command7(0)")}, ":OUTPUT WORD0,4660", 0x34, 0x12);
    write("bit write BIT13 ON", {Select("Combo2(0)", 11), Select("Combo3", 1), Click("Command8(0)")},
          ":OUT BIT13,1", 0, 8);

    auto query = [&](std::string name, std::string button, std::string command, std::string box, bool echo,
                     Text reply) {
        Case c;
        c.name = std::move(name);
        c.board.output0 = 0x5A;
        c.board.output1 = 0x81;
        c.board.input2 = 255;
        c.board.input3 = 7;
        c.steps = {Select("Combo2(1)", 1), Click(button)};
        c.wire = {command + "\n"};
        c.log = AddressLine() + (echo ? w.readEcho + Text(command.begin(), command.end()) + u"\r\n" : Text()) + readOk;
        c.boxes = {{box, reply}};
        cases.push_back(c);
    };
    query("port 0 read-back", "Command3(2)", ":OUTPUT? BYTE0", "Text1(2)", true, u"90\r\n");
    query("port 1 read-back", "Command3(3)", ":OUTPUT? BYTE1", "Text1(3)", true, u"129\r\n");
    query("word read-back, no echo line", "Command7(1)", ":OUTPUT? WORD0", "Text8(1)", false, u"33114\r\n");
    query("bit read-back", "Command8(1)", ":OUT? BIT01", "Text9", true, u"1\r\n");
    query("port 2", "Command1(0)", ":INPUT? BYTE0", "Text6(0)", true, u"255\r\n");
    query("port 3", "Command1(1)", ":INPUT? BYTE1", "Text6(1)", true, u"7\r\n");
    query("ports 2 and 3", "Command2(0)", ":INPUT? WORD0", "Text7(0)", true, u"2047\r\n");

    // Each delimiter: what follows the command, where the reply ends.
    const struct {
        int index;
        std::string suffix;
        Text reply;
    } delimiters[] = {
        {0, "\r", u"255\r"}, {1, "\n", u"255\r\n"}, {2, "\r\n", u"255\r\n"}, {3, "\x04", u"255\x04"}};
    for (const auto &d : delimiters) {
        Case c;
        c.name = "delimiter " + std::to_string(d.index);
        c.board.input2 = 255;
        c.steps = {Select("Combo1", d.index), Click("Command1(0)")};
        c.wire = {":INPUT? BYTE0" + d.suffix};
        c.log = AddressLine() + w.readEcho + u":INPUT? BYTE0\r\n" + readOk;
        c.boxes = {{"Text6(0)", d.reply}};
        cases.push_back(c);
    }

    {
        Case c;
        c.name = "value box without a number sends nothing";
        c.steps = {SetText("Text1(0)", u"abc"), Click("Command3(0)")};
        c.log = AddressLine() + w.notANumberAbc;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "failing query: two lines, box kept";
        c.board.fault = tolvexsim::FaultKind::Refuse;
        c.steps = {Click("Command1(0)")};
        c.log = AddressLine() + w.readEcho + u":INPUT? BYTE0\r\n" + w.readFailed + w.sendError;
        c.boxes = {{"Text6(0)", u"Text1"}};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "empty address and MAC";
        c.steps = {SetText("Text2", u""), SetText("Text4", u""), Click("Command3(0)")};
        c.log = AddressLine(u"") + u"MAC ADDRESS =\r\n" + w.enterAddress + w.outputEcho + u":OUTPUT BYTE0,0\r\n" +
                w.outFailed + w.inputError;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "empty address, bad MAC: search fails, command refused";
        c.steps = {SetText("Text2", u""), SetText("Text4", u"00-20-4A-BF-35-1"), Click("Command1(1)")};
        c.log = AddressLine(u"") + u"MAC ADDRESS =00-20-4A-BF-35-1\r\n" + w.versionOk + w.searchFailed +
                w.inputError + w.readEcho + u":INPUT? BYTE1\r\n" + w.readFailed + w.inputError;
        c.boxes = {{"Text2", u""}};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "console query";
        c.steps = {Click("Command5")};
        c.wire = {"*IDN?\n"};
        c.log = AddressLine() + w.commandEcho + u"*IDN?\r\n" + outOk + w.reply +
                u"ORMAND,QUILLET-IO,SIM00001,1.00<D><A>\r\n";
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "console, CR LF twice";
        c.board.canned = {{":LINES?", "1\r\n2\r\n\x04"}};
        c.steps = {Select("Combo1", 3), SetText("Text5", u":LINES?"), Click("Command5")};
        c.wire = {":LINES?\x04"};
        c.log = AddressLine() + w.commandEcho + u":LINES?\r\n" + outOk + w.reply + u"1<D><A>2\r\n<4>\r\n";
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "console write, no question mark";
        c.steps = {SetText("Text5", u":OUTPUT BYTE0,5"), Click("Command5")};
        c.wire = {":OUTPUT BYTE0,5\n"};
        c.log = AddressLine() + w.commandEcho + u":OUTPUT BYTE0,5\r\n" + outOk;
        c.outputs = std::make_pair(5, 0);
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "open and port buttons";
        c.open = false;
        c.steps = {Click("Command6"), Select("Combo4", 1), Click("Command9(1)"), Click("Command9(0)")};
        c.log = w.versionOk;
        c.boxes = {{"Text10(0)", u"14001"}};
        cases.push_back(c);
    }
    {
        const Text &warning = w.macWarning;
        Case c;
        c.name = "MAC key filter";
        c.steps = {SetText("Text4", u"00-20"), SetLog(u"older lines\r\n"), Type("Text4", 'a'),
                   Type("Text4", 'G'), Type("Text4", ':'), Type("Text4", 22), Type("Text4", '-'),
                   Type("Text4", 'f')};
        c.log = Text();  // the last accepted key empties the pane
        c.boxes = {{"Text4", u"00-20A-F"}};
        cases.push_back(c);
        Case refused = c;
        refused.name = "MAC key filter, refused keys";
        refused.steps = {SetText("Text4", u"00-20"), SetLog(u""), Type("Text4", 'g'), Type("Text4", ' '),
                         Type("Text4", 22)};
        refused.log = warning + warning + warning;
        refused.boxes = {{"Text4", u"00-20"}};
        cases.push_back(refused);
    }
    {
        // A pane of 9000 characters is not cut; at 9001 the append first drops 999.
        Text filler;
        for (int i = 0; i < 9000; ++i) filler += char16_t(u'a' + i % 26);
        Case c;
        c.name = "log at 9000 characters";
        c.steps = {SetLog(filler), SetText("Text5", u":OUTPUT BYTE0,5"), Click("Command5")};
        c.wire = {":OUTPUT BYTE0,5\n"};
        // 9000 + the address line: cut before the echo line, then before nothing else.
        const Text afterAddress = filler + AddressLine();
        Text expected = (afterAddress.size() > 9000 ? afterAddress.substr(999) : afterAddress) + w.commandEcho +
                        u":OUTPUT BYTE0,5\r\n";
        expected += outOk;
        c.log = expected;
        cases.push_back(c);

        Case d = c;
        d.name = "log at 9001 characters";
        d.steps = {SetLog(filler + u"z"), SetText("Text5", u":OUTPUT BYTE0,5"), Click("Command5")};
        d.log = (filler + u"z").substr(999) + AddressLine() + w.commandEcho + u":OUTPUT BYTE0,5\r\n" + outOk;
        cases.push_back(d);
    }
    {
        Case c;
        c.name = "start without the library";
        c.library = false;
        c.open = false;
        c.steps = {Click("Command6"), Click("Command3(0)"), Click("Command9(0)")};
        const Text &missing = w.missingLibrary;
        c.log = missing + w.versionFailed + missing + AddressLine() + w.outputEcho + u":OUTPUT BYTE0,0\r\n" +
                w.outFailed + missing + missing;
        c.boxes = {{"Text10(0)", u"Text10"}};
        cases.push_back(c);
    }
    {
        // The menu switches the running window: the captions and the later
        // lines; the lines already logged stay.
        const Language other = language == Language::English ? Language::Japanese : Language::English;
        const Words &v = WordsOf(other);
        Case c;
        c.name = "language switched from the menu";
        c.steps = {SetText("Text5", u":OUTPUT BYTE0,5"), Click("Command5"),
                   Menu(other == Language::English ? "mnuEnglish" : "mnuJapanese"), Click("Command5")};
        c.wire = {":OUTPUT BYTE0,5\n", ":OUTPUT BYTE0,5\n"};
        c.log = AddressLine() + w.commandEcho + u":OUTPUT BYTE0,5\r\n" + outOk + AddressLine() + v.commandEcho +
                u":OUTPUT BYTE0,5\r\n" + v.outOk;
        if (other == Language::English)
            c.captions = {{"Command5", u"Send"}, {"Label5", u"Delimiter"}, {"Command3(0)", u"Output to Port 0"}};
        else
            c.captions = {{"Command5", u"コマンド送信"}, {"Label5", u"デリミタの選択"}, {"Command3(0)", u"Ｐｏｒｔ０ へ出力"}};
        cases.push_back(c);
    }
    for (Case &c : cases) {
        c.language = language;
        c.name = std::string(w.code) + " " + c.name;
    }
    return cases;
}

// Every case in Japanese, then in English.
inline std::vector<Case> Cases() {
    std::vector<Case> cases = CasesIn(Language::Japanese);
    for (Case &c : CasesIn(Language::English)) cases.push_back(std::move(c));
    return cases;
}

// Whether text is what expected says, "{A}" being address and "{*}" any text
// within one line.
inline bool Matches(const Text &text, Text expected, const Text &address) {
    for (size_t p; (p = expected.find(u"{A}")) != Text::npos;) expected.replace(p, 3, address);
    size_t at = 0;
    size_t from = 0;
    bool first = true;
    while (true) {
        const size_t star = expected.find(u"{*}", from);
        const Text piece = expected.substr(from, star == Text::npos ? Text::npos : star - from);
        if (first) {
            if (text.compare(0, piece.size(), piece) != 0) return false;
            at = piece.size();
            first = false;
        } else if (star == Text::npos) {
            if (text.size() < at + piece.size() || text.compare(text.size() - piece.size(), piece.size(), piece) != 0)
                return false;
            const Text between = text.substr(at, text.size() - piece.size() - at);
            return between.find_first_of(u"\r\n") == Text::npos;
        } else {
            const size_t found = text.find(piece, at);
            if (found == Text::npos) return false;
            if (text.substr(at, found - at).find_first_of(u"\r\n") != Text::npos) return false;
            at = found + piece.size();
        }
        if (star == Text::npos) return at == text.size();
        from = star + 3;
    }
}

// Sets up the simulator for a case.
inline void Prepare(tolvexsim::BoardSimulator &sim, const Board &board) {
    sim.SetInputPort(2, board.input2);
    sim.SetInputPort(3, board.input3);
    sim.SetOutputPort(0, board.output0);
    sim.SetOutputPort(1, board.output1);
    for (const auto &canned : board.canned) sim.SetCannedReply(canned.first, canned.second);
    if (board.fault != tolvexsim::FaultKind::None) sim.SetFault(board.fault);
}

}  // namespace panel_cases

#endif
