#include "code_page.h"

namespace veltrix::core {

Text BufferText(const char *buffer, int length, int capacity) {
    const int used = length < 0 ? 0 : length > capacity ? capacity
                                                        : length;
    return FromSystemCodePage(buffer, size_t(used));
}

}  // namespace veltrix::core
