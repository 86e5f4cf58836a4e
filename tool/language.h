// The language of the tool's own messages: Japanese or English. Board
// replies and data are never translated.
#ifndef TOLVEX_TOOL_LANGUAGE_H
#define TOLVEX_TOOL_LANGUAGE_H

#include <optional>
#include <string>

namespace tolvextool {

enum class Language { English,
                      Japanese };

// The user's language: on Windows the user's UI language
// (GetUserDefaultUILanguage); elsewhere the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty. Japanese where that is Japanese, English
// otherwise (also for C, POSIX and no setting at all).
Language UserLanguage();
// The language of a locale name: Japanese for one that starts with "ja"
// ("ja", "ja_JP.UTF-8", "ja_JP.eucJP", the alias "japanese"), else English.
Language LanguageOfLocale(const std::string &name);
// The value of --lang: "ja" or "en", nothing for anything else.
std::optional<Language> ParseLanguage(const std::string &text);

// The language the messages are written in (English until set).
void SetLanguage(Language language);
Language CurrentLanguage();

}  // namespace tolvextool

#endif
