// A plain blocking TCP client on loopback for the simulator's own tests.
// Every wait is bounded.
#ifndef TOLVEX_SIM_TEST_RAW_CLIENT_H
#define TOLVEX_SIM_TEST_RAW_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

namespace simtest {

class RawClient {
public:
    RawClient() = default;
    ~RawClient() { Close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // 0 on success, otherwise the errno of connect.
    int Connect(uint16_t port, const char *address = "127.0.0.1") {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, address, &addr.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            int error = errno;
            Close();
            return error;
        }
        return 0;
    }
    bool Send(const std::string &bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void ShutdownWrite() { shutdown(fd_, SHUT_WR); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    struct ReadOutcome {
        std::string bytes;
        bool eof = false;      // the peer closed (or reset) the connection
        bool timeout = false;  // `limit` passed without the end condition
        int reads = 0;         // number of recv calls that brought bytes
    };
    // Reads until `terminator` has arrived (when >= 0), until end of file, or
    // until `limit` passes without new bytes.
    ReadOutcome Read(int terminator = -1, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        ReadOutcome out;
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            int n = poll(&pfd, 1, static_cast<int>(limit.count()));
            if (n == 0) {
                out.timeout = true;
                return out;
            }
            if (n < 0 && errno == EINTR) continue;
            char buffer[512];
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                out.eof = true;
                return out;
            }
            ++out.reads;
            out.bytes.append(buffer, static_cast<size_t>(got));
            if (terminator >= 0 && out.bytes.find(static_cast<char>(terminator)) != std::string::npos) return out;
        }
    }
    // One recv: whatever the first piece that arrives within `limit` holds.
    ReadOutcome ReadPiece(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        ReadOutcome out;
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(limit.count())) <= 0) {
            out.timeout = true;
            return out;
        }
        char buffer[512];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            out.eof = true;
            return out;
        }
        out.reads = 1;
        out.bytes.assign(buffer, static_cast<size_t>(got));
        return out;
    }
    // Sends `bytes`, half-closes, and reads everything up to end of file.
    ReadOutcome Exchange(uint16_t port, const std::string &bytes,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        ReadOutcome out;
        if (Connect(port) != 0 || !Send(bytes)) {
            out.timeout = true;
            return out;
        }
        ShutdownWrite();
        out = Read(-1, limit);
        Close();
        return out;
    }

private:
    int fd_ = -1;
};

}  // namespace simtest

#endif
