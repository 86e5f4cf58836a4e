// The log's text for a library result code.
#ifndef VELTRIX_RESULT_MESSAGE_H
#define VELTRIX_RESULT_MESSAGE_H

#include <QString>

namespace veltrix {

// The decimal code followed by its message ("-101：ERR_TIMEOUT_ONCONNECTION ...");
// a code without a message of its own gets the undefined-error text.
QString ResultMessage(int code);

}  // namespace veltrix

#endif
