// What every harness does around one call: open the library over the fake
// board, and afterwards check that the call left nothing behind.
#ifndef TOLVEX_FUZZ_HARNESS_SUPPORT_H
#define TOLVEX_FUZZ_HARNESS_SUPPORT_H

#include <arpa/inet.h>

#include <initializer_list>

#include "fake_board.h"
#include "link.h"
#include "tolvex.h"

namespace harness {

inline constexpr const char *kBoardAddress = "10.0.0.20";

// One adapter, 10.0.0.1/24: the library is Ready with broadcast 10.0.0.255.
// The open runs on a fake without control bytes, so it always succeeds; the
// input is loaded afterwards.
inline void OpenLibrary() {
    fakeboard::Load(nullptr, 0, nullptr, 0);
    fakeboard::SetInterfaces({{tolvex::platform::kInterfaceUp | tolvex::platform::kInterfaceBroadcast,
                               inet_addr("10.0.0.1"), inet_addr("255.255.255.0")}});
    fakeboard::SetStreamEnd(fakeboard::StreamEnd::Close);
    fakeboard::Require(En_Open() == 0, "open over the fake board failed");
}

// After every export: LinkState back to Ready, no socket or event open.
inline void RequireNothingLeft() {
    fakeboard::Require(tolvex::LinkState == tolvex::kReady, "LinkState is not Ready after the call");
    fakeboard::Require(tolvex::LinkSocket == tolvex::platform::kNoSocket, "library still holds a socket");
    fakeboard::Require(tolvex::LinkEvent == tolvex::platform::kNoEvent, "library still holds an event");
    fakeboard::Require(fakeboard::Observed().socketsOpen == 0, "a socket was left open");
    fakeboard::Require(fakeboard::Observed().eventsOpen == 0, "an event was left open");
    fakeboard::Require(tolvex::IoTimeoutMs == tolvex::kDefaultIoTimeoutMs, "IoTimeoutMs not back at 5000");
}

inline bool OneOf(int value, std::initializer_list<int> allowed) {
    for (int a : allowed) {
        if (a == value) return true;
    }
    return false;
}

// The codes a failed connect, send or read of a board exchange may give.
inline bool IsExchangeFailure(int rc) {
    return (rc >= ERR_UNEXPECTEDEVENT_ONCONNECTION && rc <= ERR_TIMEOUT_ONCONNECTION) ||
           rc == ERR_SENDERR || (rc >= ERR_UNEXPECTEDEVENT_ONREAD && rc <= ERR_TIMEOUT_ONREAD);
}

}  // namespace harness

#endif
