// Prints what each table says of every result code, one line per code of
// TOLVEX_RESULT_CODES and one for a code outside it, tab-separated UTF-8:
//
//   code  name  Tvx_ResultName  Tvx_ResultMessage(0)  Tvx_ResultMessage(1)
//   the panel core's log text in Japanese  and in English
//
// A call that gives no text prints "-" in its place. The Python package's
// test of the tables (python/tests/test_result_tables.py) reads it and sets
// the package's exceptions beside it.
#include <cstdio>
#include <string>

#include "result_message.h"
#include "tolvex_ext.h"

namespace {

std::string Name(int code) {
    char text[64];
    return Tvx_ResultName(code, text, sizeof text) >= 0 ? text : "-";
}

std::string Message(int code, int language) {
    char text[256];
    return Tvx_ResultMessage(code, language, text, sizeof text) >= 0 ? text : "-";
}

void PrintRow(int code, const char *name) {
    using veltrix::core::Language;
    using veltrix::core::ResultMessage;
    using veltrix::core::ToUtf8;
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", code, name, Name(code).c_str(), Message(code, 0).c_str(),
                Message(code, 1).c_str(), ToUtf8(ResultMessage(code, Language::Japanese)).c_str(),
                ToUtf8(ResultMessage(code, Language::English)).c_str());
}

}  // namespace

int main() {
#define TOLVEX_DUMP_ROW(name, value, message) PrintRow(value, #name);
    TOLVEX_RESULT_CODES(TOLVEX_DUMP_ROW)
#undef TOLVEX_DUMP_ROW
    PrintRow(-2000, "-");
    return 0;
}
