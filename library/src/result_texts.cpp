// The name and the messages of every result code: the panel's Japanese text
// and an English one, both from tolvex_codes.h.
#include "result_names.h"
#include "tolvex_ext.h"
#include "trace.h"

namespace {

// The panel's text; a code without a text of its own gets the one for
// undefined errors, as the panel shows it.
const char *PanelMessageOf(int code) {
    switch (code) {
#define TOLVEX_MESSAGE_CASE(name, value, message) \
    case (value): return (message)[0] != '\0' ? (message) : TOLVEX_UNDEFINED_ERROR_MESSAGE;
        TOLVEX_RESULT_CODES(TOLVEX_MESSAGE_CASE)
#undef TOLVEX_MESSAGE_CASE
        default: return nullptr;
    }
}

const char *EnglishMessageOf(int code) {
    switch (code) {
#define TOLVEX_TEXT_CASE(name, text) \
    case (name): return (text);
        TOLVEX_RESULT_TEXTS_EN(TOLVEX_TEXT_CASE)
#undef TOLVEX_TEXT_CASE
        default: return nullptr;
    }
}

// Copies `text` and its NUL into buffer[0..size): its length, or -1005 with
// nothing written when there is no text, no buffer or too little room.
int CopyText(const char *text, char *buffer, int size) {
    if (text == nullptr || buffer == nullptr || size < 1) return ERR_ILLEGAL_INPUT_PARAMETER;
    int length = 0;
    while (text[length] != '\0') ++length;
    if (length >= size) return ERR_ILLEGAL_INPUT_PARAMETER;
    for (int i = 0; i <= length; ++i) buffer[i] = text[i];
    return length;
}

}  // namespace

using namespace tolvex;

namespace {

int CopyMessage(int code, int language, char *buffer, int size) {
    if (code == TOLVEX_OK) return ERR_ILLEGAL_INPUT_PARAMETER;  // success has no message
    if (language == 0) return CopyText(PanelMessageOf(code), buffer, size);
    if (language == 1) return CopyText(EnglishMessageOf(code), buffer, size);
    return ERR_ILLEGAL_INPUT_PARAMETER;
}

}  // namespace

TOLVEX_API int TOLVEX_CALL Tvx_ResultName(int code, char *buffer, int size) {
    trace::TracedCall call(
        "Tvx_ResultName",
        {trace::Int("code", code), trace::Buffer("buffer", buffer), trace::Int("size", size)});
    return call.Return(CopyText(ResultCodeName(code), buffer, size),
                       {trace::Text("buffer", buffer, size)});
}

TOLVEX_API int TOLVEX_CALL Tvx_ResultMessage(int code, int language, char *buffer, int size) {
    trace::TracedCall call("Tvx_ResultMessage",
                           {trace::Int("code", code), trace::Int("language", language),
                            trace::Buffer("buffer", buffer), trace::Int("size", size)});
    return call.Return(CopyMessage(code, language, buffer, size),
                       {trace::Text("buffer", buffer, size)});
}
