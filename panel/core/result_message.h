// The log's text for a library result code.
#ifndef VELTRIX_CORE_RESULT_MESSAGE_H
#define VELTRIX_CORE_RESULT_MESSAGE_H

#include "text.h"

namespace veltrix::core {

// The decimal code followed by its message ("-101：ERR_TIMEOUT_ONCONNECTION ...");
// a code without a message of its own gets the undefined-error text.
Text ResultMessage(int code);

}  // namespace veltrix::core

#endif
