// A scripted platform backend for the steps that a real socket cannot be
// made to fail: each test sets what every platform call answers.
#ifndef TOLVEX_SCRIPTED_PLATFORM_H
#define TOLVEX_SCRIPTED_PLATFORM_H

#include "platform/platform.h"

#include <vector>

namespace scripted {

struct Script {
    bool startSucceeds = true;
    std::uint16_t grantedVersion = 0x0202;
    bool datagramSocketOpens = true;
    bool listSucceeds = true;
    std::vector<tolvex::platform::InterfaceEntry> interfaces;
    bool streamSocketOpens = true;
    bool eventCreates = true;
    bool eventsBind = true;
    tolvex::platform::ConnectOutcome connect = tolvex::platform::ConnectOutcome::Started;
    // Answers of successive waits and fetches; when a list runs out, the last
    // answer repeats.
    std::vector<tolvex::platform::WaitOutcome> waits{tolvex::platform::WaitOutcome::Signalled};
    std::vector<bool> fetchSucceeds{true};
    std::vector<unsigned> events{tolvex::platform::kEventConnect};
    int sendResult = 0;
    int receiveResult = 0;
};

// Resets the script to its defaults and all counters to zero.
void Reset();
Script &Current();

struct Counters {
    int startCalls = 0;
    int stopCalls = 0;
    int socketsOpen = 0;
    int eventsOpen = 0;
};
const Counters &Seen();

}  // namespace scripted

#endif
