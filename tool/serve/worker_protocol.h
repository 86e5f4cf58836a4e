// What the server and a worker process say to each other, one JSON text per
// line. The server sends the board's config first, then write requests; the
// worker sends one report per tick it polled and one reply per write.
#ifndef TOLVEX_TOOL_SERVE_WORKER_PROTOCOL_H
#define TOLVEX_TOOL_SERVE_WORKER_PROTOCOL_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvexserve {

// One library call: its export (the name without decoration), result code
// (negative: failed; a read's value counts as 0) and how long it took.
struct CallRecord {
    std::string exportName;
    int code = 0;
    double seconds = 0;
};

struct AdValue {
    int channel = 0;  // 1..8
    int code = 0;     // signed, or 0..65535 in offset binary
    double volts = 0;
};

struct TickReport {
    long long wallMs = 0;  // when the tick started, ms since 1970 UTC
    int late = 0;          // ticks that came due while the worker was busy, skipped
    std::vector<CallRecord> calls;
    std::optional<int> digitalInput;
    std::optional<int> digitalOutput;
    std::map<int, int> ports;  // port 0..3: value 0..255
    std::vector<AdValue> ad;
    std::optional<std::vector<int>> da;  // four codes, channel 1 first
};

enum class WriteKind { DigitalOutput,
                       Port,
                       Da };

struct WriteRequest {
    long long id = 0;
    WriteKind kind = WriteKind::DigitalOutput;
    int target = 0;  // port 0..1 or DA channel 1..4; unused for the digital output
    int value = 0;
};

struct WriteReply {
    long long id = 0;
    CallRecord call;
};

const char *WriteKindName(WriteKind kind);  // "do", "port", "da"

// Lines without their line end. Parse* give false for a line that is not
// what they expect (a worker's stray output, a cut line).
std::string FormatTick(const TickReport &tick);
std::string FormatWriteReply(const WriteReply &reply);
std::string FormatWriteRequest(const WriteRequest &request);

struct WorkerLine {
    enum class Kind { Tick,
                      Reply } kind = Kind::Tick;
    TickReport tick;
    WriteReply reply;
};
bool ParseWorkerLine(const std::string &line, WorkerLine *out);
bool ParseWriteRequest(const std::string &line, WriteRequest *out);

}  // namespace tolvexserve

#endif
