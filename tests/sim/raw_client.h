// A plain blocking TCP client on loopback for the simulator's own tests, over
// the simulator's socket layer (so it builds for Windows too). Every wait is
// bounded.
#ifndef TOLVEX_SIM_TEST_RAW_CLIENT_H
#define TOLVEX_SIM_TEST_RAW_CLIENT_H

#include <chrono>
#include <cstdint>
#include <string>

#include "os.h"

namespace simtest {

namespace os = tolvexsim::os;

// Outcomes of Connect and BindWithoutReuse besides 0 (success).
inline constexpr int kRefused = 1;
inline constexpr int kAddressInUse = 2;
inline constexpr int kOtherError = 3;

inline int ErrorCode() {
    switch (os::LastError()) {
        case os::Error::Refused: return kRefused;
        case os::Error::AddressInUse: return kAddressInUse;
        default: return kOtherError;
    }
}

inline uint32_t Address(const char *dotted) {
    uint32_t address = 0;
    os::ParseAddress(dotted, &address);
    return address;
}

// A plain bind (no address reuse) to 127.0.0.1:port: 0 if it worked, else
// kAddressInUse or kOtherError.
inline int BindWithoutReuse(uint16_t port) {
    os::Socket s = os::OpenStream(true, false);
    int rc = os::Bind(s, Address("127.0.0.1"), port) ? 0 : ErrorCode();
    os::Close(s);
    return rc;
}

class RawClient {
public:
    RawClient() = default;
    ~RawClient() { Close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // 0 on success, otherwise kRefused or kOtherError.
    int Connect(uint16_t port, const char *address = "127.0.0.1") {
        Close();
        socket_ = os::OpenStream(true, false);
        if (!os::Connect(socket_, Address(address), port)) {
            int error = ErrorCode();
            Close();
            return error;
        }
        return 0;
    }
    bool Send(const std::string &bytes) {
        return os::Send(socket_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    }
    void ShutdownWrite() { os::ShutdownWrite(socket_); }
    void Close() { os::Close(socket_); }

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
            os::PollEntry entry{socket_, os::kReadable, 0};
            if (os::Poll(&entry, 1, static_cast<int>(limit.count())) == 0) {
                out.timeout = true;
                return out;
            }
            char buffer[512];
            long got = os::Receive(socket_, buffer, sizeof buffer);
            if (got <= 0) {
                out.eof = true;
                return out;
            }
            ++out.reads;
            out.bytes.append(buffer, static_cast<size_t>(got));
            if (terminator >= 0 && out.bytes.find(static_cast<char>(terminator)) != std::string::npos)
                return out;
        }
    }
    // One recv: whatever the first piece that arrives within `limit` holds.
    ReadOutcome ReadPiece(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        ReadOutcome out;
        os::PollEntry entry{socket_, os::kReadable, 0};
        if (os::Poll(&entry, 1, static_cast<int>(limit.count())) <= 0) {
            out.timeout = true;
            return out;
        }
        char buffer[512];
        long got = os::Receive(socket_, buffer, sizeof buffer);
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
    os::Socket socket_ = os::kNoSocket;
};

}  // namespace simtest

#endif
