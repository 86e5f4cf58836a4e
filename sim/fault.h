// Misbehaviour on request. A service holds one Fault, set by a control call
// (or a program option); every connection takes a snapshot of it when it is
// accepted, and its replies go out through a ReplyWriter that applies it.
#ifndef TOLVEX_SIM_FAULT_H
#define TOLVEX_SIM_FAULT_H

#include <chrono>
#include <string>
#include <string_view>

namespace tolvexsim {

class Connection;

enum class FaultKind {
    None,        // answer normally
    Refuse,      // listener closed: connects are refused
    Silent,      // accept, read and record, never answer
    StallAfter,  // send the first `count` reply bytes of the connection, then nothing more
    Delay,       // wait `delay`, then send the whole reply
    Drip,        // send every reply byte on its own, `delay` before each
    CloseAfter,  // send the first `count` reply bytes, then close (FIN; reading goes on until the peer closes)
    Extra,       // send `bytes` (default "EXTRA\r\n") right after every reply
    Garbage,     // replace every reply byte but the trailing CR/LF/EOT bytes with a non-hex pattern,
                 // or send `bytes` instead of the reply when they are given
    RefuseN,     // answer every command with the refusal "N" (the command is not carried out)
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int count = 0;                        // StallAfter, CloseAfter
    std::chrono::milliseconds delay{20};  // Delay, Drip
    std::string bytes;                    // Extra, Garbage
};

const char *FaultKindName(FaultKind kind);
// Reads a fault as written on the command line: "none", "refuse", "silent",
// "stall:N", "delay:MS", "drip:MS", "close:N", "extra[:BYTES]", "garbage[:BYTES]", "n"
// (BYTES with the escapes of UnescapeBytes). False on a malformed text.
bool ParseFault(std::string_view text, Fault *out);

// Sends the replies of one connection under a fault. After a stall or a close
// nothing more is sent on the connection.
class ReplyWriter {
public:
    ReplyWriter(Connection &connection, Fault fault) : connection_(connection), fault_(std::move(fault)) {}

    // False once the connection can carry no more replies (stalled, closed,
    // peer gone, server stopping); the caller then only reads until the end.
    bool Send(std::string_view reply);
    bool finished() const { return finished_; }
    const Fault &fault() const { return fault_; }

private:
    bool SendLimited(std::string_view bytes);

    Connection &connection_;
    Fault fault_;
    long sent_ = 0;
    bool finished_ = false;
};

// The bytes at the end of a reply that are CR, LF or EOT.
size_t TrailingTerminatorLength(std::string_view reply);

}  // namespace tolvexsim

#endif
