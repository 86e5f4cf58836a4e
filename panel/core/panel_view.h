// The window as the panel core sees it: boxes it reads and writes, lists it
// fills and reads, and the log pane. Each face implements it over its own
// controls; the core holds every decision.
#ifndef VELTRIX_CORE_PANEL_VIEW_H
#define VELTRIX_CORE_PANEL_VIEW_H

#include <cstddef>
#include <vector>

#include "text.h"

namespace veltrix::core {

// Text boxes, named as on the form.
enum class Box {
    Text1_0,
    Text1_1,
    Text1_2,
    Text1_3,  // port 0 and 1 values, their read-backs
    Text8_0,
    Text8_1,  // word value and read-back
    Text9,    // bit read-back
    Text6_0,
    Text6_1,
    Text7_0,   // inputs 2, 3 and the word of both
    Text10_0,  // current port number
    Text2,
    Text4,
    Text5,  // board address, MAC address, console command
};

// Pick-only drop-down lists.
enum class List { Combo1,
                  Combo2_0,
                  Combo2_1,
                  Combo3,
                  Combo4 };

// The log pane Text3: a multi-line box whose text keeps CR LF as two characters.
class LogBox {
public:
    virtual ~LogBox() = default;
    virtual Text LogText() const = 0;
    virtual std::size_t LogLength() const { return LogText().size(); }
    virtual void SetLogText(const Text &text) = 0;
    // Inserts at the caret (which the core has just placed), nothing selected.
    virtual void InsertAtCaret(const Text &text) = 0;
    // Caret at a position, nothing selected, scrolled into view.
    virtual void PutCaret(std::size_t position) = 0;
};

class PanelView {
public:
    virtual ~PanelView() = default;
    virtual Text BoxText(Box box) const = 0;
    virtual void SetBoxText(Box box, const Text &text) = 0;
    virtual void FillList(List list, const std::vector<Text> &items, int selected) = 0;
    virtual int ListIndex(List list) const = 0;  // -1: nothing picked
    virtual Text ListText(List list) const = 0;
    virtual LogBox &Log() = 0;

    // A handler's library calls run from here until CallEnded (only when the
    // calls run off the window's thread): what runs, in the words of its button.
    virtual void CallStarted(const Text &what) { (void)what; }
    virtual void CallEnded() {}
};

// Appends text at the end of the pane (after TrimLog) and shows the end.
void AppendLog(LogBox &box, const Text &text);
// Drops the oldest kLogCut characters once the text exceeds kLogLimit; caret to the end.
void TrimLog(LogBox &box);

}  // namespace veltrix::core

#endif
