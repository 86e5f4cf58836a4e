// The read-ahead under TcpReceive at its edges, over real loopback sockets: a
// test board of plain sockets queues exactly the bytes (and the close) a case
// needs in the library's socket before the library reads, so where one
// refill of the buffer ends is known. Then the block bodies that are taken
// past the 4-byte steps, against the simulator.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "board_exchange.h"
#include "board_simulator.h"
#include "link.h"
#include "platform/read_ahead.h"
#include "tolvex.h"

namespace {

using namespace std::chrono_literals;
using tolvex::platform::readahead::kReadAheadSize;

constexpr int kTimeoutMs = 300;

std::string Pattern(size_t length, size_t seed = 0) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

// A board of blocking sockets on 127.0.0.1, one connection at a time.
class TestBoard {
public:
    TestBoard() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof sa;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 && listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&sa), &length) == 0) {
            port_ = ntohs(sa.sin_port);
        }
    }
    ~TestBoard() {
        if (peer_ >= 0) close(peer_);
        if (listener_ >= 0) close(listener_);
    }
    TestBoard(const TestBoard &) = delete;
    TestBoard &operator=(const TestBoard &) = delete;

    int port() const { return port_; }
    bool Accept() {
        pollfd watch{listener_, POLLIN, 0};
        if (poll(&watch, 1, 2000) != 1) return false;
        peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }
    bool Send(const std::string &bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    void CloseSending() { shutdown(peer_, SHUT_WR); }
    // Reads until the library's side has gone; true when it closed in order
    // (FIN), false when a reset followed or replaced it.
    bool LibraryClosedInOrder() {
        char chunk[4096];
        for (;;) {
            pollfd watch{peer_, POLLIN, 0};
            if (poll(&watch, 1, 2000) != 1) return false;
            const ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
            if (n < 0) return false;
            if (n > 0) continue;
            // The end of the stream comes first; a reset right after it
            // shows as the socket's pending error.
            int error = 0;
            socklen_t length = sizeof error;
            return getsockopt(peer_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// Waits until the library's socket holds `bytes` unread bytes (and, with
// `closed`, the board's close), so that one refill takes all of them.
bool Queued(int bytes, bool closed) {
    const int fd = static_cast<int>(tolvex::LinkSocket);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        int queued = -1;
        pollfd watch{fd, POLLRDHUP, 0};
        const bool closeSeen = poll(&watch, 1, 0) == 1 && (watch.revents & POLLRDHUP);
        if (ioctl(fd, FIONREAD, &queued) == 0 && queued == bytes && (!closed || closeSeen)) return true;
        usleep(1000);
    }
    return false;
}

struct Drained {
    std::string bytes;
    std::vector<int> counts;  // of the successful reads, in order
    int code = 0;             // of the read that failed, or 0
};

// TcpReceive until `want` bytes have come (want < 0: until a read fails).
Drained Drain(int want) {
    Drained d;
    while (want < 0 || static_cast<int>(d.bytes.size()) < want) {
        unsigned char chunk[tolvex::kReceiveBufferSize];
        int count = -1;
        d.code = tolvex::TcpReceive(chunk, &count);
        if (d.code != 0) break;
        d.counts.push_back(count);
        d.bytes.append(reinterpret_cast<char *>(chunk), static_cast<size_t>(count));
        if (d.counts.size() > 100000) break;  // bounded whatever happens
    }
    return d;
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        En_Open();
        tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
        tolvex::SetIoTimeout(kTimeoutMs);
    }
    void TearDown() override {
        if (tolvex::LinkState == tolvex::kTcpConnected) tolvex::TcpRelease();
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
        En_Close();
    }
    // Connects the library to `board` and has the board send `bytes`
    // (then close, with `close`); returns once all of it is queued.
    void Serve(TestBoard &board, const std::string &bytes, bool close = false) {
        ASSERT_EQ(tolvex::TcpConnect("127.0.0.1", board.port()), 0);
        ASSERT_TRUE(board.Accept());
        ASSERT_TRUE(board.Send(bytes));
        if (close) board.CloseSending();
        ASSERT_TRUE(Queued(static_cast<int>(bytes.size()), close));
    }
};

void ExpectReadsOfAtMostFour(const Drained &d) {
    for (int count : d.counts) {
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 4);
    }
}

// Replies just short of, exactly at and just past the end of one refill:
// every byte comes, at most 4 per read, and then the next read waits for
// the board (here: a board that keeps the connection open and sends nothing).
TEST_F(ReadAhead, ReplyAroundTheBufferEdge) {
    for (int length : {kReadAheadSize - 1, kReadAheadSize, kReadAheadSize + 1, kReadAheadSize + 5}) {
        SCOPED_TRACE("reply of " + std::to_string(length) + " bytes");
        TestBoard board;
        const std::string reply = Pattern(static_cast<size_t>(length));
        ASSERT_NO_FATAL_FAILURE(Serve(board, reply));
        Drained d = Drain(length);
        EXPECT_EQ(d.code, 0);
        EXPECT_TRUE(d.bytes == reply);
        ExpectReadsOfAtMostFour(d);
        // The last read of a refill hands out what is left of it.
        if (length == kReadAheadSize + 1) {
            EXPECT_EQ(d.counts.back(), 1);
        }
        const auto start = std::chrono::steady_clock::now();
        Drained rest = Drain(-1);
        EXPECT_EQ(rest.code, ERR_TIMEOUT_ONREAD);
        EXPECT_TRUE(rest.bytes.empty());
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs - 10));
    }
}

// The board closes with its last bytes: they all come, then one read of 0,
// then the close event alone (-304), however the close lines up with a refill.
TEST_F(ReadAhead, CloseThatComesWithTheLastBufferedBytes) {
    for (int length : {0, 3, 4, kReadAheadSize, kReadAheadSize + 2}) {
        SCOPED_TRACE("reply of " + std::to_string(length) + " bytes");
        TestBoard board;
        const std::string reply = Pattern(static_cast<size_t>(length), 3);
        ASSERT_NO_FATAL_FAILURE(Serve(board, reply, true));
        Drained d = Drain(-1);
        EXPECT_TRUE(d.bytes == reply);
        ASSERT_FALSE(d.counts.empty());
        EXPECT_EQ(d.counts.back(), 0);
        d.counts.pop_back();
        ExpectReadsOfAtMostFour(d);
        EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
}

// Bytes already taken are handed out without a wait even though the board
// has stalled; only the read after them waits, for the whole limit. Bytes the
// board sends later come after the buffered ones.
TEST_F(ReadAhead, StallWithBytesBuffered) {
    TestBoard board;
    ASSERT_NO_FATAL_FAILURE(Serve(board, "012345"));
    Drained first = Drain(4);
    EXPECT_EQ(first.bytes, "0123");
    ASSERT_TRUE(board.Send("XYZ"));
    ASSERT_TRUE(Queued(3, false));
    Drained next = Drain(5);
    EXPECT_EQ(next.bytes, "45XYZ");
    EXPECT_EQ(next.counts, (std::vector<int>{2, 3}));

    ASSERT_TRUE(board.Send("abcdef"));
    ASSERT_TRUE(Queued(6, false));
    EXPECT_EQ(Drain(4).bytes, "abcd");
    // The board now stalls: the two buffered bytes come at once, a wait
    // would have run out (the kernel holds nothing).
    Drained buffered = Drain(2);
    EXPECT_EQ(buffered.code, 0);
    EXPECT_EQ(buffered.bytes, "ef");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Drain(-1).code, ERR_TIMEOUT_ONREAD);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs - 10));
    EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);
}

TEST_F(ReadAhead, ReceiveAvailableTakesTheBufferFirst) {
    TestBoard board;
    ASSERT_NO_FATAL_FAILURE(Serve(board, "0123456789"));
    EXPECT_EQ(Drain(4).bytes, "0123");
    ASSERT_TRUE(board.Send("abcde"));
    ASSERT_TRUE(Queued(5, false));
    unsigned char area[100];
    int count = -1;
    ASSERT_EQ(tolvex::TcpReceiveAvailable(area, 3, &count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(area), static_cast<size_t>(count)), "456");
    ASSERT_EQ(tolvex::TcpReceiveAvailable(area, sizeof area, &count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(area), static_cast<size_t>(count)), "789");
    ASSERT_EQ(tolvex::TcpReceiveAvailable(area, sizeof area, &count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(area), static_cast<size_t>(count)), "abcde");
    EXPECT_EQ(tolvex::TcpRelease(), 0);
}

// A release empties the buffer: the next connection reads only its own
// bytes. What the buffer took is no longer unread in the kernel, so the
// release ends in an orderly close; bytes beyond one refill still make it a
// reset, as before.
TEST_F(ReadAhead, ReleaseLeavesNothingForTheNextConnection) {
    struct Case {
        int sent;
        bool inOrder;  // as the board sees the release
    };
    for (const Case c : {Case{20, true}, Case{kReadAheadSize, true}, Case{kReadAheadSize + 100, false}}) {
        SCOPED_TRACE("board sent " + std::to_string(c.sent) + " bytes");
        {
            TestBoard board;
            ASSERT_NO_FATAL_FAILURE(Serve(board, Pattern(static_cast<size_t>(c.sent))));
            EXPECT_EQ(Drain(4).bytes, Pattern(4));
            EXPECT_EQ(tolvex::TcpRelease(), 0);
            EXPECT_EQ(board.LibraryClosedInOrder(), c.inOrder);
        }
        TestBoard next;
        ASSERT_NO_FATAL_FAILURE(Serve(next, "XY"));
        Drained d = Drain(2);
        EXPECT_EQ(d.bytes, "XY");
        EXPECT_EQ(tolvex::TcpRelease(), 0);
    }
}

// The board exchange's reply area gets at most 4 bytes per read whatever the
// buffer holds: a reply running past its expected length fills at most the
// expected length plus 3, and nothing after the last read is written.
TEST_F(ReadAhead, BoardReplyOverrunningItsExpectedLength) {
    struct Case {
        std::string reply;
        int expected;
        int result;
        std::string area;  // what the reply area holds afterwards
    };
    const std::string noCr(100, 'A');
    for (const Case &c : {Case{"ABCDEFGH", 7, ERR_READOVERLENGTH, "ABCDEFGH"},
                          Case{"ABCDEFG"
                               "EXTRA\r\n",
                               7, ERR_READOVERLENGTH, "ABCDEFGE"},
                          Case{noCr, 7, ERR_READOVERLENGTH, noCr.substr(0, 8)},
                          Case{"ABCDE\rXYZ", 5, 0, "ABCDE\rXY"},
                          Case{"ABCDEFG", 7, 0, "ABCDEFG"}}) {
        SCOPED_TRACE(c.reply);
        TestBoard board;
        ASSERT_NO_FATAL_FAILURE(Serve(board, c.reply));
        unsigned char area[64] = {};
        EXPECT_EQ(tolvex::ReceiveUntilCr(area, c.expected), c.result);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(area), c.area.size()), c.area);
        for (size_t i = c.area.size(); i < sizeof area; ++i) ASSERT_EQ(area[i], 0) << "byte " << i;
        EXPECT_EQ(tolvex::TcpRelease(), 0);
    }
}

// Blocks against the simulator: bodies around one refill and far beyond it,
// cut by the caller's size or not, holding LF bytes that must not end them.
class LargeBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        En_Open();
        tolvex::LinkState = tolvex::kReady;
        tolvex::SetIoTimeout(kTimeoutMs);
        ASSERT_EQ(En_Set_PortNo(sim_.port()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        En_Close();
        sim_.Stop();
    }
    static std::string Block(const std::string &body) {
        const std::string length = std::to_string(body.size());
        return "#" + std::to_string(length.size()) + length + body;
    }
    int Ask(int size, std::string *reply) {
        reply->assign(static_cast<size_t>(size > 0 ? size : 0) + 16, '~');
        int replyLen = size;
        const int rc = En_SendRecvBytes("127.0.0.1", ":DATA?\n", 7, reinterpret_cast<unsigned char *>(&(*reply)[0]),
                                        &replyLen, '\n');
        reply->resize(rc == 0 ? static_cast<size_t>(replyLen) : reply->size());
        return rc;
    }
    tolvexsim::BoardSimulator sim_;
};

TEST_F(LargeBlocks, BodyIsStoredWholeOrUpToTheCallersSize) {
    for (int bodyLength : {kReadAheadSize - 8, kReadAheadSize, kReadAheadSize + 1, 1 << 20}) {
        const std::string body = Pattern(static_cast<size_t>(bodyLength), 10);  // holds LF bytes
        const std::string block = Block(body);
        sim_.SetBlockBody(body);
        const int whole = static_cast<int>(block.size());
        for (int size : {whole + 10, whole, whole - 1, kReadAheadSize}) {
            SCOPED_TRACE("body " + std::to_string(bodyLength) + ", size " + std::to_string(size));
            std::string reply;
            ASSERT_EQ(Ask(size, &reply), 0);
            EXPECT_EQ(reply.size(), static_cast<size_t>(std::min(whole, size)));
            EXPECT_TRUE(reply == block.substr(0, reply.size()));
        }
    }
}

TEST_F(LargeBlocks, BoardClosingOrStallingInsideTheBody) {
    const std::string body = Pattern(200000, 5);
    const std::string block = Block(body);
    sim_.SetBlockBody(body);
    std::string reply;

    ASSERT_TRUE(sim_.SetFault(tolvexsim::FaultKind::CloseAfter, 150000));
    ASSERT_EQ(Ask(300000, &reply), 0);
    EXPECT_EQ(reply.size(), 150000u);
    EXPECT_TRUE(reply == block.substr(0, 150000));

    ASSERT_TRUE(sim_.SetFault(tolvexsim::FaultKind::StallAfter, 150000));
    int size = 300000;
    std::string area(static_cast<size_t>(size), '~');
    EXPECT_EQ(En_SendRecvBytes("127.0.0.1", ":DATA?\n", 7, reinterpret_cast<unsigned char *>(&area[0]), &size, '\n'),
              ERR_TIMEOUT_ONREAD);
    EXPECT_EQ(size, 300000);  // not written
    EXPECT_TRUE(area.substr(0, 150000) == block.substr(0, 150000));
    EXPECT_EQ(area[150000], '~');
}

}  // namespace
