// The Winsock backend under the TCP primitives, with the board played by
// plain Winsock sockets of the test on 127.0.0.1: the event rules the
// protocol code relies on, datagram sizes, and how the neighbour tool starts.
#include <winsock2.h>
#include <windows.h>
#undef CreateEvent  // the platform layer has its own

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link.h"
#include "platform/platform.h"
#include "platform/read_ahead.h"
#include "tolvex.h"

namespace {

namespace platform = tolvex::platform;

class WinsockEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};
const auto *const winsock = ::testing::AddGlobalTestEnvironment(new WinsockEnvironment);

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A blocking TCP listener on 127.0.0.1 that plays the board.
class Board {
public:
    Board() {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = Loopback();
        bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        listen(listener_, 4);
        int length = sizeof sa;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&sa), &length);
        port_ = ntohs(sa.sin_port);
    }
    ~Board() {
        if (peer_ != INVALID_SOCKET) closesocket(peer_);
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
    }
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    int port() const { return port_; }
    void CloseListener() {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }
    bool Accept() {
        peer_ = accept(listener_, nullptr, nullptr);
        return peer_ != INVALID_SOCKET;
    }
    void SendBytes(const std::string &bytes) {
        ASSERT_EQ(send(peer_, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
    }
    void CloseGracefully() {
        shutdown(peer_, SD_SEND);
        closesocket(peer_);
        peer_ = INVALID_SOCKET;
    }
    // Reads (slowly, in small pieces) until the peer closes.
    void ReadAll() {
        char chunk[16384];
        for (;;) {
            int n = recv(peer_, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            received_ += static_cast<size_t>(n);
            if (received_ % (1024 * 1024) < sizeof chunk) Sleep(20);
        }
    }
    size_t received() const { return received_; }
    void Reset() {
        linger hard{1, 0};
        setsockopt(peer_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&hard), sizeof hard);
        closesocket(peer_);
        peer_ = INVALID_SOCKET;
    }

private:
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET peer_ = INVALID_SOCKET;
    int port_ = 0;
    size_t received_ = 0;
};

int RefusingPort() {
    Board board;
    return board.port();
}

// Lets loopback deliver what the peer sent (data and FIN) before the library
// looks, so that Winsock reports it all in one fetch: the case under test.
void LetLoopbackDeliver() { Sleep(200); }

DWORD HandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        En_Close();
        En_Open();  // the adapter list does not matter here; the primitives need Ready
        tolvex::LinkState = tolvex::kReady;
        tolvex::SetIoTimeout(400);
        handlesBefore_ = HandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, platform::kNoSocket);
        EXPECT_EQ(tolvex::LinkEvent, platform::kNoEvent);
        // Wine's GetProcessHandleCount reports 0; there each socket and event
        // the library used is checked to be gone instead.
        EXPECT_EQ(HandleCount(), handlesBefore_);
        for (platform::Socket s : sockets_) {
            int type = 0, length = sizeof type;
            EXPECT_EQ(getsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &length),
                      SOCKET_ERROR)
                << "socket left open";
            EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
        }
        for (platform::Event e : events_) {
            EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(e), 0), WAIT_FAILED) << "event left open";
        }
        En_Close();
    }

    // TcpConnect to 127.0.0.1, remembering the socket and event it opened.
    int Connect(int port) {
        const int rc = tolvex::TcpConnect("127.0.0.1", port);
        if (rc == 0) Remember();
        return rc;
    }
    void Remember() {
        sockets_.push_back(tolvex::LinkSocket);
        events_.push_back(tolvex::LinkEvent);
    }
    // The steps of TcpConnect up to the connect, without waiting for its
    // event, so that the board can act before the library fetches it.
    void StartConnectUnfetched(const Board &board) {
        tolvex::LinkSocket = platform::OpenStreamSocket();
        tolvex::LinkEvent = platform::CreateEvent();
        Remember();
        ASSERT_TRUE(platform::BindEvents(tolvex::LinkSocket, tolvex::LinkEvent,
                                         platform::kEventRead | platform::kEventConnect | platform::kEventClose));
        ASSERT_EQ(platform::StartConnect(tolvex::LinkSocket, Loopback(), static_cast<std::uint16_t>(board.port())),
                  platform::ConnectOutcome::Started);
    }

    // Reads with TcpReceive until it fails; returns the bytes, the count of
    // reads that gave 0 bytes, and the failing code.
    struct Drained {
        std::string bytes;
        int emptyReads = 0;
        int code = 0;
    };
    static Drained Drain() {
        Drained d;
        for (int i = 0; i < 64; ++i) {
            unsigned char chunk[4];
            int count = -1;
            d.code = tolvex::TcpReceive(chunk, &count);
            if (d.code != 0) break;
            EXPECT_GE(count, 0);
            EXPECT_LE(count, 4);
            if (count == 0) ++d.emptyReads;
            d.bytes.append(reinterpret_cast<char *>(chunk), count);
        }
        return d;
    }

    DWORD handlesBefore_ = 0;
    std::vector<platform::Socket> sockets_;
    std::vector<platform::Event> events_;
};

// However Winsock groups the last data and the close, every byte is read, one
// read gives 0 bytes, and the next wait reports the close alone (-304), never
// a time-out (-301).
TEST_F(Primitives, BoardClosingAfterItsReplyEndsWithOneEmptyReadThenTheClose) {
    for (const std::string &reply : {std::string(), std::string("ABC"), std::string("ABCD"),
                                     std::string("0123456789\r\n")}) {
        SCOPED_TRACE("reply of " + std::to_string(reply.size()) + " bytes");
        Board board;
        ASSERT_EQ(Connect(board.port()), 0);
        ASSERT_TRUE(board.Accept());
        board.SendBytes(reply);
        board.CloseGracefully();
        LetLoopbackDeliver();
        Drained d = Drain();
        EXPECT_EQ(d.bytes, reply);
        EXPECT_EQ(d.emptyReads, 1);
        EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
}

TEST_F(Primitives, BoardClosingWhileTheLibraryWaits) {
    Board board;
    ASSERT_EQ(Connect(board.port()), 0);
    ASSERT_TRUE(board.Accept());
    board.SendBytes("ABCD");
    unsigned char chunk[4];
    int count = -1;
    ASSERT_EQ(tolvex::TcpReceive(chunk, &count), 0);
    EXPECT_EQ(count, 4);
    board.CloseGracefully();
    Drained d = Drain();
    EXPECT_EQ(d.bytes, "");
    EXPECT_EQ(d.emptyReads, 1);
    EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
}

// The board closes before the connect event has been fetched: the close
// arrives together with the connect and must not be lost either.
TEST_F(Primitives, BoardClosingRightAfterAccepting) {
    Board board;
    ASSERT_NO_FATAL_FAILURE(StartConnectUnfetched(board));
    ASSERT_TRUE(board.Accept());
    board.CloseGracefully();
    LetLoopbackDeliver();
    ASSERT_EQ(platform::WaitForEvent(tolvex::LinkEvent, 400), platform::WaitOutcome::Signalled);
    unsigned events = 0;
    ASSERT_TRUE(platform::FetchEvents(tolvex::LinkSocket, tolvex::LinkEvent, &events));
    EXPECT_TRUE(events & platform::kEventConnect);
    tolvex::LinkState = tolvex::kTcpConnected;
    Drained d = Drain();
    EXPECT_EQ(d.emptyReads, 1);
    EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
}

// Windows reports a reset as FD_CLOSE with WSAECONNRESET, and the backend
// then reports the close alone, as the POSIX backend does. Wine reports a
// reset like an orderly close (no error, recv gives 0): one empty read first.
// The board greets before the library has fetched the connect event: Winsock
// reports connect and read together, and records no further read until a
// recv. The greeting must still be read.
TEST_F(Primitives, GreetingThatComesWithTheConnectIsRead) {
    Board board;
    ASSERT_NO_FATAL_FAILURE(StartConnectUnfetched(board));
    ASSERT_TRUE(board.Accept());
    board.SendBytes("*\r\n");
    LetLoopbackDeliver();
    ASSERT_EQ(platform::WaitForEvent(tolvex::LinkEvent, 400), platform::WaitOutcome::Signalled);
    unsigned events = 0;
    ASSERT_TRUE(platform::FetchEvents(tolvex::LinkSocket, tolvex::LinkEvent, &events));
    EXPECT_EQ(events, platform::kEventConnect);  // alone, as on POSIX
    tolvex::LinkState = tolvex::kTcpConnected;
    unsigned char chunk[4];
    int count = -1;
    ASSERT_EQ(tolvex::TcpReceive(chunk, &count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(chunk), count), "*\r\n");
    EXPECT_EQ(tolvex::TcpRelease(), 0);
}

TEST_F(Primitives, BoardResettingTheConnectionReportsTheClose) {
    Board board;
    ASSERT_EQ(Connect(board.port()), 0);
    ASSERT_TRUE(board.Accept());
    board.Reset();
    LetLoopbackDeliver();
    Drained d = Drain();
    EXPECT_EQ(d.emptyReads, RunningUnderWine() ? 1 : 0);
    EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
}

// A send delivers every byte or fails. A board that reads slowly gets the
// whole command; one that never reads makes the send fail once a wait for
// room runs out.
TEST_F(Primitives, LargeSendDeliversEveryByteOrFails) {
    const std::string command(8 * 1024 * 1024, 'x');
    {
        Board board;
        ASSERT_EQ(Connect(board.port()), 0);
        ASSERT_TRUE(board.Accept());
        std::thread reader([&board] { board.ReadAll(); });
        EXPECT_EQ(tolvex::TcpSend(command.data(), static_cast<int>(command.size())), 0);
        EXPECT_EQ(tolvex::TcpRelease(), 0);
        reader.join();
        EXPECT_EQ(board.received(), command.size());
    }
    {
        Board board;
        ASSERT_EQ(Connect(board.port()), 0);
        ASSERT_TRUE(board.Accept());
        EXPECT_EQ(tolvex::TcpSend(command.data(), static_cast<int>(command.size())), ERR_SENDERR);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
}

TEST_F(Primitives, SilentBoardTimesOutTheFirstRead) {
    Board board;
    ASSERT_EQ(Connect(board.port()), 0);
    ASSERT_TRUE(board.Accept());
    const ULONGLONG start = GetTickCount64();
    unsigned char chunk[4];
    int count = -1;
    EXPECT_EQ(tolvex::TcpReceive(chunk, &count), ERR_TIMEOUT_ONREAD);
    EXPECT_GE(GetTickCount64() - start, 390u);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);
}

TEST_F(Primitives, BoardThatAcceptsNoConnectionTimesOutTheConnect) {
    // A full backlog: further connects are not completed.
    Board board;
    std::vector<SOCKET> fillers;
    for (int i = 0; i < 16; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = Loopback();
        sa.sin_port = htons(static_cast<u_short>(board.port()));
        connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        fillers.push_back(s);
    }
    Sleep(100);
    const int result = Connect(board.port());
    if (result == 0) {
        tolvex::TcpRelease();
        for (SOCKET s : fillers) closesocket(s);
        GTEST_SKIP() << "this system completes connects beyond the backlog";
    }
    EXPECT_EQ(result, ERR_TIMEOUT_ONCONNECTION);
    for (SOCKET s : fillers) closesocket(s);
}

// A refused connect still reports its connect event; what follows fails in
// the send (-201) or, with nothing to send, sees the close (-304).
TEST_F(Primitives, RefusedConnectionFailsInTheSendOrTheRead) {
    const int port = RefusingPort();
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(tolvex::TcpSend("x", 1), ERR_SENDERR);
    ASSERT_EQ(Connect(port), 0);
    Drained d = Drain();
    EXPECT_EQ(d.emptyReads, 0);
    EXPECT_EQ(d.code, ERR_UNEXPECTEDEVENT_ONREAD);
}

// Waits until the library's socket holds `bytes` unread bytes, so that one
// receive takes them all.
bool Queued(int bytes) {
    for (int i = 0; i < 2000; ++i) {
        u_long queued = 0;
        if (ioctlsocket(static_cast<SOCKET>(tolvex::LinkSocket), FIONREAD, &queued) == 0 &&
            queued == static_cast<u_long>(bytes)) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

std::string Take(int length) {
    std::string got;
    while (static_cast<int>(got.size()) < length) {
        unsigned char chunk[4];
        int count = -1;
        if (tolvex::TcpReceive(chunk, &count) != 0 || count < 1 || count > 4) break;
        got.append(reinterpret_cast<char *>(chunk), static_cast<size_t>(count));
    }
    return got;
}

// One receive takes more than a read-ahead holds: the reads still hand out
// at most 4 bytes each, in order, across the refill; a release forgets what
// is buffered, so the next connection reads only its own bytes.
TEST_F(Primitives, ReadAheadHandsOutFourBytesAtATimeAndNothingToTheNextConnection) {
    const int length = platform::readahead::kReadAheadSize + 5;
    std::string reply(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) reply[static_cast<size_t>(i)] = static_cast<char>(i * 7 % 251);
    {
        Board board;
        ASSERT_EQ(Connect(board.port()), 0);
        ASSERT_TRUE(board.Accept());
        board.SendBytes(reply);
        ASSERT_TRUE(Queued(length));
        EXPECT_TRUE(Take(length) == reply);
        board.SendBytes("0123456789");
        ASSERT_TRUE(Queued(10));
        EXPECT_EQ(Take(4), "0123");
        EXPECT_EQ(tolvex::TcpRelease(), 0);
    }
    Board next;
    ASSERT_EQ(Connect(next.port()), 0);
    ASSERT_TRUE(next.Accept());
    next.SendBytes("XY");
    ASSERT_TRUE(Queued(2));
    EXPECT_EQ(Take(2), "XY");
    EXPECT_EQ(tolvex::TcpRelease(), 0);
}

// Bytes already taken come without a wait although the board has stalled
// (Winsock holds nothing: a wait would run out); the read after them waits
// the whole limit.
TEST_F(Primitives, StallWithBytesBufferedWaitsOnlyOnceTheyAreGone) {
    Board board;
    ASSERT_EQ(Connect(board.port()), 0);
    ASSERT_TRUE(board.Accept());
    board.SendBytes("012345");
    ASSERT_TRUE(Queued(6));
    EXPECT_EQ(Take(4), "0123");
    EXPECT_EQ(Take(2), "45");
    const ULONGLONG start = GetTickCount64();
    unsigned char chunk[4];
    int count = -1;
    EXPECT_EQ(tolvex::TcpReceive(chunk, &count), ERR_TIMEOUT_ONREAD);
    EXPECT_GE(GetTickCount64() - start, 390u);
}

TEST_F(Primitives, BroadcastAddressFailsToConnectAtOnce) {
    EXPECT_EQ(tolvex::CheckDeviceAddress("255.255.255.255"), 0);
    EXPECT_EQ(En_SendStr("255.255.255.255", "x", 1), ERR_CONNECT);
}

TEST(SocketLayer, GrantsTheVersionAskedFor) {
    std::uint16_t granted = 0;
    ASSERT_TRUE(platform::StartSockets(0x0202, &granted));
    EXPECT_EQ(granted, 0x0202);
    platform::StopSockets();
}

// The host process has started Winsock itself (the test environment): a
// close without an open must not stop it.
TEST(SocketLayer, CloseWithoutOpenLeavesTheHostsWinsockStarted) {
    EXPECT_EQ(En_Close(), 0);
    EXPECT_EQ(En_Close(), 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
    closesocket(s);
}

TEST(SocketLayer, InterfaceListHoldsIpv4EntriesWithContiguousMasks) {
    platform::Socket query = platform::OpenDatagramSocket();
    ASSERT_NE(query, platform::kNoSocket);
    platform::InterfaceEntry entries[platform::kMaxInterfaces];
    int count = -1;
    ASSERT_TRUE(platform::ListInterfaces(query, entries, &count));
    platform::CloseSocket(query);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, platform::kMaxInterfaces);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t mask = ntohl(entries[i].netmask);
        EXPECT_EQ(~mask & (~mask + 1), 0u) << "entry " << i;  // ones, then zeros
        EXPECT_EQ(entries[i].flags & ~0xFu, 0u);
        const bool loopback = (ntohl(entries[i].address) >> 24) == 127;
        EXPECT_EQ((entries[i].flags & platform::kInterfaceLoopback) != 0, loopback) << "entry " << i;
        in_addr a;
        a.s_addr = entries[i].address;
        std::printf("interface %d: %s flags 0x%x\n", i, inet_ntoa(a), entries[i].flags);
    }
}

// A datagram socket of the library, given an ephemeral port by its first send
// (as the discovery query does), and a peer on 127.0.0.1 that answers it.
class Datagrams : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = Loopback();
        ASSERT_EQ(bind(peer_, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
        int length = sizeof sa;
        getsockname(peer_, reinterpret_cast<sockaddr *>(&sa), &length);
        socket_ = platform::OpenDatagramSocket();
        event_ = platform::CreateEvent();
        ASSERT_NE(socket_, platform::kNoSocket);
        ASSERT_NE(event_, platform::kNoEvent);
        int sent = 0;
        const unsigned char query[4] = {0, 0, 0, 0xF6};
        ASSERT_EQ(platform::SendTo(socket_, Loopback(), ntohs(sa.sin_port), query, 4, &sent),
                  platform::SendToOutcome::Sent);
        EXPECT_EQ(sent, 4);
        char buffer[16];
        length = sizeof library_;
        ASSERT_EQ(recvfrom(peer_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&library_), &length), 4);
        ASSERT_TRUE(platform::BindEvents(socket_, event_, platform::kEventRead));
    }
    void TearDown() override {
        platform::CloseSocket(socket_);
        platform::CloseEvent(event_);
        closesocket(peer_);
    }
    void Answer(int size) {
        std::string bytes(static_cast<size_t>(size), 'r');
        ASSERT_EQ(sendto(peer_, bytes.data(), size, 0, reinterpret_cast<sockaddr *>(&library_), sizeof library_), size);
    }
    // One wait, one fetch, one read into a 100-byte buffer.
    int ReadOne(std::uint32_t *source) {
        EXPECT_EQ(platform::WaitForEvent(event_, 2000), platform::WaitOutcome::Signalled);
        unsigned events = 0;
        EXPECT_TRUE(platform::FetchEvents(socket_, event_, &events));
        EXPECT_TRUE(events & platform::kEventRead);
        unsigned char buffer[100];
        return platform::ReceiveFrom(socket_, buffer, sizeof buffer, source);
    }

    SOCKET peer_ = INVALID_SOCKET;
    sockaddr_in library_{};
    platform::Socket socket_ = platform::kNoSocket;
    platform::Event event_ = platform::kNoEvent;
};

TEST_F(Datagrams, LongerThanTheBufferFailsInsteadOfBeingCut) {
    std::uint32_t source = 0;
    Answer(101);
    EXPECT_EQ(ReadOne(&source), -1);
    Answer(100);
    EXPECT_EQ(ReadOne(&source), 100);
    Answer(30);
    source = 0;
    EXPECT_EQ(ReadOne(&source), 30);
    EXPECT_EQ(source, Loopback());
}

// Discovery binds the event again before each reply it reads; replies that
// queued up meanwhile are all read, and then the wait runs out.
TEST_F(Datagrams, QueuedRepliesAreReadOneAfterAnother) {
    for (int i = 0; i < 3; ++i) Answer(30);
    LetLoopbackDeliver();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(platform::BindEvents(socket_, event_, platform::kEventRead));
        std::uint32_t source = 0;
        EXPECT_EQ(ReadOne(&source), 30);
    }
    ASSERT_TRUE(platform::BindEvents(socket_, event_, platform::kEventRead));
    EXPECT_EQ(platform::WaitForEvent(event_, 200), platform::WaitOutcome::TimedOut);
}

TEST_F(Datagrams, NothingToReadTimesOut) {
    EXPECT_EQ(platform::WaitForEvent(event_, 200), platform::WaitOutcome::TimedOut);
}

// ---- The neighbour entry tool ------------------------------------------

std::string Folder(const std::string &path) { return path.substr(0, path.find_last_of("\\/")); }

std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return Folder(path);
}

std::string SystemFolder() {
    char path[MAX_PATH];
    GetSystemDirectoryA(path, sizeof path);
    return path;
}

std::string ReadFileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The system's arp replaced by the recorder, and recorders planted in the
// program's folder and in the current folder, where a bare "arp" would be
// found first. Only possible in a Wine prefix: never touches a real system.
class NeighbourTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningUnderWine()) GTEST_SKIP() << "replaces the system's arp: only in a Wine prefix";
        // Wine prefers its own programs in the system folder, and takes this
        // choice from the environment the test starts with (CMakeLists.txt).
        char overrides[64] = "";
        GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
        ASSERT_STREQ(overrides, "arp.exe=n") << "the recorder would not run in place of Wine's arp";
        recorder_ = ProgramFolder() + "\\" + TOLVEX_ARP_RECORDER;
        systemTool_ = SystemFolder() + "\\arp.exe";
        saved_ = systemTool_ + ".tolvex-saved";
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        work_ = std::string(temp) + "tolvex-arp-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(work_.c_str(), nullptr);
        log_ = work_ + "\\arp.log";
        go_ = work_ + "\\go";
        planted_ = {ProgramFolder() + "\\arp.exe", work_ + "\\arp.exe"};
        ASSERT_TRUE(MoveFileExA(systemTool_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(CopyFileA(recorder_.c_str(), systemTool_.c_str(), FALSE));
        for (const std::string &p : planted_) ASSERT_TRUE(CopyFileA(recorder_.c_str(), p.c_str(), FALSE));
        GetCurrentDirectoryA(sizeof temp, temp);
        oldFolder_ = temp;
        SetCurrentDirectoryA(work_.c_str());
        SetEnvironmentVariableA("TOLVEX_ARP_LOG", log_.c_str());
        SetEnvironmentVariableA("TOLVEX_ARP_GO", go_.c_str());
        ready_ = true;
    }
    void TearDown() override {
        if (!ready_) return;
        SetCurrentDirectoryA(oldFolder_.c_str());
        MoveFileExA(saved_.c_str(), systemTool_.c_str(), MOVEFILE_REPLACE_EXISTING);
        for (const std::string &p : planted_) DeleteFileA(p.c_str());
        DeleteFileA(log_.c_str());
        DeleteFileA(go_.c_str());
        RemoveDirectoryA(work_.c_str());
    }
    void Go() {
        HANDLE f = CreateFileA(go_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(f);
    }
    // The recorder's lines, waiting at most 10 s for the first one.
    std::string WaitForRecord() {
        for (int i = 0; i < 500; ++i) {
            std::string text = ReadFileText(log_);
            if (!text.empty() && text.back() == '\n') return text;
            Sleep(20);
        }
        return {};
    }

    bool ready_ = false;
    std::string recorder_, systemTool_, saved_, work_, log_, go_, oldFolder_;
    std::vector<std::string> planted_;
};

TEST_F(NeighbourTool, RunsTheSystemToolHiddenNotAwaitedAndInheritingNothing) {
    // An inheritable pipe: if the tool inherited its write end, the pipe would
    // not break when this process closes its own.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));

    ASSERT_TRUE(platform::StartNeighbourEntryTool("192.0.2.55", "0A-1B-2C-3D-4E-5F"));
    // Not awaited: the tool is still waiting for the go file.
    EXPECT_EQ(ReadFileText(log_), "");
    CloseHandle(writeEnd);
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(readEnd);
    Go();

    const std::string record = WaitForRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;  // no planted copy ran
    const std::string program = record.substr(0, record.find('|'));
    EXPECT_EQ(Lower(program), Lower(systemTool_));
    EXPECT_NE(record.find("\" -s 192.0.2.55 0A-1B-2C-3D-4E-5F|"), std::string::npos) << record;
    EXPECT_NE(record.find("|hidden=1|"), std::string::npos) << record;
    EXPECT_NE(record.find("|go=1"), std::string::npos) << record;
}

TEST_F(NeighbourTool, PassesAColonMacUnchanged) {
    Go();
    ASSERT_TRUE(platform::StartNeighbourEntryTool("192.0.2.56", "0A:1B:2C:3D:4E:5F"));
    const std::string record = WaitForRecord();
    EXPECT_NE(record.find(" -s 192.0.2.56 0A:1B:2C:3D:4E:5F|"), std::string::npos) << record;
}

TEST_F(NeighbourTool, RefusesArgumentsThatCouldReachTheCommandLine) {
    Go();
    for (const char *address : {"", "1.2.3.4 /c", "1.2.3.4\"", "1.2.3.4&x", "1.2.3.4.5.6.7.8.9"}) {
        EXPECT_FALSE(platform::StartNeighbourEntryTool(address, "0A-1B-2C-3D-4E-5F")) << address;
    }
    for (const char *mac : {"", "0A-1B-2C-3D-4E-5F ", "0A-1B-2C-3D-4E-5\"", "0a-1b-2c-3d-4e-5f"}) {
        EXPECT_FALSE(platform::StartNeighbourEntryTool("192.0.2.57", mac)) << mac;
    }
    Sleep(300);
    EXPECT_EQ(ReadFileText(log_), "");
}

}  // namespace
