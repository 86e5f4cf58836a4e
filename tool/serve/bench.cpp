#include "bench.h"

#include <algorithm>
#include <chrono>

#include "tolvex_ext.h"

namespace tolvexserve {
namespace {

using nlohmann::json;

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr long long kRateWindowMs = 5000;

std::string LibraryText(int code, bool name, int language) {
    char buffer[256] = {};
    const int n = name ? Tvx_ResultName(code, buffer, sizeof buffer)
                       : Tvx_ResultMessage(code, language, buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

json CodeJson(int code) {
    static std::mutex mutex;
    static std::map<int, json> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = known.find(code);
    if (found != known.end()) return found->second;
    json value = {{"code", code}};
    const std::string name = LibraryText(code, true, 0);
    value["name"] = name.empty() ? json(nullptr) : json(name);
    const std::string ja = LibraryText(code, false, 0), en = LibraryText(code, false, 1);
    value["message_ja"] = ja.empty() ? json(nullptr) : json(ja);
    value["message_en"] = en.empty() ? json(nullptr) : json(en);
    if (known.size() < 256) known[code] = value;
    return value;
}

Bench::Bench(const std::vector<BoardConfig> &boards) {
    for (const BoardConfig &config : boards) {
        BoardState state;
        state.config = config;
        state.history.channels = config.poll.adChannels.size();
        state.history.wallMs.assign(kHistorySamples, 0);
        state.history.volts.assign(kHistorySamples * state.history.channels, 0.0);
        boards_.push_back(std::move(state));
    }
}

int Bench::Find(const std::string &name) const {
    for (size_t i = 0; i < boards_.size(); ++i)
        if (boards_[i].config.name == name) return static_cast<int>(i);
    return -1;
}

void Bench::CountCall(BoardState &b, const CallRecord &call, long long wallMs) {
    CallStats &stats = b.calls[call.exportName];
    ++stats.calls;
    stats.secondsSum += call.seconds;
    for (size_t k = 0; k < kDurationBuckets.size(); ++k) {
        if (call.seconds <= kDurationBuckets[k]) {
            ++stats.buckets[k];
            break;
        }
    }
    ++b.callTotal;
    if (call.code < 0) {
        ++b.errors[call.code];
        ++b.errorTotal;
        b.lastError = LastError{call.code, call.exportName, wallMs};
    }
}

std::string Bench::ApplyTick(size_t board, const TickReport &tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    BoardState &b = boards_[board];
    ++b.ticks;
    b.late += static_cast<unsigned long long>(tick.late);
    for (const CallRecord &call : tick.calls) CountCall(b, call, tick.wallMs);
    const long long t = tick.wallMs;
    if (tick.digitalInput) b.digitalInput = Timed<int>{*tick.digitalInput, t};
    if (tick.digitalOutput) b.digitalOutput = Timed<int>{*tick.digitalOutput, t};
    for (const auto &[port, value] : tick.ports) b.ports[port] = Timed<int>{value, t};
    for (const AdValue &value : tick.ad) b.ad[value.channel] = Timed<AdValue>{value, t};
    if (tick.da) b.da = Timed<std::vector<int>>{*tick.da, t};
    if (!tick.ad.empty()) {
        BoardState::History &h = b.history;
        const size_t slot = (h.first + h.count) % kHistorySamples;
        if (h.count == kHistorySamples)
            h.first = (h.first + 1) % kHistorySamples;
        else
            ++h.count;
        h.wallMs[slot] = t;
        for (size_t k = 0; k < h.channels; ++k) {
            double volts = 0;
            for (const AdValue &value : tick.ad)
                if (value.channel == b.config.poll.adChannels[k]) volts = value.volts;
            h.volts[slot * h.channels + k] = volts;
        }
    }
    const long long now = SteadyMs();
    b.callTimes.emplace_back(now, b.callTotal);
    while (b.callTimes.size() > 2 && b.callTimes.front().first < now - kRateWindowMs) b.callTimes.pop_front();

    json event = BoardJsonLocked(b, false);
    event["tick_ok"] = std::all_of(tick.calls.begin(), tick.calls.end(), [](const CallRecord &c) { return c.code >= 0; });
    return event.dump();
}

void Bench::ApplyCall(size_t board, const CallRecord &call, long long wallMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    CountCall(boards_[board], call, wallMs);
}

void Bench::SetWorkerRunning(size_t board, bool running) {
    std::lock_guard<std::mutex> lock(mutex_);
    BoardState &b = boards_[board];
    if (running && !b.workerRunning) ++b.workerStarts;
    b.workerRunning = running;
}

double Bench::CallRate(const BoardState &b) const {
    if (b.callTimes.size() < 2) return 0;
    const auto &first = b.callTimes.front();
    const auto &last = b.callTimes.back();
    if (last.first <= first.first) return 0;
    return static_cast<double>(last.second - first.second) * 1000.0 / static_cast<double>(last.first - first.first);
}

json Bench::BoardJsonLocked(const BoardState &b, bool withHistory) const {
    const BoardConfig &c = b.config;
    json value = {{"name", c.name},
                  {"address", c.address},
                  {"period_ms", c.periodMs},
                  {"worker", {{"running", b.workerRunning}, {"starts", b.workerStarts}}},
                  {"ad_channels", c.poll.adChannels},
                  {"polled_ports", c.poll.ports},
                  {"outputs",
                   {{"digital_output", c.outputs.digitalOutput},
                    {"ports", c.outputs.ports},
                    {"da_channels", c.outputs.daChannels}}}};
    if (c.port != 0) value["port"] = c.port;
    auto timed = [](const auto &t) { return json{{"value", t.value}, {"t", t.wallMs}}; };
    value["digital_input"] = b.digitalInput ? timed(*b.digitalInput) : json(nullptr);
    value["digital_output"] = b.digitalOutput ? timed(*b.digitalOutput) : json(nullptr);
    json ports = json::object();
    for (const auto &[port, t] : b.ports) ports[std::to_string(port)] = timed(t);
    value["ports"] = ports;
    json ad = json::array();
    for (const auto &[channel, t] : b.ad)
        ad.push_back({{"channel", channel}, {"code", t.value.code}, {"volts", t.value.volts}, {"t", t.wallMs}});
    value["ad"] = ad;
    value["da"] = b.da ? json{{"codes", b.da->value}, {"t", b.da->wallMs}} : json(nullptr);
    if (b.lastError) {
        json error = CodeJson(b.lastError->code);
        error["export"] = b.lastError->exportName;
        error["t"] = b.lastError->wallMs;
        value["last_error"] = error;
    } else {
        value["last_error"] = nullptr;
    }
    value["calls"] = b.callTotal;
    value["errors"] = b.errorTotal;
    value["calls_per_second"] = CallRate(b);
    value["ticks"] = b.ticks;
    value["late_ticks"] = b.late;
    if (withHistory) {
        const BoardState::History &h = b.history;
        json times = json::array();
        json volts = json::array();
        for (size_t k = 0; k < h.channels; ++k) volts.push_back(json::array());
        for (size_t n = 0; n < h.count; ++n) {
            const size_t slot = (h.first + n) % kHistorySamples;
            times.push_back(h.wallMs[slot]);
            for (size_t k = 0; k < h.channels; ++k) volts[k].push_back(h.volts[slot * h.channels + k]);
        }
        value["history"] = {{"t", times}, {"volts", volts}};
    }
    return value;
}

json Bench::BoardJson(size_t board, bool withHistory) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return BoardJsonLocked(boards_[board], withHistory);
}

json Bench::AllJson(bool withHistory) const {
    std::lock_guard<std::mutex> lock(mutex_);
    json all = json::array();
    for (const BoardState &b : boards_) all.push_back(BoardJsonLocked(b, withHistory));
    return all;
}

}  // namespace tolvexserve
