// Library state, settings, the address check and the TCP primitives over
// real loopback sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "link.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

// A listening socket on 127.0.0.1 that nobody accepts from: connects
// complete in the kernel's backlog, and nothing is ever answered.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        listen(fd_, 8);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~SilentListener() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: connects are refused.
int RefusingPort() {
    SilentListener listener;
    int port = listener.port();
    listener.Close();
    return port;
}

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(En_Close(), 0);
        ASSERT_EQ(En_Set_PortNo(10001), 0);
        // Open with the real adapter list; the primitives only need Ready.
        En_Open();
        tolvex::LinkState = tolvex::kReady;
        tolvex::SetIoTimeout(300);
        descriptorsBefore_ = tolvex_test::OpenDescriptorCount();
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptorsBefore_);
        En_Close();
    }
    int descriptorsBefore_ = 0;
};

TEST(Version, CopiesUpToTheGivenSize) {
    const std::string text = "Tolvex.dll Rev. 3.97.F.02";
    struct Case {
        int size;
        int result;
        int sizeAfter;
        std::string copied;
        bool nulWritten;
    };
    const Case cases[] = {
        {100, 0, 25, text, true},
        {26, 0, 25, text, true},
        {25, 0, 25, text, false},
        {10, 0, 10, "Tolvex.dll", false},
        {0, ERR_ILLEGAL_INPUT_PARAMETER, 0, "", false},
        {-1, 0, -1, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[128];
        std::memset(buffer, '~', sizeof buffer);
        int size = c.size;
        EXPECT_EQ(En_Get_Dll_Version(buffer, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(std::string(buffer, c.copied.size()), c.copied);
        EXPECT_EQ(buffer[c.copied.size()], c.nulWritten ? '\0' : '~');

        std::memset(buffer, '~', sizeof buffer);
        EXPECT_EQ(Kv_Get_Dll_Version(buffer, c.size), c.result);
        EXPECT_EQ(std::string(buffer, c.copied.size()), c.copied);
        EXPECT_EQ(buffer[c.copied.size()], c.nulWritten ? '\0' : '~');
    }
}

TEST(Version, NullArguments) {
    char buffer[32];
    int size = 32;
    EXPECT_EQ(En_Get_Dll_Version(buffer, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_Get_Dll_Version(nullptr, &size), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Kv_Get_Dll_Version(nullptr, 32), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Kv_Get_DllVersion(buffer, &size), 0);
    EXPECT_EQ(size, 25);
}

TEST(PortNo, SetterRefusesBelowOneAndKeepsAcrossOpenAndClose) {
    ASSERT_EQ(En_Set_PortNo(10002), 0);
    EXPECT_EQ(En_Set_PortNo(0), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Kv_Set_PortNo(-5), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_Get_PortNo(), 10002);
    En_Open();
    EXPECT_EQ(Kv_Get_PortNo(), 10002);
    En_Close();
    EXPECT_EQ(En_Get_PortNo(), 10002);
    EXPECT_EQ(En_Set_PortNo(70001), 0);
    EXPECT_EQ(En_Get_PortNo(), 70001);
    En_Set_PortNo(10001);
}

TEST(AddressCheck, Table) {
    struct Case {
        const char *text;
        int result;
    };
    const Case cases[] = {
        {"192.168.16.100", 0},
        {"127.0.0.1", 0},
        {"10", 0},                // classic conversion: one part
        {"0x7F.1", -1},           // "x" is not an allowed character
        {"192.168.16.100 ", -1},  // trailing space
        {"myboard", -1},          // lower case
        {"my-board", -1},
        {"", -1},
        {nullptr, -1},
        {"1.2.3.4.5.6.7.8.9", -1},  // 17 allowed characters: refused before any lookup
        {"255.255.255.255", 0},     // not an address for the classic conversion, found by lookup
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(tolvex::CheckDeviceAddress(c.text), c.result);
    }
}

TEST(AddressCheck, HexDigits) {
    for (int c = 0; c < 256; ++c) {
        bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(tolvex::CheckHexDigit(static_cast<unsigned char>(c)), digit ? 0 : 99) << c;
    }
}

TEST(BroadcastTable, FollowsTheKernelList) {
    // The expectation is computed independently from getifaddrs.
    std::vector<std::string> expected;
    ifaddrs *list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (i->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) continue;
        uint32_t a = reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
        uint32_t m = reinterpret_cast<sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr;
        in_addr b{(a & m) | ~m};
        expected.push_back(inet_ntoa(b));
    }
    freeifaddrs(list);

    int rc = En_Open();
    if (expected.empty()) {
        EXPECT_EQ(rc, ERR_NONETWORKINTERFACEONINFO);
        EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    } else {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
    for (std::size_t k = 0; k < tolvex::kBroadcastEntries; ++k) {
        std::string entry = tolvex::BroadcastTable[k];
        EXPECT_EQ(entry, k < expected.size() ? expected[k] : "") << k;
    }
    En_Close();
}

TEST(Lifecycle, CloseTwiceAndReopen) {
    EXPECT_EQ(En_Close(), 0);
    EXPECT_EQ(Kv_Close(), 0);
    EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    int first = En_Open();
    tolvex::SetIoTimeout(123);
    EXPECT_EQ(Kv_Open(), first);
    EXPECT_EQ(tolvex::IoTimeoutMs, 5000);
    En_Close();
}

TEST(Lifecycle, ClosedLibraryRefusesToConnect) {
    En_Close();
    EXPECT_EQ(En_SendStr("127.0.0.1", "x", 1), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
}

TEST_F(Library, SilentBoardTimesOutTheFirstRead) {
    SilentListener board;
    ASSERT_EQ(tolvex::TcpConnect("127.0.0.1", board.port()), 0);
    EXPECT_EQ(tolvex::LinkState, tolvex::kTcpConnected);
    unsigned char buffer[4];
    int count = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tolvex::TcpReceive(buffer, &count), ERR_TIMEOUT_ONREAD);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);
}

TEST_F(Library, PrimitivesRefuseTheWrongState) {
    unsigned char buffer[4];
    int count = 0;
    EXPECT_EQ(tolvex::TcpSend("x", 1), ERR_ILLEGALSTATE_ONWRITE);
    EXPECT_EQ(tolvex::TcpReceive(buffer, &count), ERR_ILLEGALSTATE_ONREAD);
    EXPECT_EQ(tolvex::TcpReceiveAvailable(buffer, 4, &count), ERR_ILLEGALSTATE_ONREAD);
    EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);
    SilentListener board;
    ASSERT_EQ(tolvex::TcpConnect("127.0.0.1", board.port()), 0);
    EXPECT_EQ(tolvex::TcpConnect("127.0.0.1", board.port()), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(tolvex::TcpRelease(), 0);
}

// A refused connection still reports its connect event (as on Winsock); the
// send or read that follows fails and releases the connection.
TEST_F(Library, RefusedConnectionFailsInTheSendOrTheRead) {
    const int port = RefusingPort();
    ASSERT_EQ(En_Set_PortNo(port), 0);
    EXPECT_EQ(tolvex::TcpConnect("127.0.0.1", port), 0);
    EXPECT_EQ(tolvex::TcpSend("x", 1), ERR_SENDERR);

    EXPECT_EQ(En_SendStr("127.0.0.1", "abc", 3), ERR_SENDERR);
    char reply[16];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr("127.0.0.1", "abc", 3, reply, &size, '\n'), ERR_SENDERR);
    // Listening only: the read after the failed connect sees the close event.
    EXPECT_EQ(En_SendRecvStr("127.0.0.1", nullptr, 0, reply, &size, '\n'), ERR_UNEXPECTEDEVENT_ONREAD);
    EXPECT_EQ(size, 16);
}

TEST_F(Library, UnreachableAddressFailsToConnectAtOnce) {
    // 255.255.255.255 is no address for the classic conversion but resolves
    // as a host name; a TCP connect to it is refused by the system at once.
    EXPECT_EQ(tolvex::CheckDeviceAddress("255.255.255.255"), 0);
    EXPECT_EQ(En_SendStr("255.255.255.255", "x", 1), ERR_CONNECT);
}

TEST_F(Library, PortUsesTheLowSixteenBits) {
    SilentListener board;
    ASSERT_EQ(En_Set_PortNo(board.port() + 65536), 0);
    EXPECT_EQ(En_SendStr("127.0.0.1", "hello", 5), 0);
}

}  // namespace
