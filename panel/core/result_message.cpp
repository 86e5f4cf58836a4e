#include "result_message.h"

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

}  // namespace

Text ResultMessage(int code) {
    const char *message = MessageOf(code);
    if (*message == '\0') message = TOLVEX_UNDEFINED_ERROR_MESSAGE;
    return Decimal(code) + FromUtf8(message);
}

}  // namespace veltrix::core
