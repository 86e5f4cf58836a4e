// A small TCP server for the simulator's services: one listening socket on a
// given IPv4 address and port, one accept thread, connections served one
// after another or each on its own thread. Every byte read through a
// Connection is recorded per connection, so tests can assert exactly what
// crossed the wire. Stop() wakes every wait, joins every thread and closes
// every socket.
#ifndef TOLVEX_SIM_TCP_SERVER_H
#define TOLVEX_SIM_TCP_SERVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os.h"

namespace tolvexsim {

class Log;

struct Endpoint {
    std::string address = "127.0.0.1";  // dotted IPv4 only, never a host name
    uint16_t port = 0;                  // 0: ephemeral, read the real one back with port()
};

// One accepted connection, handed to the service's handler. All waits also
// end when the server stops.
class Connection {
public:
    enum class ReadResult { Data,
                            Closed,
                            Timeout,
                            Stopped };

    // Waits up to `timeout` (negative: no limit) for bytes and appends what
    // one read brings to *out. Closed covers an orderly close and a reset;
    // Timeout only comes with a limit.
    ReadResult Read(std::string *out, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
    // Sends all bytes; false when the peer is gone or the server stops.
    bool Write(std::string_view bytes);
    // Sends FIN: the peer reads end of file; reading goes on.
    void ShutdownWrite();
    // Sleeps, or returns false early when the server stops.
    bool Pause(std::chrono::milliseconds duration);

    int id() const { return id_; }  // 1 for the first connection of the server
    const std::string &peer() const { return peer_; }
    bool stopping() const;

private:
    friend class TcpServer;
    Connection(class TcpServer *server, os::Socket socket, int id, std::string peer)
        : server_(server), socket_(socket), id_(id), peer_(std::move(peer)) {}
    TcpServer *server_;
    os::Socket socket_;
    int id_;
    std::string peer_;
};

class TcpServer {
public:
    using Handler = std::function<void(Connection &)>;

    struct Options {
        Endpoint endpoint;
        bool concurrent = true;    // each connection on its own thread
        std::string name = "tcp";  // for the log
        Log *log = nullptr;        // optional
        // Keep the bytes of every connection for Received()/Records(). A long
        // running program turns it off and keeps only the counts.
        bool record = true;
    };

    // What one connection brought: every byte read, in order, and every
    // byte sent on it.
    struct Record {
        std::string received;
        std::string sent;
        bool closed = false;
    };

    TcpServer(Options options, Handler handler);
    ~TcpServer();
    TcpServer(const TcpServer &) = delete;
    TcpServer &operator=(const TcpServer &) = delete;

    // Binds and listens (SO_REUSEADDR) and starts the accept thread. False with
    // a message on failure (bad address, port in use).
    bool Start(std::string *error = nullptr);
    void Stop();
    bool running() const { return running_; }
    uint16_t port() const { return port_; }  // the real port once started
    const std::string &address() const { return options_.endpoint.address; }

    // Closes the listening socket so that connects are refused (the port stays
    // reserved by a bound socket that does not listen), or listens again.
    bool SetListening(bool listening, std::string *error = nullptr);

    std::vector<std::string> Received() const;  // one entry per connection, raw bytes
    std::vector<std::string> Sent() const;      // the same for the bytes sent
    std::vector<Record> Records() const;
    int ConnectionCount() const;        // accepted so far
    int ClosedConnectionCount() const;  // ended so far (handler done, socket closed)
    // True once at least `count` connections have ended, false after `limit`.
    bool WaitForClosedConnections(int count, std::chrono::milliseconds limit) const;
    bool WaitForConnections(int count, std::chrono::milliseconds limit) const;
    // True once no connection waits to be accepted and every accepted one has
    // ended (its bytes read and logged); false after `limit`.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

private:
    friend class Connection;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void Serve(os::Socket socket, int id, std::string peer);
    void AppendReceived(int id, std::string_view bytes);
    void AppendSent(int id, std::string_view bytes);
    // The bytes of one direction of every connection.
    std::vector<std::string> RecordedBytes(std::string Record::*direction) const;
    void LogLine(const std::string &line);
    bool OpenListener(std::string *error);
    std::string ApplyListening(bool listening);
    void ReapWorkers(bool all);

    Options options_;
    Handler handler_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<uint16_t> port_{0};

    std::mutex listenMutex_;
    os::Socket listener_ = os::kNoSocket;
    os::Socket reserve_ = os::kNoSocket;  // bound, not listening, while connects are refused
    bool listenerBusy_ = false;           // the accept thread polls or accepts on listener_
    int listenWaiters_ = 0;               // SetListening calls waiting for the accept thread to step aside
    std::condition_variable listenChanged_;
    os::Waker stopWaker_;   // woken once by Stop(), never drained: wakes every poll
    os::Waker nudgeWaker_;  // takes the accept thread out of its poll for a listener change
    std::thread acceptThread_;
    std::list<Worker> workers_;  // accept thread only (and Stop after it ended)

    mutable std::mutex recordMutex_;
    mutable std::condition_variable recordChanged_;
    std::vector<Record> records_;  // index: connection id - 1 (when recording)
    int accepted_ = 0;
    int closed_ = 0;
};

}  // namespace tolvexsim

#endif
