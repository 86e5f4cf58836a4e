// A command line that cannot be carried out: thrown by the checks of the
// arguments before anything is sent, told on standard error, exit status 2.
#ifndef TOLVEX_TOOL_USAGE_ERROR_H
#define TOLVEX_TOOL_USAGE_ERROR_H

#include <stdexcept>

namespace tolvextool {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tolvextool

#endif
