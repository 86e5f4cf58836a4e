#include "texts.h"

#include <vector>

namespace tolvextool {
namespace {

struct Row {
    const char *english;
    const char *japanese;
};

const Row kRows[] = {
#define TOLVEX_TOOL_TEXT_ROW(name, english, japanese) {english, japanese},
    TOLVEX_TOOL_TEXTS(TOLVEX_TOOL_TEXT_ROW)
#undef TOLVEX_TOOL_TEXT_ROW
};

}  // namespace

const char *TableText(TextId id, Language language) {
    const Row &row = kRows[static_cast<size_t>(id)];
    return language == Language::Japanese ? row.japanese : row.english;
}

std::string Text(TextId id, std::initializer_list<std::string> values) {
    const std::vector<std::string> given(values);
    const std::string pattern = TableText(id, CurrentLanguage());
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
                                 pattern[i + 1] <= '9' && pattern[i + 2] == '}';
        const size_t index = placeholder ? static_cast<size_t>(pattern[i + 1] - '1') : 0;
        if (placeholder && index < given.size()) {
            text += given[index];
            i += 2;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace tolvextool
