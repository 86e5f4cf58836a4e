#include "peer_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link.h"
#include "platform/read_ahead.h"
#include "reply_rule.h"
#include "scripted_peer.h"
#include "tolvex.h"
#include "tolvex_ext.h"

#ifdef _WIN32
#include <process.h>
#define TOLVEX_FUZZ_PID _getpid()
#else
#include <dirent.h>
#include <unistd.h>
#define TOLVEX_FUZZ_PID getpid()
#endif

namespace realfuzz {

namespace {

// The limit of every wait: a board that holds still costs one of them.
constexpr int kLimitMs = 10;
constexpr int kPinPort = 30704;
constexpr unsigned char kCanary = 0xA5;
constexpr char kQuery[] = ":DATA?\n";
constexpr char kOutput[] = ":OUTPUT BYTE0,1\n";
constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr int kPinAnswerLength = 85;
constexpr int kFirmwareTextSize = 21;

constexpr int kDiscoveryPort = 30718;
constexpr int kMaxScanned = 8;
constexpr char kMacText[] = "02-10-20-30-40-01";
constexpr unsigned char kMac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x01};
constexpr std::size_t kLargeCommand = 16 << 20;  // past what loopback buffers hold

enum Call {
    kSendRecvStr,
    kSendRecvBytes,
    kSendStr,
    kGetDi,
    kFirmware,
    kDaSet,
    kInOut,
    kGpioInOuts,
    kFindAddress,
    kScan,
    kLargeSendStr
};
constexpr int kCalls = 11;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "real socket fuzz: %s\n", what);
    std::abort();
}

void Require(bool condition, const char *what) {
    if (!condition) Fail(what);
}

// Sockets open in the process, or -1 where the system does not tell. Only
// sockets: the fuzzer itself opens pipes now and then (its symbolizer).
int OpenSockets() {
#ifdef _WIN32
    return -1;
#else
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent *entry = readdir(dir)) {
        char link[64], target[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0 && std::strncmp(target, "socket:", 7) == 0) ++count;
    }
    closedir(dir);
    return count;
#endif
}

// The services of one board and its module on an address of this process's
// own, so that fuzzers and tests running beside it never share port 30704.
// Discovery goes to that address alone: the broadcast table holds nothing
// else, so no datagram leaves loopback.
struct Lab {
    std::string address;
    ScriptedPeer board;
    ScriptedPeer pins;
    ScriptedPeer discovery;
    int sockets = -1;  // open when the lab is ready: the peers' listeners
};

Lab &TheLab() {
    static Lab *lab = [] {
        auto *made = new Lab;
        const unsigned id = static_cast<unsigned>(TOLVEX_FUZZ_PID);
        made->address = "127.77." + std::to_string(1 + id % 250) + "." + std::to_string(1 + id / 250 % 250);
        std::string error;
        if (!made->board.Start(made->address, 0, &error) || !made->pins.Start(made->address, kPinPort, &error) ||
            !made->discovery.Start(made->address, kDiscoveryPort, &error, true)) {
            Fail(error.c_str());
        }
        En_Open();
        tolvex::LinkState = tolvex::kReady;  // loopback only: no adapter is needed for a board
        std::memset(tolvex::BroadcastTable, 0, sizeof tolvex::BroadcastTable);
        std::snprintf(tolvex::BroadcastTable[0], sizeof tolvex::BroadcastTable[0], "%s", made->address.c_str());
        tolvex::BroadcastNetmask[0] = 0xFFFFFFFFu;
        Require(En_Set_PortNo(made->board.port()) == 0, "port not taken");
        made->sockets = OpenSockets();
        return made;
    }();
    return *lab;
}

struct Plan {
    int call = 0;
    int size = 0;
    int delimiter = 0;
    std::vector<PeerScript> scripts{1};
};

Plan Parse(const std::uint8_t *data, std::size_t size) {
    Plan plan;
    std::size_t at = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : -1; };
    const int selector = next() & 0xFF;
    // Bit 4 picks the second half of the table of calls.
    plan.call = ((selector & 7) + ((selector & 0x10) ? 8 : 0)) % kCalls;
    const int sizeByte = next() & 0xFF;
    // Bit 3: a reply buffer past the read-ahead's size.
    plan.size = (selector & 8) ? (1 << 16) + sizeByte * 256 : sizeByte;
    plan.delimiter = next() & 0xFF;
    std::size_t scripted = 0;
    for (int op = next(); op >= 0; op = next()) {
        PeerScript &steps = plan.scripts.back();
        switch (op % 8) {
            case 0: {
                std::string bytes;
                const int count = next() + 1;
                for (int i = 0; i < count && at < size; ++i) bytes.push_back(static_cast<char>(data[at++]));
                scripted += bytes.size();
                steps.push_back({PeerStep::Kind::Bytes, std::move(bytes)});
                break;
            }
            case 1: {
                const int value = next() & 0xFF;
                const int low = next() & 0xFF, high = next() & 0xFF;
                std::size_t count = static_cast<std::size_t>((high << 8 | low) * 4 + 1);
                count = scripted >= kMaxScriptBytes ? 0 : std::min(count, kMaxScriptBytes - scripted);
                scripted += count;
                steps.push_back({PeerStep::Kind::Bytes, std::string(count, static_cast<char>(value))});
                break;
            }
            case 2: steps.push_back({PeerStep::Kind::Pause, {}}); break;
            case 3: steps.push_back({PeerStep::Kind::AwaitCommand, {}}); break;
            case 4: steps.push_back({PeerStep::Kind::Close, {}}); break;
            case 5: steps.push_back({PeerStep::Kind::Reset, {}}); break;
            case 6: steps.push_back({PeerStep::Kind::Hold, {}}); break;
            case 7:
                if (plan.scripts.size() < 4) plan.scripts.emplace_back();
                break;
        }
    }
    return plan;
}

bool KnownCode(int rc) {
    if (rc >= 0) return true;
    char name[64];
    return Tvx_ResultName(rc, name, sizeof name) > 0;
}

bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// What every call leaves: the link Ready, nothing open, the read-ahead
// empty, the limit as set.
void RequireNothingLeft(const Lab &lab) {
    Require(tolvex::LinkState == tolvex::kReady, "LinkState is not Ready after the call");
    Require(tolvex::LinkSocket == tolvex::platform::kNoSocket, "library still holds a socket");
    Require(tolvex::LinkEvent == tolvex::platform::kNoEvent, "library still holds an event");
    Require(tolvex::platform::readahead::buffer.owner == tolvex::platform::kNoSocket,
            "read-ahead still holds a socket's bytes after the release");
    Require(Tvx_GetIoTimeout() == kLimitMs, "the wait limit changed");
    Require(lab.sockets < 0 || OpenSockets() == lab.sockets, "a socket was left open");
}

// A reply of a text exchange against the bytes the board wrote.
void CheckReply(const Plan &plan, const ConnectionOutcome &c, const unsigned char *reply, int replyLen) {
    const bool blocks = plan.call == kSendRecvBytes;
    const auto *written = reinterpret_cast<const std::uint8_t *>(c.written.data());
    bool complete = false;
    const int expected = replyrule::ExpectedStored(written, c.written.size(), plan.size, plan.delimiter, blocks,
                                                   &complete);
    Require(replyLen >= 0 && replyLen <= plan.size, "stored count beyond the caller's size");
    Require(static_cast<std::size_t>(replyLen) <= c.written.size(), "more bytes stored than the board sent");
    Require(replyLen == 0 || std::memcmp(reply, written, static_cast<std::size_t>(replyLen)) == 0,
            "reply bytes differ from the board's: a byte lost or handed out twice");
    if (!c.reset) {
        if (complete) {
            Require(replyLen == expected, "stored count differs from where the reply ends");
        } else {
            Require(c.finSent, "success without a complete reply or a close");
            Require(static_cast<std::size_t>(replyLen) == c.written.size(), "bytes before the close were lost");
        }
    }
}

void RunTextExchange(const Plan &plan, Lab &lab) {
    const std::size_t room = static_cast<std::size_t>(plan.size) + 16;
    std::vector<unsigned char> reply(room, kCanary);
    int replyLen = plan.size;
    const int commandLen = static_cast<int>(sizeof kQuery - 1);
    lab.board.Arm(plan.scripts);
    const int rc = plan.call == kSendRecvBytes
                       ? En_SendRecvBytes(lab.address.c_str(), kQuery, commandLen, reply.data(), &replyLen,
                                          plan.delimiter)
                       : En_SendRecvStr(lab.address.c_str(), kQuery, commandLen,
                                        reinterpret_cast<char *>(reply.data()), &replyLen, plan.delimiter);
    const PeerOutcome outcome = lab.board.Finish();
    RequireNothingLeft(lab);
    Require(KnownCode(rc), "a result code outside the table");
    if (plan.size < 1) return;  // a send without a reply
    if (rc != 0) {
        Require(replyLen == plan.size, "length cell written on failure");
    } else {
        Require(!outcome.connections.empty(), "success without a connection");
        const ConnectionOutcome &c = outcome.connections.front();
        Require(StartsWith(kQuery, c.received), "command bytes changed on the wire");
        CheckReply(plan, c, reply.data(), replyLen);
    }
    for (std::size_t i = static_cast<std::size_t>(rc == 0 ? replyLen : 0); i < room; ++i) {
        if (rc != 0 && i < static_cast<std::size_t>(plan.size)) continue;  // a failed call may leave bytes
        Require(reply[i] == kCanary, "reply buffer written past the stored bytes");
    }
}

void RunBoardCommand(const Plan &plan, Lab &lab) {
    char text[kFirmwareTextSize + 8];
    std::memset(text, kCanary, sizeof text);
    lab.board.Arm(plan.scripts);
    int rc = 0;
    static const std::string large = std::string(kOutput) + std::string(kLargeCommand, 'x') + "\n";
    if (plan.call == kSendStr) {
        rc = En_SendStr(lab.address.c_str(), kOutput, static_cast<int>(sizeof kOutput - 1));
    } else if (plan.call == kLargeSendStr) {
        // More than the socket buffers hold: the send waits for room while the board reads.
        rc = En_SendStr(lab.address.c_str(), large.data(), static_cast<int>(large.size()));
    } else if (plan.call == kGetDi) {
        rc = Kv_IO_Get_Di(lab.address.c_str());
    } else if (plan.call == kFirmware) {
        rc = Kv_Get_Firm_Version(lab.address.c_str(), text, kFirmwareTextSize);
    } else {
        rc = Kv_Delo_DA_Set(lab.address.c_str(), 1 + plan.size % 4, plan.delimiter * 16 - 2048);
    }
    const PeerOutcome outcome = lab.board.Finish();
    RequireNothingLeft(lab);
    Require(KnownCode(rc), "a result code outside the table");
    if (plan.call == kGetDi && rc >= 0) Require(rc <= 255, "an input byte above 255");
    if ((plan.call == kSendStr || plan.call == kLargeSendStr) && rc == 0 && !outcome.connections.empty()) {
        const std::string &sent = plan.call == kSendStr ? std::string(kOutput) : large;
        Require(StartsWith(sent, outcome.connections.front().received), "command bytes changed on the wire");
    }
    for (std::size_t i = kFirmwareTextSize; i < sizeof text; ++i) {
        Require(static_cast<unsigned char>(text[i]) == kCanary, "version text written past its size");
    }
}

void RunPins(const Plan &plan, Lab &lab) {
    unsigned char answer[kPinAnswerLength + 8];
    std::memset(answer, kCanary, sizeof answer);
    short answerLen = -1;
    int readValue = -1, readStatus = -1;
    lab.pins.Arm(plan.scripts);
    const int rc = plan.call == kGpioInOuts
                       ? Gpio_InOuts(lab.address.c_str(), plan.delimiter, answer, &answerLen)
                       : Kv_InOut(lab.address.c_str(), plan.delimiter, &readValue, &readStatus);
    const PeerOutcome outcome = lab.pins.Finish();
    RequireNothingLeft(lab);
    Require(KnownCode(rc), "a result code outside the table");
    if (plan.call == kGpioInOuts && rc == 0) {
        Require(answerLen == kPinAnswerLength, "a pin answer of another length reported as success");
        Require(!outcome.connections.empty(), "success without a connection");
        const ConnectionOutcome &c = outcome.connections.front();
        Require(c.written.size() >= static_cast<std::size_t>(kPinAnswerLength) &&
                    std::memcmp(answer, c.written.data(), kPinAnswerLength) == 0,
                "pin answer bytes differ from the module's");
    }
    if (plan.call == kInOut && rc == 0) {
        Require(readValue >= 0 && readValue <= 127, "a device value outside 0..127");
    }
    for (std::size_t i = kPinAnswerLength; i < sizeof answer; ++i) {
        Require(answer[i] == kCanary, "pin answer written past its buffer");
    }
}

// The 30-byte replies the module sent that carry `mac` at offset 24; every
// MAC among them in *macs.
int RepliesWithMac(const PeerOutcome &outcome, const unsigned char *mac, std::vector<std::string> *macs) {
    int count = 0;
    for (const ConnectionOutcome &query : outcome.connections) {
        for (const std::string &d : query.datagrams) {
            if (d.size() != 30) continue;
            const std::string m = d.substr(24, 6);
            if (macs != nullptr && std::find(macs->begin(), macs->end(), m) == macs->end()) macs->push_back(m);
            if (mac != nullptr && std::memcmp(m.data(), mac, 6) == 0) ++count;
        }
    }
    return count;
}

void RunDiscovery(const Plan &plan, Lab &lab) {
    char address[32];
    std::memset(address, kCanary, sizeof address);
    int addressLen = 16;
    TvxModule modules[kMaxScanned + 1];
    std::memset(modules, kCanary, sizeof modules);
    const int capacity = plan.delimiter % (kMaxScanned + 1);
    int overflow = -1;
    lab.discovery.Arm(plan.scripts);
    const int rc = plan.call == kFindAddress
                       ? En_Get_IPAddress(kMacText, address, &addressLen)
                       : Tvx_Scan(1 + plan.size % 8, capacity > 0 ? modules : nullptr, capacity, &overflow);
    const PeerOutcome outcome = lab.discovery.Finish();
    RequireNothingLeft(lab);
    Require(KnownCode(rc), "a result code outside the table");
    for (const ConnectionOutcome &query : outcome.connections) {
        Require(query.received == std::string("\x00\x00\x00\xF6", 4), "the discovery query changed");
    }
    if (plan.call == kFindAddress) {
        if (rc == 0) {
            Require(lab.discovery.seenAddress() == address, "found at an address other than the reply's source");
            Require(RepliesWithMac(outcome, kMac, nullptr) > 0, "found without a reply that carries the MAC");
        }
        for (std::size_t i = 16; i < sizeof address; ++i) {
            Require(static_cast<unsigned char>(address[i]) == kCanary, "address written past its size");
        }
        return;
    }
    if (rc >= 0) {
        std::vector<std::string> sentMacs;
        RepliesWithMac(outcome, nullptr, &sentMacs);
        Require(rc <= capacity && overflow >= 0, "more modules than room, or no overflow count");
        Require(static_cast<std::size_t>(rc + overflow) <= sentMacs.size(), "more modules than MACs answered");
        for (int i = 0; i < rc; ++i) {
            const std::string mac(reinterpret_cast<const char *>(modules[i].mac), 6);
            Require(std::find(sentMacs.begin(), sentMacs.end(), mac) != sentMacs.end(), "a module that never answered");
            for (int j = 0; j < i; ++j) {
                Require(std::memcmp(modules[i].mac, modules[j].mac, 6) != 0, "a MAC stored twice");
            }
            Require(lab.discovery.seenAddress() == modules[i].address,
                    "a module at an address other than the reply's source");
        }
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(modules);
    for (std::size_t i = sizeof(TvxModule) * static_cast<std::size_t>(rc > 0 ? rc : 0); i < sizeof modules; ++i) {
        Require(bytes[i] == kCanary, "module records written past the ones stored");
    }
}

}  // namespace

void RunInput(const std::uint8_t *data, std::size_t size) {
    Lab &lab = TheLab();
    const Plan plan = Parse(data, size);
    Require(Tvx_SetIoTimeout(kLimitMs) == 0, "the wait limit was refused");
    switch (plan.call) {
        case kSendRecvStr:
        case kSendRecvBytes: RunTextExchange(plan, lab); break;
        case kInOut:
        case kGpioInOuts: RunPins(plan, lab); break;
        case kFindAddress:
        case kScan: RunDiscovery(plan, lab); break;
        default: RunBoardCommand(plan, lab); break;
    }
}

}  // namespace realfuzz
