// The panel's handlers: start-up, ApplyDelimiter, the open button, the port
// buttons, the eleven port commands, the console, the search by MAC and the
// MAC key filter, over a PanelView and the lazily bound library. Every line
// it logs is in the panel's language of the moment.
//
// Every handler is split around its library call: the steps before it read
// the view and prepare the call's arguments, the call itself touches only its
// own buffers and the library (never the view), and the steps after it write
// the view. A CallRunner runs each call and then what follows it; the default
// runs both at once on the caller's thread.
#ifndef VELTRIX_CORE_PANEL_CORE_H
#define VELTRIX_CORE_PANEL_CORE_H

#include <cstdint>
#include <functional>
#include <optional>

#include "dll_tolvex.h"
#include "form_table.h"
#include "panel_texts.h"
#include "panel_view.h"
#include "text.h"

namespace veltrix::core {

class CallRunner {
public:
    virtual ~CallRunner() = default;
    // Runs call (the library call of one handler step), then then.
    virtual void Run(std::function<void()> call, std::function<void()> then) = 0;
};

class PanelCore {
public:
    PanelCore(PanelView &view, DLL_Tolvex &dll);
    // Null: calls run at once on the caller's thread.
    void SetRunner(CallRunner *runner) { runner_ = runner; }

    void Form_Load();

    // The language of the lines logged from now on; Japanese at first.
    void SetLanguage(Language language) { language_ = language; }
    Language CurrentLanguage() const { return language_; }

    // The Click handler of a button array, with the index of the pressed member.
    void Click(ButtonArray array, int index);

    // Click handlers; an array's handler receives the index of the pressed member.
    void Command1_Click(int index);  // inputs 2, 3
    void Command2_Click(int index);  // inputs 2 and 3 as a word
    void Command3_Click(int index);  // port 0, 1 writes (0, 1) and read-backs (2, 3)
    void Command7_Click(int index);  // word write (0) and read-back (1)
    void Command8_Click(int index);  // bit write (0) and read-back (1)
    void Command4_Click();           // search by MAC
    void Command5_Click();           // console
    void Command6_Click();           // open button
    void Command9_Click(int index);  // current port (0), set port (1)
    // KeyPress of Text4: keyAscii becomes 0 (drop the key) or the character to insert.
    void Text4_KeyPress(int &keyAscii);

    // True while a handler's library call has not returned; every handler
    // pressed meanwhile is refused with a log line.
    bool Busy() const { return inFlight_ > 0; }

    const Text &DelimiterText() const { return delimiterText_; }
    std::uint8_t DelimiterByte() const { return delimiterByte_; }

    void LogOutcome(int code, const Text &successText, const Text &failureText);

private:
    using Next = std::function<void()>;

    // What one library call gave: its result, or why it could not be made.
    struct CallResult {
        std::optional<int> code;
        CallProblem problem;
    };

    // False, with the refusal logged, while a call runs; otherwise names what
    // starts, by the caption of its button.
    bool Enter(TextKey what);
    const Text &Say(TextKey key) const { return PanelText(key, language_); }
    void ApplyDelimiter(Next then);
    void Search(Next then);
    void ReadDllVersion(std::function<void(bool)> then);
    void SendWrite(const Text &command);
    void SendQuery(const Text &command, Box replyBox, bool echo);
    std::optional<std::int32_t> BoxValue(Box box);

    // The library step of a handler: call runs with the library only.
    void Library(std::function<void()> call, Next then);
    CallResult Capture(const std::optional<int> &code) const;
    // LogOutcome for a call that may not have been made; true on success.
    bool LogCall(const CallResult &result, TextKey successText, TextKey failureText);
    void LogMissing(const CallProblem &problem);
    void Append(const Text &text) { AppendLog(view_.Log(), text); }

    PanelView &view_;
    DLL_Tolvex &dll_;
    CallRunner *runner_ = nullptr;
    int inFlight_ = 0;
    TextKey activity_ = TextKey::None;
    Language language_ = Language::Japanese;
    Text delimiterText_;
    std::uint8_t delimiterByte_ = 0;
};

}  // namespace veltrix::core

#endif
