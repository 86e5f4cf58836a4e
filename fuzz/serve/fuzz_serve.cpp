// The request handling of `tolvex serve`, in-process and without sockets: the
// bytes of one connection, in pieces, through the request parser and the
// routes (page, events, JSON API, metrics, writes), over a bench of two
// boards whose workers are not started. A config text too, through the
// config parser. Checked after every request: one answer with a known
// status, a write never accepted without the token, an event stream that
// ends its reads.
//
// Input: mode byte (bit 7: the rest is a config file; bits 0-5: piece size
// - 1), then the bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench.h"
#include "events.h"
#include "http_message.h"
#include "routes.h"
#include "serve_config.h"
#include "worker_pool.h"

namespace {

constexpr const char *kToken = "fuzz-token-0123456789";
constexpr int kStreamReads = 3;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "serve fuzz: %s\n", what);
    std::abort();
}

void Require(bool condition, const char *what) {
    if (!condition) Fail(what);
}

struct Server {
    tolvexserve::ServeConfig config = tolvexserve::ParseServeConfig(
        R"({"token": "fuzz-token-0123456789", "hosts": ["bench.local"], "boards": [
              {"name": "a", "address": "127.0.0.1", "poll": {"digital_input": true, "ad_channels": [1, 2]}},
              {"name": "b", "address": "127.0.0.2", "period_ms": 100}]})",
        "fuzz config");
    tolvexserve::Bench bench{config.boards};
    tolvexserve::EventHub hub;
    tolvexserve::WorkerPool pool{bench, hub, [] {}};
    tolvexserve::Routes routes{tolvexserve::AccessRules{true, kToken, "127.0.0.1", 8400, config.hosts}, bench, hub,
                               pool};
};

Server &TheServer() {
    static Server *server = new Server;
    return *server;
}

bool Known(int status) { return std::strcmp(tolvexserve::StatusText(status), "Unknown") != 0; }

void CheckAnswer(const tolvexserve::HttpRequest &request, tolvexserve::HttpResponse &response) {
    Require(Known(response.status), "an answer with a status of no name");
    const std::string *token = request.Header(tolvexserve::kTokenHeader);
    if (request.method != "GET" && (token == nullptr || *token != kToken)) {
        Require(response.status >= 400, "a write accepted without the token");
    }
    if (response.stream) {
        std::string out;
        for (int i = 0; i < kStreamReads && response.stream->Next(&out); ++i) {
        }
    }
    const std::string text = tolvexserve::FormatResponse(std::move(response), request.keepAlive);
    Require(text.rfind("HTTP/1.1 ", 0) == 0, "an answer that is no HTTP/1.1 response");
}

void PlayConnection(const std::uint8_t *data, std::size_t size, std::size_t piece) {
    Server &server = TheServer();
    std::string received;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(piece, size - at);
        received.append(reinterpret_cast<const char *>(data + at), n);
        at += n;
        for (;;) {
            tolvexserve::HttpRequest request;
            const tolvexserve::ParseOutcome outcome = tolvexserve::ParseRequest(received, &request);
            if (outcome.state == tolvexserve::ParseState::NeedMore) {
                Require(received.size() <= tolvexserve::kMaxRequestHead + tolvexserve::kMaxRequestBody,
                        "more bytes held than a request may have");
                break;
            }
            if (outcome.state == tolvexserve::ParseState::Bad) {
                Require(outcome.errorStatus >= 400 && Known(outcome.errorStatus), "a refusal without a status");
                return;  // the server answers and closes
            }
            Require(outcome.consumed > 0 && outcome.consumed <= received.size(), "a request of no bytes");
            received.erase(0, outcome.consumed);
            request.localAddress = "127.0.0.1";
            request.localPort = 8400;
            int answers = 0;
            server.routes.Handle(request, [&](tolvexserve::HttpResponse response) {
                ++answers;
                CheckAnswer(request, response);
            });
            Require(answers == 1, "a request answered other than once");
            if (!request.keepAlive) return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    if (mode & 0x80) {
        try {
            tolvexserve::ParseServeConfig(std::string(reinterpret_cast<const char *>(data + 1), size - 1), "input");
        } catch (const tolvexserve::ConfigError &) {
        }
        return 0;
    }
    PlayConnection(data + 1, size - 1, (mode & 0x3F) + 1u);
    return 0;
}
