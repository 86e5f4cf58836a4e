// The event stream of /events (Server-Sent Events): every tick of every
// board as one event "tick" with the board's JSON, after one event "hello"
// with the whole bench. A ring of the recent events; a client that falls
// behind it loses its stream (its browser connects again and starts over).
#ifndef TOLVEX_TOOL_SERVE_EVENTS_H
#define TOLVEX_TOOL_SERVE_EVENTS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_message.h"

namespace tolvexserve {

class EventHub {
public:
    static constexpr size_t kCapacity = 4096;  // events kept

    // Adds one event (its data: one line of JSON).
    void Publish(const std::string &event, const std::string &data);
    // A stream that starts with the event "hello" (its data made by
    // makeHello once the stream's place in the ring is taken: an event may
    // come twice, never not at all) and goes on with every later event.
    std::shared_ptr<ResponseStream> Open(const std::function<std::string()> &makeHello);

private:
    friend class HubStream;
    // Appends the events after *cursor to *out, at most maxBytes of them;
    // false when the ring no longer holds the event after *cursor.
    bool Since(std::uint64_t *cursor, std::string *out, size_t maxBytes);

    std::mutex mutex_;
    // Formatted events, event n in slot n % kCapacity; the slots keep their
    // buffers, so that a full ring allocates nothing more.
    std::vector<std::string> ring_ = std::vector<std::string>(kCapacity);
    std::uint64_t next_ = 0;  // sequence number of the next event
};

// One event in the stream's format.
std::string FormatEvent(const std::string &event, const std::string &data);

}  // namespace tolvexserve

#endif
