// What every harness does around one call: open the library over the fuzzed
// platform, and afterwards check that the call left nothing behind.
#ifndef TOLVEX_FUZZ_HARNESS_SUPPORT_H
#define TOLVEX_FUZZ_HARNESS_SUPPORT_H

#include <arpa/inet.h>

#include <initializer_list>

#include "fuzzed_platform.h"
#include "link.h"
#include "tolvex.h"

namespace harness {

inline constexpr const char *kBoardAddress = "10.0.0.20";

// One adapter, 10.0.0.1/24: the library is Ready with broadcast 10.0.0.255.
// The open runs on the platform without control bytes, so it always succeeds; the
// input is loaded afterwards.
inline void OpenLibrary() {
    fuzzedplatform::Load(nullptr, 0, nullptr, 0);
    fuzzedplatform::SetInterfaces({{tolvex::platform::kInterfaceUp | tolvex::platform::kInterfaceBroadcast,
                                    inet_addr("10.0.0.1"), inet_addr("255.255.255.0")}});
    fuzzedplatform::SetStreamEnd(fuzzedplatform::StreamEnd::Close);
    fuzzedplatform::Require(En_Open() == 0, "open over the fuzzed platform failed");
}

// After every export: LinkState back to Ready, no socket or event open.
inline void RequireNothingLeft() {
    fuzzedplatform::Require(tolvex::LinkState == tolvex::kReady, "LinkState is not Ready after the call");
    fuzzedplatform::Require(tolvex::LinkSocket == tolvex::platform::kNoSocket, "library still holds a socket");
    fuzzedplatform::Require(tolvex::LinkEvent == tolvex::platform::kNoEvent, "library still holds an event");
    fuzzedplatform::Require(fuzzedplatform::Observed().socketsOpen == 0, "a socket was left open");
    fuzzedplatform::Require(fuzzedplatform::Observed().eventsOpen == 0, "an event was left open");
    fuzzedplatform::Require(tolvex::IoTimeoutMs == tolvex::kDefaultIoTimeoutMs, "IoTimeoutMs not back at 5000");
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
