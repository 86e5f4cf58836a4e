#include "language.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tolvextool {
namespace {

Language current = Language::English;

}  // namespace

Language LanguageOfLocale(const std::string &name) {
    return name.compare(0, 2, "ja") == 0 ? Language::Japanese : Language::English;
}

Language UserLanguage() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese : Language::English;
#else
    // The locale rule of LC_MESSAGES: LC_ALL overrides it, LANG stands in for it.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return LanguageOfLocale(value);
    }
    return Language::English;
#endif
}

std::optional<Language> ParseLanguage(const std::string &text) {
    if (text == "ja") return Language::Japanese;
    if (text == "en") return Language::English;
    return std::nullopt;
}

void SetLanguage(Language language) { current = language; }
Language CurrentLanguage() { return current; }

}  // namespace tolvextool
