#include "panel_texts.h"

namespace veltrix::core {

namespace {

struct Entry {
    Text japanese;
    Text english;
};

const Entry &EntryOf(TextKey key) {
    static const Entry kNone;
    static const Entry kEntries[] = {
#define VELTRIX_TEXT_ENTRY(key, ja, en) {ja, en},
        VELTRIX_PANEL_TEXTS(VELTRIX_TEXT_ENTRY)
#undef VELTRIX_TEXT_ENTRY
    };
    const int index = int(key) - 1;
    if (index < 0 || index >= int(sizeof kEntries / sizeof kEntries[0])) return kNone;
    return kEntries[index];
}

}  // namespace

const Text &PanelText(TextKey key, Language language) {
    const Entry &entry = EntryOf(key);
    return language == Language::English ? entry.english : entry.japanese;
}

Text FormatText(TextKey key, Language language, std::initializer_list<Text> arguments) {
    const Text &pattern = PanelText(key, language);
    Text out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t n = i + 1 < pattern.size() ? std::size_t(pattern[i + 1] - u'1') : arguments.size();
        if (pattern[i] == u'%' && n < arguments.size()) {
            out += arguments.begin()[n];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::optional<Language> LanguageFromCode(std::string_view code) {
    if (code == "ja") return Language::Japanese;
    if (code == "en") return Language::English;
    return std::nullopt;
}

}  // namespace veltrix::core
