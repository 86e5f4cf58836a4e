#include "fault.h"

#include <cstdlib>

#include "log.h"
#include "numbers.h"
#include "tcp_server.h"

namespace tolvexsim {

const char *FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::None: return "none";
        case FaultKind::Refuse: return "refuse";
        case FaultKind::Silent: return "silent";
        case FaultKind::StallAfter: return "stall";
        case FaultKind::Delay: return "delay";
        case FaultKind::Drip: return "drip";
        case FaultKind::CloseAfter: return "close";
        case FaultKind::Extra: return "extra";
        case FaultKind::Garbage: return "garbage";
        case FaultKind::RefuseN: return "n";
    }
    return "?";
}

bool ParseFault(std::string_view text, Fault *out) {
    std::string_view name = text.substr(0, text.find(':'));
    bool hasArg = name.size() < text.size();
    std::string_view arg = hasArg ? text.substr(name.size() + 1) : std::string_view();
    Fault fault;
    long value = 0;
    if (name == "none" && !hasArg) {
        fault.kind = FaultKind::None;
    } else if (name == "refuse" && !hasArg) {
        fault.kind = FaultKind::Refuse;
    } else if (name == "silent" && !hasArg) {
        fault.kind = FaultKind::Silent;
    } else if (name == "n" && !hasArg) {
        fault.kind = FaultKind::RefuseN;
    } else if ((name == "stall" || name == "close") && ParseNumber(arg, 0, 1000000, &value)) {
        fault.kind = name == "stall" ? FaultKind::StallAfter : FaultKind::CloseAfter;
        fault.count = static_cast<int>(value);
    } else if ((name == "drip" || name == "delay") && ParseNumber(arg, 0, 600000, &value)) {
        fault.kind = name == "drip" ? FaultKind::Drip : FaultKind::Delay;
        fault.delay = std::chrono::milliseconds(value);
    } else if (name == "extra" || name == "garbage") {
        fault.kind = name == "extra" ? FaultKind::Extra : FaultKind::Garbage;
        if (hasArg && (!UnescapeBytes(arg, &fault.bytes) || fault.bytes.empty())) return false;
    } else {
        return false;
    }
    *out = fault;
    return true;
}

size_t TrailingTerminatorLength(std::string_view reply) {
    size_t n = 0;
    while (n < reply.size()) {
        char c = reply[reply.size() - 1 - n];
        if (c != '\r' && c != '\n' && c != '\x04') break;
        ++n;
    }
    return n;
}

bool ReplyWriter::SendLimited(std::string_view bytes) {
    if (fault_.kind != FaultKind::StallAfter && fault_.kind != FaultKind::CloseAfter) {
        sent_ += static_cast<long>(bytes.size());
        return connection_.Write(bytes);
    }
    long room = fault_.count - sent_;
    if (room < 0) room = 0;
    std::string_view part = bytes.substr(0, static_cast<size_t>(room) < bytes.size() ? static_cast<size_t>(room) : bytes.size());
    sent_ += static_cast<long>(part.size());
    if (!part.empty() && !connection_.Write(part)) return false;
    if (sent_ >= fault_.count) {
        finished_ = true;
        if (fault_.kind == FaultKind::CloseAfter) connection_.ShutdownWrite();
        return false;
    }
    return true;
}

bool ReplyWriter::Send(std::string_view reply) {
    if (finished_) return false;
    switch (fault_.kind) {
        case FaultKind::Silent:
            finished_ = true;
            return false;
        case FaultKind::Delay:
            if (!connection_.Pause(fault_.delay) || !connection_.Write(reply)) finished_ = true;
            return !finished_;
        case FaultKind::Drip:
            for (char c : reply) {
                if (!connection_.Pause(fault_.delay) || !connection_.Write(std::string_view(&c, 1))) {
                    finished_ = true;
                    return false;
                }
            }
            return true;
        case FaultKind::Extra: {
            std::string extra = fault_.bytes.empty() ? std::string("EXTRA\r\n") : fault_.bytes;
            if (!connection_.Write(std::string(reply) + extra)) finished_ = true;
            return !finished_;
        }
        case FaultKind::Garbage: {
            std::string out;
            if (!fault_.bytes.empty()) {
                out = fault_.bytes;
            } else {
                static const char kPattern[] = {'Z', '\xFF', 'z', '\x80', '#', '\x7F', 'G', '\x01'};
                size_t keep = TrailingTerminatorLength(reply);
                for (size_t i = 0; i + keep < reply.size(); ++i) out += kPattern[i % sizeof kPattern];
                out.append(reply.substr(reply.size() - keep));
            }
            if (!connection_.Write(out)) finished_ = true;
            return !finished_;
        }
        default:
            if (!SendLimited(reply)) {
                finished_ = true;
                return false;
            }
            return true;
    }
}

}  // namespace tolvexsim
