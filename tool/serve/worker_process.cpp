#include "worker_process.h"

namespace tolvexserve {

namespace {
constexpr std::size_t kMaxLine = 1 << 20;
}  // namespace

bool WorkerProcess::ReadLine(std::string *line) {
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            line->assign(buffer_, 0, end);
            buffer_.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return true;
        }
        if (buffer_.size() > kMaxLine) {
            *line = buffer_.substr(0, kMaxLine);
            buffer_.clear();
            return true;
        }
        char chunk[8192];
        const long n = ReadSome(chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace tolvexserve
