// Process-wide connection state and the TCP primitives every board exchange
// is built from: TcpConnect, then sends and reads, then TcpRelease. A
// primitive that fails has already released the connection.
#ifndef TOLVEX_LINK_H
#define TOLVEX_LINK_H

#include "platform/platform.h"

namespace tolvex {

enum LinkStateValue : int { kClosed = 0,
                            kReady = 1,
                            kTcpConnected = 2,
                            kUdpActive = 3 };

inline constexpr int kDefaultIoTimeoutMs = 5000;
inline constexpr int kDefaultPortNo = 10001;
inline constexpr int kBroadcastEntries = 20;
inline constexpr int kBroadcastEntrySize = 20;
inline constexpr int kReceiveBufferSize = 4;

// The library's one exchange at a time.
extern int LinkState;
extern platform::Socket LinkSocket;
extern platform::Event LinkEvent;
extern int IoTimeoutMs;
extern int PortNo;
extern char BroadcastTable[kBroadcastEntries][kBroadcastEntrySize];
// Netmask of the adapter behind each filled BroadcastTable entry.
extern std::uint32_t BroadcastNetmask[kBroadcastEntries];
extern unsigned char ReceiveBuffer[kReceiveBufferSize];

// 0 when `address` is a valid device address text, -1 otherwise.
int CheckDeviceAddress(const char *address);
// 0 for "0"-"9" and "A"-"F", 99 for any other byte.
int CheckHexDigit(unsigned char c);
void SetIoTimeout(int milliseconds);

int StartSocketLayer();
void StopSocketLayer();
int BuildBroadcastTable();

// Resolves `address`: dotted text first, then a host-name lookup.
// false when neither gives an address.
bool ResolveAddress(const char *address, std::uint32_t *resolved);
// Dotted decimal text of a network-order address, as inet_ntoa renders it.
void FormatDottedAddress(std::uint32_t address, char text[16]);

int TcpConnect(const char *address, int port);
int TcpSend(const char *bytes, int count);
int TcpReceive(unsigned char *destination, int *count);
int TcpReceiveAvailable(unsigned char *destination, int capacity, int *count);
int TcpRelease();

// Closes the library's socket and event (each at most once) and forgets them.
void CloseLinkHandles();

}  // namespace tolvex

#endif
