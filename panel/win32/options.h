// The command line of the Win32 panel.
#ifndef VELTRIX_WIN32_OPTIONS_H
#define VELTRIX_WIN32_OPTIONS_H

#include "panel_texts.h"
#include "text.h"

namespace veltrix::win32 {

struct Options {
    core::Text address;  // replaces the board address when set
    bool hasAddress = false;
    int port = 0;                                        // command port of the board, given to the library when it loads
    core::Text library;                                  // the library file instead of Tolvex.dll next to the program
    bool responsive = true;                              // library calls off the window's thread (--blocking: in it)
    core::Language language = core::Language::Japanese;  // --lang ja|en
};

// Reads the program's command line; false when it holds anything else.
bool ParseOptions(Options &options);

}  // namespace veltrix::win32

#endif
