#include "scripted_platform.h"

#include <arpa/inet.h>

#include <cstring>

namespace scripted {
namespace {
Script script;
Counters counters;
std::size_t waitIndex = 0;
std::size_t fetchIndex = 0;

template <typename T>
T Next(const std::vector<T> &answers, std::size_t &index) {
    T value = answers[index < answers.size() ? index : answers.size() - 1];
    ++index;
    return value;
}
}  // namespace

void Reset() {
    script = Script{};
    counters = Counters{};
    waitIndex = 0;
    fetchIndex = 0;
}
Script &Current() { return script; }
const Counters &Seen() { return counters; }

}  // namespace scripted

namespace tolvex::platform {
using scripted::counters;
using scripted::script;

bool StartSockets(std::uint16_t, std::uint16_t *granted) {
    ++counters.startCalls;
    *granted = script.grantedVersion;
    return script.startSucceeds;
}
void StopSockets() { ++counters.stopCalls; }
std::uint32_t ParseDottedAddress(const char *text) { return inet_addr(text); }
bool LookupHost(const char *, std::uint32_t *) { return false; }

static Socket OpenScriptedSocket(bool opens) {
    if (!opens) return kNoSocket;
    ++counters.socketsOpen;
    return 100 + counters.socketsOpen;
}
Socket OpenStreamSocket() { return OpenScriptedSocket(script.streamSocketOpens); }
Socket OpenDatagramSocket() { return OpenScriptedSocket(script.datagramSocketOpens); }
void CloseSocket(Socket) { --counters.socketsOpen; }
void ShutdownSocket(Socket) {}
bool AllowBroadcast(Socket) { return true; }

bool ListInterfaces(Socket, InterfaceEntry *entries, int *count) {
    if (!script.listSucceeds || script.interfaces.size() > kMaxInterfaces) return false;
    std::memcpy(entries, script.interfaces.data(), script.interfaces.size() * sizeof(InterfaceEntry));
    *count = static_cast<int>(script.interfaces.size());
    return true;
}

Event CreateEvent() {
    if (!script.eventCreates) return kNoEvent;
    ++counters.eventsOpen;
    return 7;
}
void CloseEvent(Event) { --counters.eventsOpen; }
void ReleaseLeftoverEvents() {}
bool BindEvents(Socket, Event, unsigned) { return script.eventsBind; }
WaitOutcome WaitForEvent(Event, int) { return scripted::Next(script.waits, scripted::waitIndex); }
bool FetchEvents(Socket, Event, unsigned *events) {
    std::size_t index = scripted::fetchIndex;
    bool ok = scripted::Next(script.fetchSucceeds, scripted::fetchIndex);
    *events = script.events[index < script.events.size() ? index : script.events.size() - 1];
    return ok;
}
ConnectOutcome StartConnect(Socket, std::uint32_t, std::uint16_t) { return script.connect; }
int Send(Socket, const void *, int count, int) { return script.sendResult < 0 ? -1 : count; }
int Receive(Socket, void *, int) { return script.receiveResult; }
SendToOutcome SendTo(Socket, std::uint32_t, std::uint16_t, const void *, int count, int *sent) {
    *sent = count;
    return SendToOutcome::Sent;
}
int ReceiveFrom(Socket, void *, int, std::uint32_t *) { return -1; }
void SleepMs(int) {}
bool StartNeighbourEntryTool(const char *, const char *) { return true; }

}  // namespace tolvex::platform
