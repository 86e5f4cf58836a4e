// Discovery of a network module by its MAC address: a 4-byte query to UDP
// 30718 on every local network, answered by 30-byte replies that carry the
// module's MAC at offset 24. The module's address is the reply's source.
#ifndef TOLVEX_DISCOVERY_H
#define TOLVEX_DISCOVERY_H

#include "tolvex_ext.h"

namespace tolvex {

inline constexpr int kDiscoveryPort = 30718;
inline constexpr int kDiscoveryQueryLength = 4;
inline constexpr int kDiscoveryReplyLength = 30;
inline constexpr int kDiscoveryReplyMacOffset = 24;
inline constexpr int kDatagramBufferSize = 100;
inline constexpr int kAddressTextSize = 16;
inline constexpr int kMacLength = 6;
inline constexpr int kMacTextLength = 17;

// Six pairs of "0"-"9"/"A"-"F" joined by five "-" or five ":", exactly 17
// characters. 0 with mac filled in text order, or -1 with mac all zero.
int ParseMacText(const char *text, unsigned char mac[kMacLength]);

// Sends one datagram on a new socket that becomes the library's socket
// (LinkState 1 -> 3). 0, -500 (not Ready), -105, -501, -103, -507, -508.
int UdpSend(const char *host, int port, const unsigned char *data, int length);
// Waits up to IoTimeoutMs for one datagram on that socket and reads it with
// its source address. 0, -511 (not UdpActive), -104, -504 (socket kept),
// -302, -512, -509, -510 (socket closed, LinkState stays 3).
int UdpReceive(unsigned char *buffer, int size, int expectedLength, char source[kAddressTextSize]);
// UdpReceive with a wait of at most waitMs instead of IoTimeoutMs.
int UdpReceiveWithin(unsigned char *buffer, int size, int expectedLength, char source[kAddressTextSize],
                     int waitMs);
// Closes what is still open; LinkState 3 -> 1. 0, or -513 when not UdpActive.
int UdpEnd();

// UdpSend of the query to broadcastAddress:30718, then 10 ms pause.
int SendDiscoveryQuery(const char *broadcastAddress);
// UdpReceive of one 30-byte reply; *matched when it carries `mac`. A time-out
// ends the UDP exchange (UdpEnd) and gives -504.
int ReceiveDiscoveryReply(const unsigned char mac[kMacLength], char source[kAddressTextSize],
                          bool *matched);
// ReceiveDiscoveryReply with a wait of at most waitMs; waitMs <= 0 reads
// nothing and ends as a time-out.
int ReceiveDiscoveryReplyWithin(const unsigned char mac[kMacLength], char source[kAddressTextSize],
                                bool *matched, int waitMs);

// One module found by ScanModules: its MAC, the reply's source as dotted
// text, the BroadcastTable entry of its network (empty when none holds it).
using ScannedModule = TvxModule;
static_assert(sizeof(ScannedModule) == kMacLength + 2 * kAddressTextSize, "TvxModule has no padding");

struct ScanTally {
    int found = 0;          // modules stored, each MAC once
    int overflow = 0;       // further MACs that found no room, each once (the first 1024
                            // of them remembered; beyond that counted by reply)
    int duplicates = 0;     // replies of a MAC already stored
    int ignored = 0;        // datagrams that are not 30 bytes long
    int queried = 0;        // networks whose query went out
    int failedQueries = 0;  // networks whose query could not be sent
};

// Sends the discovery query to every BroadcastTable entry on one datagram
// socket (LinkState 1 -> 3 -> 1) and collects the 30-byte replies until
// waitMs have passed since the first query; each MAC is stored once, in the
// order of its first reply. No pauses. 0 when at least one query went out;
// ERR_ILLEGALSTATE_ONCONNECTION for an empty table, ERR_UDP_ILLEGALSTATE_ONSEND
// when not Ready, ERR_UDP_SOCKET, ERR_WSACREATEEVENT, ERR_EVENTSELECT,
// ERR_NETWORKEVENT_ONREAD, or the send code of the last network when no query
// went out. `modules` may be null when `capacity` is 0.
int ScanModules(int waitMs, ScannedModule *modules, int capacity, ScanTally *tally);

}  // namespace tolvex

#endif
