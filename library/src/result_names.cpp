#include "result_names.h"

#include "tolvex.h"

namespace tolvex {

const char *ResultCodeName(int code) {
    switch (code) {
        case TOLVEX_OK: return "TOLVEX_OK";
#define TOLVEX_NAME_CASE(name, value, message) \
    case value: return #name;
            TOLVEX_RESULT_CODES(TOLVEX_NAME_CASE)
#undef TOLVEX_NAME_CASE
        default: return nullptr;
    }
}

}  // namespace tolvex
