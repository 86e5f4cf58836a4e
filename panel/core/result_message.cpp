#include "result_message.h"

#include "tolvex.h"
#include "tolvex_codes.h"

namespace veltrix::core {

namespace {

const char *MessageOf(int code) {
    switch (code) {
#define TOLVEX_MESSAGE_CASE(name, value, message) \
    case (value): return (message);
        TOLVEX_RESULT_CODES(TOLVEX_MESSAGE_CASE)
#undef TOLVEX_MESSAGE_CASE
        default: return "";
    }
}

// Name and English text of a code in the table; empty otherwise.
Text EnglishOf(int code) {
    switch (code) {
#define TOLVEX_ENGLISH_CASE(name, text) \
    case (name): return Ascii(#name " " text);
        TOLVEX_RESULT_TEXTS_EN(TOLVEX_ENGLISH_CASE)
#undef TOLVEX_ENGLISH_CASE
        default: return Text();
    }
}

}  // namespace

Text ResultMessage(int code, Language language) {
    if (language == Language::English) {
        const Text text = EnglishOf(code);
        return Decimal(code) + u" " + (text.empty() ? Ascii(TOLVEX_UNDEFINED_ERROR_TEXT_EN) : text);
    }
    const char *message = MessageOf(code);
    if (*message == '\0') message = TOLVEX_UNDEFINED_ERROR_MESSAGE;
    return Decimal(code) + FromUtf8(message);
}

}  // namespace veltrix::core
