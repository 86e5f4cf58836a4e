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

bool PanelCore::Enter(const Text &what) {
    if (Busy()) {
        Append(u"（" + activity_ + u" の実行中のため、" + what + u" は受け付けません）" + kCrLf);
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
    if (inFlight_++ == 0) view_.CallStarted(activity_);
    runner_->Run(std::move(call), [this, then = std::move(then)] {
        if (then) then();
        if (--inFlight_ == 0) view_.CallEnded();
    });
}

PanelCore::CallResult PanelCore::Capture(const std::optional<int> &code) const {
    return {code, code ? Text() : dll_.Problem()};
}

void PanelCore::LogOutcome(int code, const Text &successText, const Text &failureText) {
    if (code < 0) {
        Append(failureText + kCrLf);
        Append(logtext::kError + ResultMessage(code) + kCrLf);
    } else {
        Append(successText + kCrLf);
    }
}

void PanelCore::LogMissing(const Text &problem) { Append(logtext::kError + problem + kCrLf); }

bool PanelCore::LogCall(const CallResult &result, const Text &successText, const Text &failureText) {
    if (!result.code) {
        Append(failureText + kCrLf);
        LogMissing(result.problem);
        return false;
    }
    LogOutcome(*result.code, successText, failureText);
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

void PanelCore::ApplyDelimiter(Next then) {
    if (const auto delimiter = DelimiterForIndex(view_.ListIndex(List::Combo1))) {
        delimiterText_ = delimiter->text;
        delimiterByte_ = delimiter->replyByte;
    }
    const Text address = view_.BoxText(Box::Text2);
    Append(kCrLf + u"IP ADDRESS =" + address + kCrLf);
    if (!address.empty()) return then();
    const Text mac = view_.BoxText(Box::Text4);
    Append(u"MAC ADDRESS =" + mac + kCrLf);
    if (!mac.empty()) return Search(std::move(then));
    Append(u"IP ADDRESS または MAC ADDRESS を入力して下さい。" + kCrLf);
    then();
}

void PanelCore::ReadDllVersion(std::function<void(bool)> then) {
    Append(kCrLf + u"ＤＬＬのバージョンを読み出す・・・");
    struct Version {
        char buffer[kBufferSize] = {};
        int versionLen = kBufferSize;
        CallResult result;
    };
    auto v = std::make_shared<Version>();
    Library([this, v] { v->result = Capture(dll_.En_Get_Dll_Version(v->buffer, &v->versionLen)); },
            [this, v, then = std::move(then)] {
                const bool ok = LogCall(v->result, logtext::kOk, logtext::kFailed);
                if (ok)
                    Append(u"　ＤＬＬのバージョン = " + BufferText(v->buffer, v->versionLen, kBufferSize) +
                           kCrLf);
                then(ok);
            });
}

void PanelCore::Command6_Click() {
    if (!Enter(u"ＤＬＬ オープン")) return;
    auto open = std::make_shared<CallResult>();
    Library([this, open] { *open = Capture(dll_.En_Open()); },
            [this, open] {
                if (!open->code) LogMissing(open->problem);  // the open's result itself is not shown
                ReadDllVersion([](bool) {});
            });
}

void PanelCore::Command9_Click(int index) {
    if (!Enter(index == 0 ? u"現在のポート番号" : u"ポート番号の設定")) return;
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
    if (!Enter(u"ＭＡＣアドレスからＩＰアドレスを探す")) return;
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
                    Append(u"ＭＡＣアドレスからＩＰアドレスを検索・・・");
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
                            if (!LogCall(l->result, logtext::kOk, logtext::kFailed)) {
                                view_.SetBoxText(Box::Text2, Text());
                            } else {
                                view_.SetBoxText(Box::Text2, BufferText(l->ipText, l->ipTextLen, kBufferSize));
                                Append(u"　ＩＰアドレス = " + view_.BoxText(Box::Text2) + kCrLf);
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
        if (Enter(u"ＭＡＣアドレスからＩＰアドレスを探す")) Search({});
        return;
    case MacKeyAction::Accept:
        keyAscii = decision.character;
        view_.Log().SetLogText(Text());
        return;
    case MacKeyAction::Refuse:
        keyAscii = 0;
        Append(kCrLf + u"英字（Ａ～Ｆ）と数字と－とＢＳ以外は入力しないで！" + kCrLf + u"その他の記号もダメよ。");
        return;
    }
}

// ---- Port commands -----------------------------------------------------------------

std::optional<std::int32_t> PanelCore::BoxValue(Box box) {
    const Text text = view_.BoxText(box);
    const auto value = ValueFromBoxText(text);
    if (!value) Append(u"出力データ「" + text + u"」は数値でないか範囲外のため、送信しません。" + kCrLf);
    return value;
}

void PanelCore::SendWrite(const Text &command) {
    Append(u"出力コマンド = " + command + kCrLf);
    auto x = std::make_shared<Exchange>();
    x->address = ToSystemCodePage(view_.BoxText(Box::Text2));
    x->data = ToSystemCodePage(command + delimiterText_);
    auto result = std::make_shared<CallResult>();
    Library([this, x, result] {
                *result = Capture(dll_.En_SendStr(x->address.c_str(), x->data.c_str(), int(x->data.size())));
            },
            [this, result] { LogCall(*result, logtext::kOutputOk, logtext::kOutputFailed); });
}

void PanelCore::SendQuery(const Text &command, Box replyBox, bool echo) {
    if (echo) Append(u"読み取りコマンド = " + command + kCrLf);
    auto x = std::make_shared<Exchange>();
    x->address = ToSystemCodePage(view_.BoxText(Box::Text2));
    x->data = ToSystemCodePage(command + delimiterText_);
    auto result = std::make_shared<CallResult>();
    const std::uint8_t delimiter = delimiterByte_;
    Library([this, x, result, delimiter] {
                *result = Capture(dll_.En_SendRecvStr(x->address.c_str(), x->data.c_str(), int(x->data.size()),
                                                      x->reply, &x->replyLen, delimiter));
            },
            [this, x, result, replyBox] {
                if (LogCall(*result, logtext::kReadOk, logtext::kReadFailed))
                    view_.SetBoxText(replyBox, BufferText(x->reply, x->replyLen, kBufferSize));
            });
}

void PanelCore::Command3_Click(int index) {
    static const char16_t *const kButtons[] = {u"Ｐｏｒｔ０ へ出力", u"Ｐｏｒｔ１ へ出力",
                                               u"Ｐｏｒｔ０ の出力データを確認する",
                                               u"Ｐｏｒｔ１ の出力データを確認する"};
    if (!Enter(index >= 0 && index < 4 ? kButtons[index] : kButtons[0])) return;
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
    if (!Enter(index == 0 ? u"Ｐｏｒｔ０と１ へ出力" : u"Ｐｏｒｔ０と１ の出力データを確認する")) return;
    ApplyDelimiter([this, index] {
        if (index == 0) {
            if (const auto value = BoxValue(Box::Text8_0)) SendWrite(WordOutputCommand(*value));
        } else {
            SendQuery(WordOutputQuery(), Box::Text8_1, false);
        }
    });
}

void PanelCore::Command8_Click(int index) {
    if (!Enter(index == 0 ? u"ビット単位で出力する" : u"ビット単位で確認する")) return;
    ApplyDelimiter([this, index] {
        if (index == 0)
            SendWrite(BitOutputCommand(view_.ListText(List::Combo2_0), view_.ListIndex(List::Combo3)));
        else
            SendQuery(BitOutputQuery(view_.ListText(List::Combo2_1)), Box::Text9, true);
    });
}

void PanelCore::Command1_Click(int index) {
    if (!Enter(index == 0 ? u"Ｐｏｒｔ２ 読み取り" : u"Ｐｏｒｔ３ 読み取り")) return;
    ApplyDelimiter([this, index] {
        SendQuery(ByteInputQuery(index), index == 0 ? Box::Text6_0 : Box::Text6_1, true);
    });
}

void PanelCore::Command2_Click(int) {
    if (!Enter(u"Ｐｏｒｔ２と３ 読み取り")) return;
    ApplyDelimiter([this] { SendQuery(WordInputQuery(), Box::Text7_0, true); });
}

// ---- Console ------------------------------------------------------------------------

void PanelCore::Command5_Click() {
    if (!Enter(u"コマンド送信")) return;
    ApplyDelimiter([this] {
        const Text command = view_.BoxText(Box::Text5);
        Append(u"コマンド = " + command + kCrLf);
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
                if (!LogCall(*result, logtext::kOutputOk, logtext::kOutputFailed) || !query) return;
                const Text visible = MarkControlCharacters(BufferText(x->reply, x->replyLen, kBufferSize));
                Append(u"　応答データ = " + visible + kCrLf);
            });
    });
}

}  // namespace veltrix::core
