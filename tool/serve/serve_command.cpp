// tolvex serve --config FILE [--listen ADDR:PORT] [--allow-control]
//
// Starts one worker process per board of the config, then serves the page,
// the events, the JSON API and the metrics until Ctrl-C.
#include <cstdio>
#include <random>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "arguments.h"
#include "bench.h"
#include "events.h"
#include "http_server.h"
#include "output.h"
#include "routes.h"
#include "serve.h"
#include "serve_config.h"
#include "sim/os.h"
#include "system.h"
#include "texts.h"
#include "tool.h"
#include "worker_pool.h"

namespace tolvexserve {

std::string NewToken() {
    std::random_device source;  // the system's generator (getrandom, /dev/urandom; rand_s on Windows)
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    while (token.size() < 32) {
        const unsigned int bits = source();
        for (int k = 0; k < 8 && token.size() < 32; ++k) token += kHex[(bits >> (4 * k)) & 0xF];
    }
    return token;
}

}  // namespace tolvexserve

namespace tolvextool {
namespace {

using namespace tolvexserve;

const std::vector<OptionSpec> kServeOptions = {{"--config", true}, {"--listen", true}, {"--allow-control", false}};

struct Endpoint {
    std::string address;
    std::uint32_t binary = 0;
    std::uint16_t port = 0;
};

Endpoint ParseListen(const std::string &text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw UsageError(Text(TextId::ServeListenForm, {text}));
    Endpoint endpoint;
    endpoint.address = text.substr(0, colon);
    if (endpoint.address == "localhost") endpoint.address = "127.0.0.1";
    if (endpoint.address != "0.0.0.0") endpoint.address = CheckIpv4(endpoint.address);
    endpoint.port =
        static_cast<std::uint16_t>(ParseInteger(text.substr(colon + 1), 0, 65535, Text(TextId::TheListenPort)));
    if (!tolvexsim::os::ParseAddress(endpoint.address, &endpoint.binary))
        throw UsageError(Text(TextId::ServeListenForm, {text}));
    return endpoint;
}

}  // namespace

int RunServe(Context &context, const std::vector<std::string> &args) {
    if (args.size() == 1 && args[0] == "--worker") return RunWorker();
#ifdef __GLIBC__
    // A server that runs for weeks with a thread per worker: glibc would give
    // each thread a heap of its own, and after every large block freed (a
    // scrape of /metrics) take blocks of that size from the heap instead of
    // the system, so that the heaps creep. Two heaps and a fixed limit for
    // blocks of their own keep the resident memory flat.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    const ParsedArgs parsed = ParseOptions(args, kServeOptions);
    ExpectPositional(parsed, 0, 0, "serve --config FILE [--listen ADDRESS:PORT] [--allow-control]");
    const auto configPath = parsed.value("--config");
    if (!configPath) throw UsageError(Text(TextId::ServeNeedsConfig));
    ServeConfig config;
    try {
        config = LoadServeConfig(*configPath);
    } catch (const ConfigError &error) {
        WriteErr("tolvex serve: " + Text(TextId::ServeBadConfig, {error.what()}) + "\n");
        return kExitUsage;
    }
    const auto listenOption = parsed.value("--listen");
    const Endpoint endpoint =
        ParseListen(listenOption ? *listenOption : config.listen.empty() ? kDefaultListen
                                                                         : config.listen);
    const bool control = parsed.has("--allow-control");
    const bool loopback = endpoint.address.rfind("127.", 0) == 0;
    if (control && !loopback && config.token.empty())
        throw UsageError(Text(TextId::ServeControlNeedsToken, {endpoint.address}));
    AccessRules rules;
    rules.control = control;
    rules.token = config.token.empty() && control ? NewToken() : config.token;
    rules.listenAddress = endpoint.address;
    rules.names = config.hosts;

    Bench bench(config.boards);
    EventHub hub;
    HttpServer *serverForWake = nullptr;
    std::mutex wakeMutex;
    WorkerPool pool(bench, hub, [&] {
        std::lock_guard<std::mutex> lock(wakeMutex);
        if (serverForWake) serverForWake->Wake();
    });
    Routes routes(rules, bench, hub, pool);
    HttpServer server([&routes](const HttpRequest &request, HttpServer::Respond respond) {
        routes.Handle(request, std::move(respond));
    });
    std::string error;
    if (!server.Listen(endpoint.binary, endpoint.port, &error)) {
        WriteErr("tolvex serve: " + error + "\n");
        return kExitFailure;
    }
    // The port is known only now (--listen ADDRESS:0 takes any free one).
    routes.SetPort(server.port());
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        serverForWake = &server;
    }
    CatchInterrupt();
    pool.Start();
    const std::string url = "http://" + endpoint.address + ":" + std::to_string(server.port()) + "/";
    WriteOut("tolvex serve: " + Text(TextId::ServeListening, {std::to_string(config.boards.size()), url}) + "\n");
    if (control && config.token.empty())
        WriteOut("tolvex serve: " + Text(TextId::ServeControlToken, {rules.token}) + "\n");
    else if (control)
        WriteOut("tolvex serve: " + Text(TextId::ServeControlTokenFromConfig) + "\n");
    FlushOut();
    (void)context;

    std::thread loop([&server] { server.Run(); });
    while (!Interrupted()) SleepUntil(MonotonicMs() + 200);
    server.Stop();
    loop.join();
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        serverForWake = nullptr;
    }
    pool.Stop();
    WriteOut("tolvex serve: " + Text(TextId::ServeStopped) + "\n");
    return kExitOk;
}

}  // namespace tolvextool
