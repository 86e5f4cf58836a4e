// Discovery by MAC over the library's one socket and event (LinkState 3
// while the datagram socket is open).
#include "discovery.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "board_exchange.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

namespace tolvex {
namespace {

constexpr unsigned char kDiscoveryQuery[kDiscoveryQueryLength] = {0x00, 0x00, 0x00, 0xF6};
constexpr int kQueryPauseMs = 100;  // before each network's query
constexpr int kSendPauseMs = 10;    // after each query
constexpr int kReplyPauseMs = 10;   // after each reply compared
// Replies of other modules restart the wait, but only within this many
// IoTimeoutMs of the network's query.
constexpr int kEntryWaitLimits = 2;

// What is left of a network's wait for replies: IoTimeoutMs, but no more
// than kEntryWaitLimits x IoTimeoutMs after its query, so that a device that
// keeps sending replies of other modules cannot keep the call going.
int WaitLeftMs(std::chrono::steady_clock::time_point queried) {
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - queried)
            .count();
    const long long left = static_cast<long long>(kEntryWaitLimits) * IoTimeoutMs - elapsed;
    return static_cast<int>(left < IoTimeoutMs ? left : IoTimeoutMs);
}

// Closes the datagram socket and event after a failed receive; LinkState stays
// UdpActive until UdpEnd.
int FailReceive(int code) {
    CloseLinkHandles();
    return code;
}

}  // namespace

int ParseMacText(const char *text, unsigned char mac[kMacLength]) {
    if (text == nullptr) return -1;
    for (int i = 0; i < kMacLength; ++i) mac[i] = 0;
    for (int i = 0; i < kMacTextLength; ++i) {
        if (text[i] == '\0') return -1;
    }
    if (text[kMacTextLength] != '\0') return -1;
    const char separator = text[2];
    if (separator != '-' && separator != ':') return -1;
    for (int i = 0; i < kMacLength; ++i) {
        const int at = 3 * i;
        if (i > 0 && text[at - 1] != separator) return -1;
        if (CheckHexDigit(static_cast<unsigned char>(text[at])) != 0 ||
            CheckHexDigit(static_cast<unsigned char>(text[at + 1])) != 0) {
            return -1;
        }
    }
    for (int i = 0; i < kMacLength; ++i) mac[i] = HexPairToByte(text + 3 * i);
    return 0;
}

int UdpSend(const char *host, int port, const unsigned char *data, int length) {
    if (LinkState != kReady) return ERR_UDP_ILLEGALSTATE_ONSEND;
    std::uint32_t destination = 0;
    if (!ResolveAddress(host, &destination)) return ERR_GETHOSTBYNAME;

    LinkSocket = platform::OpenDatagramSocket();
    if (LinkSocket == platform::kNoSocket) return ERR_UDP_SOCKET;
    // Directed broadcast addresses need the permission on POSIX systems.
    if (!platform::AllowBroadcast(LinkSocket)) {
        CloseLinkHandles();
        return ERR_UDP_SOCKET;
    }
    LinkEvent = platform::CreateEvent();
    if (LinkEvent == platform::kNoEvent) {
        CloseLinkHandles();
        return ERR_WSACREATEEVENT;
    }

    int sent = 0;
    const platform::SendToOutcome outcome =
        platform::SendTo(LinkSocket, destination, static_cast<std::uint16_t>(port), data, length, &sent);
    if (outcome == platform::SendToOutcome::Failed) {
        CloseLinkHandles();
        return ERR_UDP_SENDTO;
    }
    if (outcome == platform::SendToOutcome::Sent)
        trace::DatagramSent(destination, port, data, sent);
    if (outcome == platform::SendToOutcome::WouldBlock || sent < length) {
        CloseLinkHandles();
        return ERR_UDP_CANNOTSENDFULLDATA;
    }
    LinkState = kUdpActive;
    return 0;
}

int UdpReceive(unsigned char *buffer, int size, int expectedLength, char source[kAddressTextSize]) {
    return UdpReceiveWithin(buffer, size, expectedLength, source, IoTimeoutMs);
}

int UdpReceiveWithin(unsigned char *buffer, int size, int expectedLength, char source[kAddressTextSize],
                     int waitMs) {
    if (LinkState != kUdpActive) return ERR_UDP_ILLEGALSTATE_ONRECEIVE;
    if (!platform::BindEvents(LinkSocket, LinkEvent, platform::kEventRead)) {
        return FailReceive(ERR_EVENTSELECT);
    }
    if (platform::WaitForEvent(LinkEvent, waitMs) == platform::WaitOutcome::TimedOut) {
        return ERR_UDP_TIMEOUT_ONREAD;
    }
    unsigned events = 0;
    if (!platform::FetchEvents(LinkSocket, LinkEvent, &events)) return FailReceive(ERR_NETWORKEVENT_ONREAD);
    if ((events & platform::kEventRead) == 0) return FailReceive(ERR_UDP_UNEXPECTEDEVENT_ONREAD);

    std::uint32_t from = 0;
    const int received = platform::ReceiveFrom(LinkSocket, buffer, size, &from);
    trace::DatagramReceived(from, buffer, received);
    if (received <= 0) return FailReceive(ERR_UDP_RECV);
    FormatDottedAddress(from, source);
    if (received != expectedLength) return FailReceive(ERR_UDP_ILLEGAL_RECV_DATA_BYTE);
    return 0;
}

int UdpEnd() {
    if (LinkState != kUdpActive) return ERR_UDP_ILLEGALSTATE_ONEND;
    LinkState = kReady;
    CloseLinkHandles();
    return 0;
}

int SendDiscoveryQuery(const char *broadcastAddress) {
    const int result = UdpSend(broadcastAddress, kDiscoveryPort, kDiscoveryQuery, kDiscoveryQueryLength);
    platform::SleepMs(kSendPauseMs);
    return result;
}

int ReceiveDiscoveryReply(const unsigned char mac[kMacLength], char source[kAddressTextSize],
                          bool *matched) {
    return ReceiveDiscoveryReplyWithin(mac, source, matched, IoTimeoutMs);
}

int ReceiveDiscoveryReplyWithin(const unsigned char mac[kMacLength], char source[kAddressTextSize],
                                bool *matched, int waitMs) {
    if (waitMs <= 0) {  // the time for this network is up
        UdpEnd();
        return ERR_UDP_TIMEOUT_ONREAD;
    }
    unsigned char reply[kDatagramBufferSize];
    const int result = UdpReceiveWithin(reply, kDatagramBufferSize, kDiscoveryReplyLength, source, waitMs);
    if (result == 0) {
        bool same = true;
        for (int i = 0; i < kMacLength; ++i) {
            if (reply[kDiscoveryReplyMacOffset + i] != mac[i]) same = false;
        }
        *matched = same;
        platform::SleepMs(kReplyPauseMs);
        return 0;
    }
    if (result == ERR_UDP_TIMEOUT_ONREAD) UdpEnd();
    return result;
}

namespace {

// The BroadcastTable entry whose network holds `source`, or -1.
int NetworkOf(std::uint32_t source) {
    for (int entry = 0; entry < kBroadcastEntries && BroadcastTable[entry][0] != '\0'; ++entry) {
        const std::uint32_t mask = BroadcastNetmask[entry];
        std::uint32_t broadcast = 0;
        if (!ResolveAddress(BroadcastTable[entry], &broadcast)) continue;
        if (((source & mask) | ~mask) == broadcast) return entry;
    }
    return -1;
}

// The MACs of one scan that found no room, so that a second reply of one of
// them is a duplicate and not one more module. Past this many, further MACs
// without room are counted by reply.
constexpr int kTrackedOverflowMacs = 1024;
unsigned char overflowMacs[kTrackedOverflowMacs][kMacLength];

void StoreReply(const unsigned char *reply, std::uint32_t source, ScannedModule *modules, int capacity,
                ScanTally *tally) {
    const unsigned char *mac = reply + kDiscoveryReplyMacOffset;
    for (int i = 0; i < tally->found; ++i) {
        if (std::memcmp(modules[i].mac, mac, kMacLength) == 0) {
            ++tally->duplicates;
            return;
        }
    }
    if (tally->found >= capacity) {
        const int tracked = tally->overflow < kTrackedOverflowMacs ? tally->overflow : kTrackedOverflowMacs;
        for (int i = 0; i < tracked; ++i) {
            if (std::memcmp(overflowMacs[i], mac, kMacLength) == 0) {
                ++tally->duplicates;
                return;
            }
        }
        if (tally->overflow < kTrackedOverflowMacs) std::memcpy(overflowMacs[tally->overflow], mac, kMacLength);
        ++tally->overflow;
        return;
    }
    ScannedModule &module = modules[tally->found++];
    std::memcpy(module.mac, mac, kMacLength);
    FormatDottedAddress(source, module.address);
    const int network = NetworkOf(source);
    module.broadcast[0] = '\0';
    if (network >= 0) std::memcpy(module.broadcast, BroadcastTable[network], kAddressTextSize);
    module.broadcast[kAddressTextSize - 1] = '\0';
}

// Ends the scan's UDP exchange and returns `code`.
int EndScan(int code) {
    CloseLinkHandles();
    LinkState = kReady;
    return code;
}

}  // namespace

int ScanModules(int waitMs, ScannedModule *modules, int capacity, ScanTally *tally) {
    *tally = ScanTally{};
    if (BroadcastTable[0][0] == '\0') return ERR_ILLEGALSTATE_ONCONNECTION;
    if (LinkState != kReady) return ERR_UDP_ILLEGALSTATE_ONSEND;

    LinkSocket = platform::OpenDatagramSocket();
    if (LinkSocket == platform::kNoSocket) return ERR_UDP_SOCKET;
    LinkState = kUdpActive;
    if (!platform::AllowBroadcast(LinkSocket)) return EndScan(ERR_UDP_SOCKET);
    LinkEvent = platform::CreateEvent();
    if (LinkEvent == platform::kNoEvent) return EndScan(ERR_WSACREATEEVENT);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    int lastFailure = 0;
    for (int entry = 0; entry < kBroadcastEntries && BroadcastTable[entry][0] != '\0'; ++entry) {
        std::uint32_t destination = 0;
        int sent = 0;
        platform::SendToOutcome outcome = platform::SendToOutcome::Failed;
        if (!ResolveAddress(BroadcastTable[entry], &destination)) {
            lastFailure = ERR_GETHOSTBYNAME;
        } else {
            outcome = platform::SendTo(LinkSocket, destination, kDiscoveryPort, kDiscoveryQuery,
                                       kDiscoveryQueryLength, &sent);
            if (outcome == platform::SendToOutcome::Sent) {
                trace::DatagramSent(destination, kDiscoveryPort, kDiscoveryQuery, sent);
            }
            if (outcome == platform::SendToOutcome::Failed) {
                lastFailure = ERR_UDP_SENDTO;
            } else if (outcome == platform::SendToOutcome::WouldBlock || sent < kDiscoveryQueryLength) {
                lastFailure = ERR_UDP_CANNOTSENDFULLDATA;
            }
        }
        if (outcome == platform::SendToOutcome::Sent && sent == kDiscoveryQueryLength) {
            ++tally->queried;
        } else {
            ++tally->failedQueries;
        }
    }
    if (tally->queried == 0) return EndScan(lastFailure);
    if (!platform::BindEvents(LinkSocket, LinkEvent, platform::kEventRead)) return EndScan(ERR_EVENTSELECT);

    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        if (platform::WaitForEvent(LinkEvent, static_cast<int>(left)) != platform::WaitOutcome::Signalled) break;
        unsigned events = 0;
        if (!platform::FetchEvents(LinkSocket, LinkEvent, &events)) return EndScan(ERR_NETWORKEVENT_ONREAD);
        if ((events & platform::kEventRead) == 0) continue;
        unsigned char reply[kDatagramBufferSize];
        std::uint32_t from = 0;
        const int received = platform::ReceiveFrom(LinkSocket, reply, kDatagramBufferSize, &from);
        trace::DatagramReceived(from, reply, received);
        if (received == kDiscoveryReplyLength) {
            StoreReply(reply, from, modules, capacity, tally);
        } else {
            ++tally->ignored;
        }
    }
    return EndScan(0);
}

}  // namespace tolvex

using namespace tolvex;

namespace {

int FindAddress(const char *macText, char *ipText, int *ipTextLen) {
    unsigned char mac[kMacLength];
    if (ParseMacText(macText, mac) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (ipTextLen == nullptr || *ipTextLen < kAddressTextSize) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (ipText == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    ipText[0] = '\0';

    int result = ERR_ILLEGALSTATE_ONCONNECTION;
    char source[kAddressTextSize] = {};
    for (int entry = 0; entry < kBroadcastEntries && BroadcastTable[entry][0] != '\0'; ++entry) {
        platform::SleepMs(kQueryPauseMs);
        const auto queried = std::chrono::steady_clock::now();
        result = SendDiscoveryQuery(BroadcastTable[entry]);
        if (result == 0) {
            bool matched = false;
            // Replies of other modules are skipped; each one restarts the
            // wait, within the network's bound.
            result = ReceiveDiscoveryReply(mac, source, &matched);
            while (result == 0 && !matched) {
                result = ReceiveDiscoveryReplyWithin(mac, source, &matched, WaitLeftMs(queried));
            }
            if (result == 0) {
                int i = 0;
                for (; i < *ipTextLen; ++i) {
                    ipText[i] = source[i];
                    if (source[i] == '\0') break;
                }
                *ipTextLen = i;
                UdpEnd();
                return 0;
            }
            if (result == ERR_UDP_TIMEOUT_ONREAD) result = ERR_NODEVICEWITHMAC;
        }
        UdpEnd();
    }
    return result;
}

}  // namespace

TOLVEX_API int TOLVEX_CALL En_Get_IPAddress(const char *macText, char *ipText, int *ipTextLen) {
    trace::TracedCall call("En_Get_IPAddress",
                           {trace::MacText("macText", macText), trace::Buffer("ipText", ipText),
                            trace::IntAt("ipTextLen", ipTextLen)});
    return call.Return(FindAddress(macText, ipText, ipTextLen),
                       {trace::Text("ipText", ipText, kAddressTextSize)});
}
