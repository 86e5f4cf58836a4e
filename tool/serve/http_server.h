// A small HTTP/1.1 server on one thread: non-blocking sockets and one wait
// (the simulator's socket layer, sim/os.h), so that a slow or silent client
// costs a buffer, never a thread. Requests are handed to one handler; its
// answer may come later from any thread (a write waits for its worker).
#ifndef TOLVEX_TOOL_SERVE_HTTP_SERVER_H
#define TOLVEX_TOOL_SERVE_HTTP_SERVER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_message.h"
#include "sim/os.h"

namespace tolvexserve {

struct HttpLimits {
    int maxConnections = 128;
    int maxStreams = 32;                   // open event streams
    size_t maxStreamBacklog = 256 * 1024;  // unsent bytes of a stream: more and it is dropped
    int requestTimeoutMs = 10000;          // for a request head and body to arrive
    int idleTimeoutMs = 30000;             // a kept-alive connection without a request
    int sendStallMs = 10000;               // pending bytes and none sent for this long
};

class HttpServer {
public:
    // Gives the response of one request; callable once, from any thread.
    using Respond = std::function<void(HttpResponse)>;
    using Handler = std::function<void(const HttpRequest &, Respond)>;

    HttpServer(Handler handler, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; false with *error. Port 0: any free port (see port()).
    bool Listen(std::uint32_t address, std::uint16_t port, std::string *error);
    std::uint16_t port() const { return port_; }
    // Serves until Stop() (from any thread).
    void Run();
    void Stop();
    // New data for the event streams: they are asked for it at once.
    void Wake();

private:
    struct Connection;
    void Accept();
    void ReadFrom(Connection &c);
    void Process(Connection &c);
    void StartResponse(Connection &c, HttpResponse response);
    void WriteTo(Connection &c);
    void PullStream(Connection &c);
    void TakeCompletions();
    void CloseConnection(std::uint64_t id);

    Handler handler_;
    HttpLimits limits_;
    tolvexsim::os::Socket listener_ = tolvexsim::os::kNoSocket;
    std::uint16_t port_ = 0;
    tolvexsim::os::Waker waker_;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextId_ = 1;
    int streams_ = 0;

    struct Completion {
        std::uint64_t id;
        HttpResponse response;
    };
    std::mutex mutex_;  // guards what other threads hand in
    std::vector<Completion> completions_;
    bool stopping_ = false;
    // Shared with every Respond handed out, so that a late answer after the
    // server has gone finds nothing to write to.
    struct Gate;
    std::shared_ptr<Gate> gate_;
    void Complete(std::uint64_t id, HttpResponse response);
};

}  // namespace tolvexserve

#endif
