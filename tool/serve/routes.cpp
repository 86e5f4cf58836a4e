#include "routes.h"

#include <algorithm>
#include <chrono>

#include "page_assets.h"

namespace tolvexserve {
namespace {

using nlohmann::json;

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Compares all of both texts whatever they hold, so that the time taken
// tells nothing of where a guessed token goes wrong.
bool SameSecret(const std::string &given, const std::string &expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i % (expected.empty() ? 1 : expected.size())]);
    return difference == 0 && !expected.empty();
}

HttpResponse JsonResponse(const json &value, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.body = value.dump() + "\n";
    return response;
}

long long NowWallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsLoopback(const std::string &dotted) { return dotted.rfind("127.", 0) == 0; }

// An integer member of a write's body within low..high.
bool Member(const json &body, const char *name, int low, int high, int *value, std::string *error) {
    if (!body.contains(name)) {
        *error = std::string("the body needs \"") + name + "\"";
        return false;
    }
    const json &v = body[name];
    if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high) {
        *error = std::string("\"") + name + "\" must be a whole number " + std::to_string(low) + " to " +
                 std::to_string(high);
        return false;
    }
    *value = v.get<int>();
    return true;
}

}  // namespace

bool HostIsOurs(const AccessRules &rules, const HttpRequest &request, const std::string &host) {
    const std::string given = Lower(host);
    const std::string port = std::to_string(rules.port);
    std::vector<std::string> addresses;
    if (rules.listenAddress == "0.0.0.0") {
        addresses.push_back(request.localAddress);  // the address the client reached
        if (IsLoopback(request.localAddress)) addresses.push_back("localhost");
    } else {
        addresses.push_back(rules.listenAddress);
        if (IsLoopback(rules.listenAddress)) addresses.push_back("localhost");
    }
    for (const std::string &name : rules.names) addresses.push_back(Lower(name));
    for (const std::string &a : addresses) {
        if (a.empty()) continue;
        if (given == a + ":" + port) return true;
        if (rules.port == 80 && given == a) return true;
    }
    return false;
}

HttpResponse Routes::Refusal(const HttpRequest &request) const {
    const std::string *host = request.Header("host");
    if (!host || !HostIsOurs(rules_, request, *host))
        return JsonError(403, "the Host header does not name this server");
    return {};
}

void Routes::Handle(const HttpRequest &request, HttpServer::Respond respond) {
    HttpResponse refused = Refusal(request);
    if (refused.status != 200) return respond(std::move(refused));
    const std::string &path = request.path;
    const bool get = request.method == "GET";

    if (const PageAsset *asset = FindPageAsset(path)) {
        if (!get) return respond(JsonError(405, "only GET"));
        HttpResponse response;
        response.contentType = asset->contentType;
        response.body.assign(reinterpret_cast<const char *>(asset->data), asset->size);
        response.headers = {{"Content-Security-Policy",
                             "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                             "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; form-action 'none'"},
                            {"X-Frame-Options", "DENY"},
                            {"Referrer-Policy", "no-referrer"}};
        return respond(std::move(response));
    }
    if (path == "/events") {
        if (!get) return respond(JsonError(405, "only GET"));
        HttpResponse response;
        response.contentType = "text/event-stream; charset=utf-8";
        response.stream = hub_.Open([this] {
            return json{{"control", rules_.control}, {"boards", bench_.AllJson(true)}}.dump();
        });
        return respond(std::move(response));
    }
    if (path == "/metrics") {
        if (!get) return respond(JsonError(405, "only GET"));
        HttpResponse response;
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        response.body = bench_.Metrics();
        return respond(std::move(response));
    }
    if (path == "/api/boards") {
        if (!get) return respond(JsonError(405, "only GET"));
        return respond(JsonResponse({{"control", rules_.control}, {"boards", bench_.AllJson(false)}}));
    }
    const std::string prefix = "/api/boards/";
    if (path.rfind(prefix, 0) == 0) {
        const std::string rest = path.substr(prefix.size());
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        const std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (slash == std::string::npos) {
            if (!get) return respond(JsonError(405, "only GET"));
            const int board = bench_.Find(name);
            if (board < 0) return respond(JsonError(404, "no board named \"" + name + "\""));
            return respond(JsonResponse(bench_.BoardJson(static_cast<size_t>(board), false)));
        }
        if (action == "do" || action == "port" || action == "da") {
            if (request.method != "POST") return respond(JsonError(405, "writes are POST requests"));
            // Nothing of a refused write reaches the worker.
            if (!rules_.control) return respond(JsonError(403, "control is off (start with --allow-control)"));
            if (const std::string *origin = request.Header("origin")) {
                if (Lower(*origin) != "http://" + Lower(*request.Header("host")))
                    return respond(JsonError(403, "a write from a page of another origin"));
            }
            if (const std::string *site = request.Header("sec-fetch-site")) {
                if (*site != "same-origin" && *site != "none")
                    return respond(JsonError(403, "a write from a page of another site"));
            }
            const std::string *token = request.Header(kTokenHeader);
            if (!token || !SameSecret(*token, rules_.token))
                return respond(JsonError(403, "a write needs the server's token in the X-Tolvex-Token header"));
            const int board = bench_.Find(name);
            if (board < 0) return respond(JsonError(404, "no board named \"" + name + "\""));
            return Write(request, static_cast<size_t>(board), action, std::move(respond));
        }
        return respond(JsonError(404, "no such resource"));
    }
    return respond(JsonError(404, "no such resource"));
}

void Routes::Write(const HttpRequest &request, size_t board, const std::string &kind, HttpServer::Respond respond) {
    const std::string *type = request.Header("content-type");
    if (!type || Lower(*type).rfind("application/json", 0) != 0)
        return respond(JsonError(415, "the body must be application/json"));
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return respond(JsonError(400, "the body is not a JSON object"));
    const OutputSet &outputs = bench_.Config(board).outputs;
    WriteRequest write;
    std::string error;
    if (kind == "do") {
        write.kind = WriteKind::DigitalOutput;
        if (!Member(body, "value", 0, 1, &write.value, &error)) return respond(JsonError(400, error));
        if (!outputs.digitalOutput) return respond(JsonError(403, "the digital output is not an output of this board"));
    } else if (kind == "port") {
        write.kind = WriteKind::Port;
        if (!Member(body, "port", 0, 1, &write.target, &error) || !Member(body, "value", 0, 255, &write.value, &error))
            return respond(JsonError(400, error));
        if (std::find(outputs.ports.begin(), outputs.ports.end(), write.target) == outputs.ports.end())
            return respond(JsonError(403, "port " + std::to_string(write.target) + " is not an output of this board"));
    } else {
        write.kind = WriteKind::Da;
        if (!Member(body, "channel", 1, 4, &write.target, &error) ||
            !Member(body, "value", -2048, 4095, &write.value, &error))
            return respond(JsonError(400, error));
        if (std::find(outputs.daChannels.begin(), outputs.daChannels.end(), write.target) == outputs.daChannels.end())
            return respond(
                JsonError(403, "DA channel " + std::to_string(write.target) + " is not an output of this board"));
    }
    pool_.Write(board, write, [respond](WorkerPool::WriteOutcome outcome) {
        if (!outcome.called) {
            const bool late = outcome.failure.find("in time") != std::string::npos;
            return respond(JsonError(late ? 504 : 503, outcome.failure));
        }
        json result = CodeJson(outcome.call.code);
        result["ok"] = outcome.call.code >= 0;
        result["export"] = outcome.call.exportName;
        result["seconds"] = outcome.call.seconds;
        result["t"] = NowWallMs();
        respond(JsonResponse(result, outcome.call.code >= 0 ? 200 : 502));
    });
}

}  // namespace tolvexserve
