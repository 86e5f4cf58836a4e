#include "events.h"

#include <chrono>

namespace tolvexserve {
namespace {

constexpr long long kPingMs = 15000;  // a comment line now and then finds dead clients
constexpr size_t kPullBytes = 64 * 1024;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string FormatEvent(const std::string &event, const std::string &data) {
    return "event: " + event + "\ndata: " + data + "\n\n";
}

class HubStream : public ResponseStream {
public:
    HubStream(EventHub &hub, std::uint64_t cursor) : hub_(hub), cursor_(cursor), lastPing_(NowMs()) {}
    bool Next(std::string *out) override {
        const size_t before = out->size();
        if (!hub_.Since(&cursor_, out, kPullBytes)) return false;
        const long long now = NowMs();
        if (out->size() != before) {
            lastPing_ = now;
        } else if (now - lastPing_ >= kPingMs) {
            *out += ": ping\n\n";
            lastPing_ = now;
        }
        return true;
    }

private:
    EventHub &hub_;
    std::uint64_t cursor_;
    long long lastPing_;
};

void EventHub::Publish(const std::string &event, const std::string &data) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string &slot = ring_[static_cast<size_t>(next_ % kCapacity)];
    slot.assign("event: ").append(event).append("\ndata: ").append(data).append("\n\n");
    ++next_;
}

std::shared_ptr<ResponseStream> EventHub::Open(const std::function<std::string()> &makeHello) {
    std::uint64_t cursor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cursor = next_;
    }
    struct First : ResponseStream {
        std::string hello;
        std::shared_ptr<HubStream> rest;
        bool Next(std::string *out) override {
            if (!hello.empty()) {
                *out += hello;
                hello.clear();
            }
            return rest->Next(out);
        }
    };
    auto stream = std::make_shared<First>();
    stream->hello = "retry: 2000\n" + FormatEvent("hello", makeHello());
    stream->rest = std::make_shared<HubStream>(*this, cursor);
    return stream;
}

bool EventHub::Since(std::uint64_t *cursor, std::string *out, size_t maxBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t oldest = next_ > kCapacity ? next_ - kCapacity : 0;
    if (*cursor < oldest) return false;
    size_t taken = 0;
    while (*cursor < next_ && taken < maxBytes) {
        const std::string &event = ring_[static_cast<size_t>(*cursor % kCapacity)];
        *out += event;
        taken += event.size();
        ++*cursor;
    }
    return true;
}

}  // namespace tolvexserve
