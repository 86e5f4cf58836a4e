// Names of the result codes, from the one table of tolvex_codes.h.
#ifndef TOLVEX_RESULT_NAMES_H
#define TOLVEX_RESULT_NAMES_H

namespace tolvex {

// "ERR_TIMEOUT_ONREAD" for -301, "TOLVEX_OK" for 0; nullptr for a code that
// is not in the table.
const char *ResultCodeName(int code);

}  // namespace tolvex

#endif
