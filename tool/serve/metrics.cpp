// GET /metrics: the bench in Prometheus's text format (version 0.0.4).
#include <cstdio>
#include <cstdlib>

#include "bench.h"

namespace tolvexserve {
namespace {

std::string Escape(const std::string &value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// The shortest of 15 or 17 digits that reads back as the same number.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class Writer {
public:
    explicit Writer(size_t expected) { text_.reserve(expected); }
    void Family(const char *name, const char *type, const char *help) {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // labels: "board=\"a\",channel=\"1\"" already escaped
    void Sample(const std::string &name, const std::string &labels, const std::string &value) {
        text_ += name + "{" + labels + "} " + value + "\n";
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

std::string Label(const char *name, const std::string &value) { return std::string(name) + "=\"" + Escape(value) + "\""; }

}  // namespace

std::string Bench::Metrics() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Writer w(lastMetricsSize_ + lastMetricsSize_ / 8 + 4096);
    w.Family("tolvex_ad_volts", "gauge", "AD channel voltage of the last successful reading.");
    for (const BoardState &b : boards_)
        for (const auto &[channel, t] : b.ad)
            w.Sample("tolvex_ad_volts", Label("board", b.config.name) + "," + Label("channel", std::to_string(channel)),
                     Number(t.value.volts));
    w.Family("tolvex_digital_input", "gauge", "Digital input state byte (0-255) of the last successful reading.");
    for (const BoardState &b : boards_)
        if (b.digitalInput)
            w.Sample("tolvex_digital_input", Label("board", b.config.name), std::to_string(b.digitalInput->value));
    w.Family("tolvex_digital_output", "gauge", "Digital output state byte read back (0-255).");
    for (const BoardState &b : boards_)
        if (b.digitalOutput)
            w.Sample("tolvex_digital_output", Label("board", b.config.name), std::to_string(b.digitalOutput->value));
    w.Family("tolvex_port", "gauge", "Value of a port (0-255) of the last successful reading.");
    for (const BoardState &b : boards_)
        for (const auto &[port, t] : b.ports)
            w.Sample("tolvex_port", Label("board", b.config.name) + "," + Label("port", std::to_string(port)),
                     std::to_string(t.value));
    w.Family("tolvex_da_code", "gauge", "DA output code read back (0-4095).");
    for (const BoardState &b : boards_)
        if (b.da)
            for (size_t k = 0; k < b.da->value.size(); ++k)
                w.Sample("tolvex_da_code", Label("board", b.config.name) + "," + Label("channel", std::to_string(k + 1)),
                         std::to_string(b.da->value[k]));
    w.Family("tolvex_calls_total", "counter", "Library calls made for a board, by export.");
    for (const BoardState &b : boards_)
        for (const auto &[name, stats] : b.calls)
            w.Sample("tolvex_calls_total", Label("board", b.config.name) + "," + Label("export", name),
                     std::to_string(stats.calls));
    w.Family("tolvex_call_errors_total", "counter", "Library calls that failed, by result code.");
    for (const BoardState &b : boards_) {
        for (const auto &[code, count] : b.errors) {
            const nlohmann::json info = CodeJson(code);
            const std::string name = info["name"].is_string() ? info["name"].get<std::string>() : "UNKNOWN";
            w.Sample("tolvex_call_errors_total",
                     Label("board", b.config.name) + "," + Label("code", std::to_string(code)) + "," + Label("name", name),
                     std::to_string(count));
        }
    }
    w.Family("tolvex_call_duration_seconds", "histogram", "Duration of library calls, by board and export.");
    for (const BoardState &b : boards_) {
        for (const auto &[name, stats] : b.calls) {
            const std::string labels = Label("board", b.config.name) + "," + Label("export", name);
            unsigned long long cumulative = 0;
            for (size_t k = 0; k < kDurationBuckets.size(); ++k) {
                cumulative += stats.buckets[k];
                w.Sample("tolvex_call_duration_seconds_bucket", labels + "," + Label("le", Number(kDurationBuckets[k])),
                         std::to_string(cumulative));
            }
            w.Sample("tolvex_call_duration_seconds_bucket", labels + ",le=\"+Inf\"", std::to_string(stats.calls));
            w.Sample("tolvex_call_duration_seconds_sum", labels, Number(stats.secondsSum));
            w.Sample("tolvex_call_duration_seconds_count", labels, std::to_string(stats.calls));
        }
    }
    w.Family("tolvex_poll_ticks_total", "counter", "Poll ticks done.");
    for (const BoardState &b : boards_)
        w.Sample("tolvex_poll_ticks_total", Label("board", b.config.name), std::to_string(b.ticks));
    w.Family("tolvex_poll_late_total", "counter", "Poll ticks skipped because the previous tick or a write still ran.");
    for (const BoardState &b : boards_)
        w.Sample("tolvex_poll_late_total", Label("board", b.config.name), std::to_string(b.late));
    w.Family("tolvex_worker_up", "gauge", "1 while the board's worker process runs.");
    for (const BoardState &b : boards_)
        w.Sample("tolvex_worker_up", Label("board", b.config.name), b.workerRunning ? "1" : "0");
    w.Family("tolvex_worker_starts_total", "counter", "Starts of the board's worker process.");
    for (const BoardState &b : boards_)
        w.Sample("tolvex_worker_starts_total", Label("board", b.config.name), std::to_string(b.workerStarts));
    std::string text = w.Take();
    lastMetricsSize_ = text.size();
    return text;
}

}  // namespace tolvexserve
