#include "board_simulator.h"

#include <cctype>

#include "log.h"
#include "numbers.h"

namespace tolvexsim {

namespace {

// The result is a view into the caller's characters, so it must not outlive them. Text made only
// of blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ParseValue(std::string_view text, long max, long *out) { return ParseDecimal(Trim(text), max, out); }

// "BITpn": port p (0 or 1), bit n (0 to 7).
bool ParseBit(std::string_view text, int *port, int *bit) {
    // Case and outer blanks don't matter: " bit13 " becomes "BIT13", giving port 1 and bit 3. On
    // false both outputs are left untouched.
    std::string name = Upper(Trim(text));
    if (name.size() != 5 || name.compare(0, 3, "BIT") != 0) return false;
    if (name[3] < '0' || name[3] > '1' || name[4] < '0' || name[4] > '7') return false;
    *port = name[3] - '0';
    *bit = name[4] - '0';
    return true;
}

}  // namespace

BoardSimulator::BoardSimulator(Options options)
    : record_(options.record),
      server_({{options.address, options.port}, options.concurrent, "board", options.log, options.record},
              [this](Connection &connection) { Serve(connection); }) {}

// The server's handler captures this object, so the server is stopped before the state it uses is
// destroyed.
BoardSimulator::~BoardSimulator() { Stop(); }

bool BoardSimulator::Start(std::string *error) {
    if (!server_.Start(error)) return false;
    // A Refuse set before the start takes effect here: the server starts first, then its listener
    // is closed. False can therefore come from either step.
    if (fault().kind == FaultKind::Refuse) return server_.SetListening(false, error);
    return true;
}

void BoardSimulator::Stop() { server_.Stop(); }

bool BoardSimulator::SetInputPort(int port, uint8_t value) {
    if (port != 2 && port != 3) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Input ports 2 and 3 live at indexes 0 and 1.
    inputs_[port - 2] = value;
    return true;
}

bool BoardSimulator::SetOutputPort(int port, uint8_t value) {
    if (port != 0 && port != 1) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_[port] = value;
    return true;
}

int BoardSimulator::InputPort(int port) const {
    if (port != 2 && port != 3) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_[port - 2];
}

int BoardSimulator::OutputPort(int port) const {
    if (port != 0 && port != 1) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_[port];
}

void BoardSimulator::SetIdn(std::string idn) {
    std::lock_guard<std::mutex> lock(mutex_);
    idn_ = std::move(idn);
}

void BoardSimulator::SetBlockBody(std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    blockBody_ = std::move(body);
}

void BoardSimulator::SetGreeting(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = std::move(bytes);
}

void BoardSimulator::SetReplyTerminator(std::optional<std::string> terminator) {
    std::lock_guard<std::mutex> lock(mutex_);
    terminator_ = std::move(terminator);
}

void BoardSimulator::SetCannedReply(std::string command, std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second reply for the same command replaces the first.
    canned_[std::move(command)] = std::move(reply);
}

bool BoardSimulator::SetFault(Fault fault, std::string *error) {
    {
        // The lock covers only the assignment, so connections that need the mutex don't wait while
        // the listener is changed below.
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = fault;
    }
    if (!server_.running()) return true;  // Start() applies Refuse
    return server_.SetListening(fault.kind != FaultKind::Refuse, error);
}

Fault BoardSimulator::fault() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}

void BoardSimulator::SetConnectionFault(int id, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectionFaults_[id] = std::move(fault);
}

std::vector<std::string> BoardSimulator::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

// Must not lock: Respond already holds the non-recursive mutex, and taking it again would
// deadlock. The override is tested for presence, not content. Without one, a command ended by EOT
// gets EOT and one ended by CR or LF gets CR LF.
std::string BoardSimulator::Terminator(char delimiter) const {
    if (terminator_) return *terminator_;
    return delimiter == '\x04' ? std::string("\x04") : std::string("\r\n");
}

BoardSimulator::Reply BoardSimulator::Respond(std::string_view command, char delimiter) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Trim(command).empty()) return {};  // a lone delimiter
    if (record_) commands_.emplace_back(command);
    bool text = Trim(command).front() == ':' || Trim(command).front() == '*';
    if (fault_.kind == FaultKind::RefuseN) return {text ? "N" + Terminator(delimiter) : std::string("N\r")};
    auto canned = canned_.find(std::string(command));
    if (canned != canned_.end()) return {canned->second};
    if (!text) {
        BoardReply reply = devices_.Answer(command);
        return {std::move(reply.bytes), std::chrono::milliseconds(reply.delayMs)};
    }
    return {ExecuteText(Trim(command), Terminator(delimiter))};
}

// Called with mutex_ held. Keywords are case-insensitive; a header and its
// argument are separated by blanks. Writes have no reply; a refused command
// (unknown, malformed, value out of range) is answered with "N".
std::string BoardSimulator::ExecuteText(std::string_view command, const std::string &terminator) {
    const std::string refused = "N" + terminator;
    size_t blank = command.find_first_of(" \t");
    std::string header = Upper(command.substr(0, blank));
    // For ":output byte1, 7" the header is ":OUTPUT", target becomes "BYTE1" and valueText " 7",
    // whose blank ParseValue trims. Without a comma the whole argument is the target.
    std::string_view arg = blank == std::string_view::npos ? std::string_view() : Trim(command.substr(blank));
    std::string_view valueText;
    size_t comma = arg.find(',');
    std::string target = Upper(Trim(arg.substr(0, comma)));
    if (comma != std::string_view::npos) valueText = arg.substr(comma + 1);
    bool hasValue = comma != std::string_view::npos;

    if (header == "*IDN?" && arg.empty()) return idn_ + terminator;
    if (header == "*RST" && arg.empty()) {
        outputs_[0] = outputs_[1] = 0;
        return std::string();
    }
    if (header == ":DATA?" && arg.empty()) {
        std::string length = std::to_string(blockBody_.size());
        // The block starts with "#", the number of length digits and the length itself: "HELLO"
        // gives "#15HELLO", a 12-byte body starts with "#212".
        return "#" + std::to_string(length.size()) + length + blockBody_ + terminator;
    }
    if (header == ":OUTPUT" && hasValue) {
        long value = 0;
        if (target == "BYTE0" || target == "BYTE1") {
            if (!ParseValue(valueText, 255, &value)) return refused;
            outputs_[target[4] - '0'] = static_cast<uint8_t>(value);
            return std::string();
        }
        if (target == "WORD0") {
            if (!ParseValue(valueText, 65535, &value)) return refused;
            // Port 0 is the low byte: 258 sets port 0 to 2 and port 1 to 1, and the WORD0 query
            // joins them back to 258.
            outputs_[0] = static_cast<uint8_t>(value & 0xFF);
            outputs_[1] = static_cast<uint8_t>(value >> 8);
            return std::string();
        }
        return refused;
    }
    if ((header == ":OUTPUT?" || header == ":INPUT?") && !hasValue) {
        // For ":INPUT?" BYTE0 means input port 2 and BYTE1 port 3, since the inputs are indexed
        // from 0.
        const uint8_t *ports = header == ":OUTPUT?" ? outputs_ : inputs_;
        if (target == "BYTE0" || target == "BYTE1") return std::to_string(ports[target[4] - '0']) + terminator;
        if (target == "WORD0") return std::to_string(ports[0] | (ports[1] << 8)) + terminator;
        return refused;
    }
    if (header == ":OUT" && hasValue) {
        int port = 0, bit = 0;
        long value = 0;
        // Both parts are parsed before a port changes, so a refused command leaves the outputs as
        // they were.
        if (!ParseBit(target, &port, &bit) || !ParseValue(valueText, 1, &value)) return refused;
        if (value) {
            outputs_[port] = static_cast<uint8_t>(outputs_[port] | (1u << bit));
        } else {
            // Only the named bit changes: clearing bit 2 of 0x05 leaves 0x01.
            outputs_[port] = static_cast<uint8_t>(outputs_[port] & ~(1u << bit));
        }
        return std::string();
    }
    if (header == ":OUT?" && !hasValue) {
        int port = 0, bit = 0;
        if (!ParseBit(target, &port, &bit)) return refused;
        return std::string((outputs_[port] >> bit) & 1 ? "1" : "0") + terminator;
    }
    return refused;
}

// One command per delimiter: CR, LF or EOT ends it, and an LF right after the
// CR that ended a command belongs to that command (CR LF). Bytes without a
// delimiter when the peer closes are recorded but not carried out.
void BoardSimulator::Serve(Connection &connection) {
    Fault fault;
    std::string greeting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto own = connectionFaults_.find(connection.id());
        fault = own != connectionFaults_.end() ? own->second : fault_;
        greeting = greeting_;
    }
    ReplyWriter writer(connection, fault);
    if (!greeting.empty()) writer.Send(greeting);

    std::string pending;
    size_t scanned = 0;  // bytes of `pending` known to hold no delimiter
    bool afterCr = false;
    for (;;) {
        Connection::ReadResult result = connection.Read(&pending);
        if (result == Connection::ReadResult::Timeout) continue;
        if (result != Connection::ReadResult::Data) break;
        while (!pending.empty()) {
            if (afterCr) {
                afterCr = false;
                if (pending[0] == '\n') {
                    pending.erase(0, 1);
                    continue;
                }
            }
            size_t end = pending.find_first_of(std::string_view("\r\n\x04", 3), scanned);
            if (end == std::string::npos) {
                scanned = pending.size();
                break;
            }
            scanned = 0;
            char delimiter = pending[end];
            std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            afterCr = delimiter == '\r';
            Reply reply = Respond(command, delimiter);
            if (reply.bytes.empty() || writer.finished()) continue;
            if (reply.delay.count() > 0 && !connection.Pause(reply.delay)) return;
            writer.Send(reply.bytes);
        }
    }
}

}  // namespace tolvexsim
