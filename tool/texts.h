// The tool's own texts in the language of the run (language.h), from the
// one table of both languages (texts_table.h).
#ifndef TOLVEX_TOOL_TEXTS_H
#define TOLVEX_TOOL_TEXTS_H

#include <initializer_list>
#include <string>

#include "language.h"
#include "texts_table.h"

namespace tolvextool {

enum class TextId {
#define TOLVEX_TOOL_TEXT_ID(name, english, japanese) name,
    TOLVEX_TOOL_TEXTS(TOLVEX_TOOL_TEXT_ID)
#undef TOLVEX_TOOL_TEXT_ID
};

// The text of `id` in the current language, {1}, {2}, ... replaced by the
// values in order (UTF-8).
std::string Text(TextId id, std::initializer_list<std::string> values = {});
// The row of `id` in one language, as the table holds it.
const char *TableText(TextId id, Language language);

}  // namespace tolvextool

#endif
