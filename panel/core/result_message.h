// The log's text for a library result code.
#ifndef VELTRIX_CORE_RESULT_MESSAGE_H
#define VELTRIX_CORE_RESULT_MESSAGE_H

#include "panel_texts.h"
#include "text.h"

namespace veltrix::core {

// The decimal code followed by its message. Japanese: the panel's message
// ("-101：ERR_TIMEOUT_ONCONNECTION        接続タイムアウト"), the undefined-error
// text for a code without a message of its own. English: the code's name and
// the library's English text ("-101 ERR_TIMEOUT_ONCONNECTION connection timed
// out"), "undefined error" for a code outside the table.
Text ResultMessage(int code, Language language = Language::Japanese);

}  // namespace veltrix::core

#endif
