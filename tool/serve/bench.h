// What the server knows of its boards: the latest values with their times,
// the last error, the counts of calls, errors and late ticks, the calls'
// durations, and a short history of the AD channels for the page's charts.
// Filled from the workers' reports; read by the API, the events and the
// metrics. Thread-safe.
#ifndef TOLVEX_TOOL_SERVE_BENCH_H
#define TOLVEX_TOOL_SERVE_BENCH_H

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "serve_config.h"
#include "worker_protocol.h"

namespace tolvexserve {

inline constexpr size_t kHistorySamples = 600;
// Upper bounds of the call duration histogram, seconds.
inline constexpr std::array<double, 12> kDurationBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                            0.1, 0.25, 0.5, 1, 2.5, 5};

struct CallStats {
    unsigned long long calls = 0;
    double secondsSum = 0;
    std::array<unsigned long long, kDurationBuckets.size()> buckets{};  // not cumulative
};

struct ErrorKey {
    int code;
    bool operator<(const ErrorKey &other) const { return code < other.code; }
};

struct LastError {
    int code = 0;
    std::string exportName;
    long long wallMs = 0;
};

template <class T>
struct Timed {
    T value{};
    long long wallMs = 0;
};

struct BoardState {
    BoardConfig config;
    bool workerRunning = false;
    unsigned long long workerStarts = 0;
    std::optional<Timed<int>> digitalInput;
    std::optional<Timed<int>> digitalOutput;
    std::map<int, Timed<int>> ports;
    std::map<int, Timed<AdValue>> ad;
    std::optional<Timed<std::vector<int>>> da;
    std::optional<LastError> lastError;
    std::map<std::string, CallStats> calls;    // by export
    std::map<int, unsigned long long> errors;  // by code
    unsigned long long ticks = 0;
    unsigned long long late = 0;
    unsigned long long errorTotal = 0;
    unsigned long long callTotal = 0;
    std::deque<std::pair<long long, unsigned long long>> callTimes;  // (steady ms, callTotal) of recent ticks
    // The last kHistorySamples readings of the polled AD channels, in a ring
    // made whole at the start: the memory of a bench does not grow as it runs.
    struct History {
        std::vector<long long> wallMs;  // capacity entries
        std::vector<double> volts;      // capacity x channels, channel order of config.poll.adChannels
        size_t channels = 0;
        size_t first = 0;  // index of the oldest sample
        size_t count = 0;
    } history;
};

class Bench {
public:
    explicit Bench(const std::vector<BoardConfig> &boards);

    size_t size() const { return boards_.size(); }
    // The index of a board by name, or -1.
    int Find(const std::string &name) const;
    const BoardConfig &Config(size_t board) const { return boards_[board].config; }

    // A tick's report; gives the text of the event that tells it.
    std::string ApplyTick(size_t board, const TickReport &tick);
    // A write's call, made at wallMs.
    void ApplyCall(size_t board, const CallRecord &call, long long wallMs);
    void SetWorkerRunning(size_t board, bool running);

    // A board as GET /api/boards/{name} gives it; with the AD history for the page.
    nlohmann::json BoardJson(size_t board, bool withHistory) const;
    nlohmann::json AllJson(bool withHistory) const;
    // The text of GET /metrics.
    std::string Metrics() const;

private:
    void CountCall(BoardState &b, const CallRecord &call, long long wallMs);
    nlohmann::json BoardJsonLocked(const BoardState &b, bool withHistory) const;
    double CallRate(const BoardState &b) const;

    mutable std::mutex mutex_;
    std::vector<BoardState> boards_;
    mutable size_t lastMetricsSize_ = 0;  // room for the next text at once
};

// {"code":-301,"name":"ERR_TIMEOUT_ONREAD","message_ja":"：ERR_...","message_en":"network error: ..."}
nlohmann::json CodeJson(int code);

}  // namespace tolvexserve

#endif
