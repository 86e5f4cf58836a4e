// A file in the tree's format, for format.detects_misformatting (it is not
// built): case labels indented, two spaces before a trailing comment, the
// include of windows.h before the other system headers.
#include <windows.h>
#include <commctrl.h>

namespace formatted {

enum class Kind {
    Label,
    Box,
};

int Width(Kind kind, int scale) {
    switch (kind) {
        case Kind::Label: return 2 * scale;  // twips per character
        case Kind::Box:
            if (scale > 1) return scale;
            else return 1;
    }
    return 0;
}

}  // namespace formatted
