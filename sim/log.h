// Thread-safe line log of the simulator, and the byte escaping it uses.
#ifndef TOLVEX_SIM_LOG_H
#define TOLVEX_SIM_LOG_H

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvexsim {

// Printable ASCII as is, backslash as "\\", CR "\r", LF "\n", TAB "\t", every
// other byte as "\xHH" (upper-case hex).
std::string EscapeBytes(std::string_view bytes);

// The reverse of EscapeBytes for option values: "\r", "\n", "\t", "\\", "\0"
// and "\xHH". Returns false on a malformed escape.
bool UnescapeBytes(std::string_view text, std::string *out);

// One line per call, prefixed with a UTC time stamp. A Log without a stream
// drops everything (the default for simulators inside tests).
class Log {
public:
    Log() = default;
    explicit Log(std::FILE *stream) : stream_(stream) {}
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void Write(std::string_view line);
    bool enabled() const { return stream_ != nullptr; }

private:
    std::mutex mutex_;
    std::FILE *stream_ = nullptr;
};

}  // namespace tolvexsim

#endif
