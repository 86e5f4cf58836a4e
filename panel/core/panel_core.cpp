#include "panel_core.h"

#include <memory>
#include <string>

#include "code_page.h"
#include "panel_rules.h"
#include "result_message.h"

namespace veltrix::core {

namespace {

constexpr int kBufferSize = 100;  // every buffer handed to the library

// Arguments and results of one text exchange, owned by the call.
struct Exchange {
    std::string address;
    std::string data;
    char reply[kBufferSize] = {};
    int replyLen = kBufferSize;
};

}  // namespace

// ---- Log pane ----------------------------------------------------------------

void TrimLog(LogBox &box) {
    std::size_t n = box.LogLength();
    if (n > kLogLimit) {
        box.SetLogText(TrimmedLogText(box.LogText()));
        n = box.LogLength();
    }
    box.PutCaret(n);
}

void AppendLog(LogBox &box, const Text &text) {
    TrimLog(box);
    box.InsertAtCaret(text);
    box.PutCaret(box.LogLength());
}

// ---- Handler steps -----------------------------------------------------------

PanelCore::PanelCore(PanelView &view, DLL_Tolvex &dll) : view_(view), dll_(dll) {}

bool PanelCore::Enter(TextKey what) {
    if (Busy()) {
        Append(FormatText(TextKey::Refused, language_, {Say(activity_), Say(what)}) + kCrLf);
        return false;
    }
    activity_ = what;
    return true;
}

void PanelCore::Library(std::function<void()> call, Next then) {
    if (!runner_) {
        call();
        if (then) then();
        return;
    }
    // The next step of a handler starts inside then, so the count stays
    // above 0 until the last step of the handler has run.
    if (inFlight_++ == 0) view_.CallStarted(Say(activity_));
    runner_->Run(std::move(call), [this, then = std::move(then)] {
        if (then) then();
        if (--inFlight_ == 0) view_.CallEnded();
    });
}

PanelCore::CallResult PanelCore::Capture(const std::optional<int> &code) const {
    return {code, code ? CallProblem() : dll_.Problem()};
}

void PanelCore::LogOutcome(int code, const Text &successText, const Text &failureText) {
    if (code < 0) {
        Append(failureText + kCrLf);
        Append(Say(TextKey::ErrorLine) + ResultMessage(code, language_) + kCrLf);
    } else {
        Append(successText + kCrLf);
    }
}

void PanelCore::LogMissing(const CallProblem &problem) {
    Append(Say(TextKey::ErrorLine) + ProblemText(problem, language_) + kCrLf);
}

bool PanelCore::LogCall(const CallResult &result, TextKey successText, TextKey failureText) {
    if (!result.code) {
        Append(Say(failureText) + kCrLf);
        LogMissing(result.problem);
        return false;
    }
    LogOutcome(*result.code, Say(successText), Say(failureText));
    return *result.code >= 0;
}

// ---- Start-up, delimiter, open and port buttons ---------------------------------

void PanelCore::Form_Load() {
    view_.SetBoxText(Box::Text1_0, u"0");
    view_.SetBoxText(Box::Text1_1, u"0");
    view_.SetBoxText(Box::Text8_0, u"0");
    view_.FillList(List::Combo1, DelimiterItems(), 1);
    view_.FillList(List::Combo2_0, BitItems(), 0);
    view_.FillList(List::Combo2_1, BitItems(), 0);
    view_.FillList(List::Combo3, BitStateItems(), 0);
    view_.FillList(List::Combo4, PortNumberItems(), 0);
}

void PanelCore::Click(ButtonArray array, int index) {
    switch (array) {
        case ButtonArray::Command1: Command1_Click(index); break;
        case ButtonArray::Command2: Command2_Click(index); break;
        case ButtonArray::Command3: Command3_Click(index); break;
        case ButtonArray::Command4: Command4_Click(); break;
        case ButtonArray::Command5: Command5_Click(); break;
        case ButtonArray::Command6: Command6_Click(); break;
        case ButtonArray::Command7: Command7_Click(index); break;
        case ButtonArray::Command8: Command8_Click(index); break;
        case ButtonArray::Command9: Command9_Click(index); break;
        case ButtonArray::None: break;
    }
}

void PanelCore::ApplyDelimiter(Next then) {
    if (const auto delimiter = DelimiterForIndex(view_.ListIndex(List::Combo1))) {
        delimiterText_ = delimiter->text;
        delimiterByte_ = delimiter->replyByte;
    }
    const Text address = view_.BoxText(Box::Text2);
    Append(kCrLf + Say(TextKey::IpAddressLine) + address + kCrLf);
    if (!address.empty()) return then();
    const Text mac = view_.BoxText(Box::Text4);
    Append(Say(TextKey::MacAddressLine) + mac + kCrLf);
    if (!mac.empty()) return Search(std::move(then));
    Append(Say(TextKey::EnterAddress) + kCrLf);
    then();
}

void PanelCore::ReadDllVersion(std::function<void(bool)> then) {
    Append(kCrLf + Say(TextKey::ReadingVersion));
    struct Version {
        char buffer[kBufferSize] = {};
        int versionLen = kBufferSize;
        CallResult result;
    };
    auto v = std::make_shared<Version>();
    Library([this, v] { v->result = Capture(dll_.En_Get_Dll_Version(v->buffer, &v->versionLen)); },
            [this, v, then = std::move(then)] {
                const bool ok = LogCall(v->result, TextKey::Ok, TextKey::Failed);
                if (ok)
                    Append(Say(TextKey::VersionLine) + BufferText(v->buffer, v->versionLen, kBufferSize) + kCrLf);
                then(ok);
            });
}

void PanelCore::Command6_Click() {
    if (!Enter(CaptionOfButton(ButtonArray::Command6, 0))) return;
    auto open = std::make_shared<CallResult>();
    Library([this, open] { *open = Capture(dll_.En_Open()); },
            [this, open] {
                if (!open->code) LogMissing(open->problem);  // the open's result itself is not shown
                ReadDllVersion([](bool) {});
            });
}

void PanelCore::Command9_Click(int index) {
    if (!Enter(CaptionOfButton(ButtonArray::Command9, index == 0 ? 0 : 1))) return;
    auto result = std::make_shared<CallResult>();
    if (index == 0) {
        Library([this, result] { *result = Capture(dll_.En_Get_PortNo()); },
                [this, result] {
                    if (result->code)
                        view_.SetBoxText(Box::Text10_0, Decimal(*result->code));
                    else
                        LogMissing(result->problem);
                });
    } else {
        const int port = PortFromItemText(view_.ListText(List::Combo4));
        Library([this, result, port] { *result = Capture(dll_.En_Set_PortNo(port)); },
                [this, result] {
                    if (!result->code) LogMissing(result->problem);
                });
    }
}

// ---- Search by MAC and its key filter -------------------------------------------

void PanelCore::Command4_Click() {
    if (!Enter(CaptionOfButton(ButtonArray::Command4, 0))) return;
    Search({});
}

void PanelCore::Search(Next then) {
    auto open = std::make_shared<CallResult>();
    Library([this, open] { *open = Capture(dll_.En_Open()); },
            [this, open, then = std::move(then)]() mutable {
                if (!open->code) LogMissing(open->problem);  // the open's result itself is not shown
                ReadDllVersion([this, then = std::move(then)](bool versionRead) {
                    if (!versionRead) {
                        if (then) then();
                        return;
                    }
                    Append(Say(TextKey::SearchingByMac));
                    struct Lookup {
                        std::string mac;
                        char ipText[kBufferSize] = {};
                        int ipTextLen = kBufferSize;
                        CallResult result;
                    };
                    auto l = std::make_shared<Lookup>();
                    l->mac = ToSystemCodePage(view_.BoxText(Box::Text4));
                    Library(
                        [this, l] {
                            l->result = Capture(dll_.En_Get_IPAddress(l->mac.c_str(), l->ipText, &l->ipTextLen));
                        },
                        [this, l, then] {
                            if (!LogCall(l->result, TextKey::Ok, TextKey::Failed)) {
                                view_.SetBoxText(Box::Text2, Text());
                            } else {
                                view_.SetBoxText(Box::Text2, BufferText(l->ipText, l->ipTextLen, kBufferSize));
                                Append(Say(TextKey::FoundAddressLine) + view_.BoxText(Box::Text2) + kCrLf);
                            }
                            if (then) then();
                        });
                });
            });
}

void PanelCore::Text4_KeyPress(int &keyAscii) {
    const MacKeyDecision decision = DecideMacKey(char16_t(keyAscii));
    switch (decision.action) {
        case MacKeyAction::Search:
            keyAscii = 0;
            if (Enter(CaptionOfButton(ButtonArray::Command4, 0))) Search({});
            return;
        case MacKeyAction::Accept:
            keyAscii = decision.character;
            view_.Log().SetLogText(Text());
            return;
        case MacKeyAction::Refuse:
            keyAscii = 0;
            Append(kCrLf + Say(TextKey::MacKeyRefused) + kCrLf + Say(TextKey::MacKeyRefusedMore));
            return;
    }
}

// ---- Port commands -----------------------------------------------------------------

std::optional<std::int32_t> PanelCore::BoxValue(Box box) {
    const Text text = view_.BoxText(box);
    const auto value = ValueFromBoxText(text);
    if (!value) Append(FormatText(TextKey::NotANumber, language_, {text}) + kCrLf);
    return value;
}

void PanelCore::SendWrite(const Text &command) {
    Append(Say(TextKey::OutputCommandEcho) + command + kCrLf);
    auto x = std::make_shared<Exchange>();
    x->address = ToSystemCodePage(view_.BoxText(Box::Text2));
    x->data = ToSystemCodePage(command + delimiterText_);
    auto result = std::make_shared<CallResult>();
    Library([this, x, result] { *result = Capture(dll_.En_SendStr(x->address.c_str(), x->data.c_str(), int(x->data.size()))); },
            [this, result] { LogCall(*result, TextKey::OutputOk, TextKey::OutputFailed); });
}

void PanelCore::SendQuery(const Text &command, Box replyBox, bool echo) {
    if (echo) Append(Say(TextKey::ReadCommandEcho) + command + kCrLf);
    auto x = std::make_shared<Exchange>();
    x->address = ToSystemCodePage(view_.BoxText(Box::Text2));
    x->data = ToSystemCodePage(command + delimiterText_);
    auto result = std::make_shared<CallResult>();
    const std::uint8_t delimiter = delimiterByte_;
    Library([this, x, result, delimiter] { *result = Capture(dll_.En_SendRecvStr(x->address.c_str(), x->data.c_str(), int(x->data.size()),
                                                                                 x->reply, &x->replyLen, delimiter)); },
            [this, x, result, replyBox] {
                if (LogCall(*result, TextKey::ReadOk, TextKey::ReadFailed))
                    view_.SetBoxText(replyBox, BufferText(x->reply, x->replyLen, kBufferSize));
            });
}

void PanelCore::Command3_Click(int index) {
    if (!Enter(CaptionOfButton(ButtonArray::Command3, index >= 0 && index < 4 ? index : 0))) return;
    ApplyDelimiter([this, index] {
        switch (index) {
            case 0:
            case 1: {
                const Box box = index == 0 ? Box::Text1_0 : Box::Text1_1;
                if (const auto value = BoxValue(box)) SendWrite(ByteOutputCommand(index, *value));
                break;
            }
            case 2: SendQuery(ByteOutputQuery(0), Box::Text1_2, true); break;
            case 3: SendQuery(ByteOutputQuery(1), Box::Text1_3, true); break;
            default: break;
        }
    });
}

void PanelCore::Command7_Click(int index) {
    if (!Enter(CaptionOfButton(ButtonArray::Command7, index == 0 ? 0 : 1))) return;
    ApplyDelimiter([this, index] {
        if (index == 0) {
            if (const auto value = BoxValue(Box::Text8_0)) SendWrite(WordOutputCommand(*value));
        } else {
            SendQuery(WordOutputQuery(), Box::Text8_1, false);
        }
    });
}

void PanelCore::Command8_Click(int index) {
    if (!Enter(CaptionOfButton(ButtonArray::Command8, index == 0 ? 0 : 1))) return;
    ApplyDelimiter([this, index] {
        if (index == 0)
            SendWrite(BitOutputCommand(view_.ListText(List::Combo2_0), view_.ListIndex(List::Combo3)));
        else
            SendQuery(BitOutputQuery(view_.ListText(List::Combo2_1)), Box::Text9, true);
    });
}

void PanelCore::Command1_Click(int index) {
    if (!Enter(CaptionOfButton(ButtonArray::Command1, index == 0 ? 0 : 1))) return;
    ApplyDelimiter([this, index] {
        SendQuery(ByteInputQuery(index), index == 0 ? Box::Text6_0 : Box::Text6_1, true);
    });
}

void PanelCore::Command2_Click(int) {
    if (!Enter(CaptionOfButton(ButtonArray::Command2, 0))) return;
    ApplyDelimiter([this] { SendQuery(WordInputQuery(), Box::Text7_0, true); });
}

// ---- Console ------------------------------------------------------------------------

void PanelCore::Command5_Click() {
    if (!Enter(CaptionOfButton(ButtonArray::Command5, 0))) return;
    ApplyDelimiter([this] {
        const Text command = view_.BoxText(Box::Text5);
        Append(Say(TextKey::CommandEcho) + command + kCrLf);
        auto x = std::make_shared<Exchange>();
        x->address = ToSystemCodePage(view_.BoxText(Box::Text2));
        x->data = ToSystemCodePage(command + delimiterText_);
        const bool query = IsQueryCommand(command);
        const std::uint8_t delimiter = delimiterByte_;
        auto result = std::make_shared<CallResult>();
        Library(
            [this, x, result, query, delimiter] {
                *result = Capture(query ? dll_.En_SendRecvStr(x->address.c_str(), x->data.c_str(),
                                                              int(x->data.size()), x->reply, &x->replyLen,
                                                              delimiter)
                                        : dll_.En_SendStr(x->address.c_str(), x->data.c_str(),
                                                          int(x->data.size())));
            },
            [this, x, result, query] {
                if (!LogCall(*result, TextKey::OutputOk, TextKey::OutputFailed) || !query) return;
                const Text visible = MarkControlCharacters(BufferText(x->reply, x->replyLen, kBufferSize));
                Append(Say(TextKey::ReplyLine) + visible + kCrLf);
            });
    });
}

}  // namespace veltrix::core
