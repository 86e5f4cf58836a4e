// What the server answers: the page, the events, the JSON API and the
// metrics, behind the checks every request passes (its Host, and for a
// write: control on, the request's origin, the token).
#ifndef TOLVEX_TOOL_SERVE_ROUTES_H
#define TOLVEX_TOOL_SERVE_ROUTES_H

#include <string>
#include <vector>

#include "bench.h"
#include "events.h"
#include "http_server.h"
#include "worker_pool.h"

namespace tolvexserve {

inline constexpr const char *kTokenHeader = "x-tolvex-token";

struct AccessRules {
    bool control = false;
    std::string token;          // the token a write must carry
    std::string listenAddress;  // dotted; 0.0.0.0 for every address
    unsigned port = 0;
    std::vector<std::string> names;  // further names of the server (config "hosts")
};

// True when `host` (a request's Host header) names this server.
bool HostIsOurs(const AccessRules &rules, const HttpRequest &request, const std::string &host);

class Routes {
public:
    Routes(AccessRules rules, Bench &bench, EventHub &hub, WorkerPool &pool)
        : rules_(std::move(rules)), bench_(bench), hub_(hub), pool_(pool) {}
    // The port the server listens on, once it is known (before any request).
    void SetPort(unsigned port) { rules_.port = port; }
    void Handle(const HttpRequest &request, HttpServer::Respond respond);

private:
    HttpResponse Refusal(const HttpRequest &request) const;
    void Write(const HttpRequest &request, size_t board, const std::string &kind, HttpServer::Respond respond);

    AccessRules rules_;
    Bench &bench_;
    EventHub &hub_;
    WorkerPool &pool_;
};

}  // namespace tolvexserve

#endif
