// The discovery responder over loopback: the query gets one reply per
// module, from the module's own address, with its MAC at offset 24; other
// datagrams are recorded and left unanswered.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "module_discovery.h"
#include "os.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace std::chrono_literals;
namespace os = tolvexsim::os;

namespace {

uint32_t Address(const char *dotted) {
    uint32_t address = 0;
    os::ParseAddress(dotted, &address);
    return address;
}

// Wine gives a datagram sent from a socket bound to 127.0.0.2 the source
// 127.0.0.1 (tests/windows/README.md); Linux keeps 127.0.0.2, as Windows is
// expected to (not tried on a real Windows).
bool UnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// One datagram within `limit`, or an empty string; *from gets its source.
std::string ReceiveOne(os::Socket s, int limitMs, std::string *from) {
    os::PollEntry entry{s, os::kReadable, 0};
    if (os::Poll(&entry, 1, limitMs) <= 0) return {};
    char buffer[2048];
    uint32_t address = 0;
    uint16_t port = 0;
    long got = os::ReceiveFrom(s, buffer, sizeof buffer, &address, &port);
    if (got < 0) return {};
    *from = os::FormatAddress(address);
    return std::string(buffer, static_cast<size_t>(got));
}

TEST(DiscoveryResponder, AnswersTheQueryFromEachModulesAddress) {
    tolvexsim::DiscoveryResponder::Options options;
    options.listenAddress = "127.0.0.1";
    options.port = 0;
    tolvexsim::DiscoveryResponder responder(options);
    tolvexsim::SimulatedModule first, second, silent;
    first.address = "127.0.0.1";
    ASSERT_TRUE(tolvexsim::ParseMac("02-10-20-30-40-0A", &first.mac));
    silent.address = "127.0.0.1";
    silent.silent = true;
    second.address = "127.0.0.2";
    ASSERT_TRUE(tolvexsim::ParseMac("02:10:20:30:40:0b", &second.mac));
    second.replyLength = 12;
    responder.AddModule(first);
    responder.AddModule(silent);
    responder.AddModule(second);
    std::string error;
    ASSERT_TRUE(responder.Start(&error)) << error;

    os::Socket pc = os::OpenDatagram(false);
    ASSERT_TRUE(os::Bind(pc, Address("127.0.0.1"), 0));
    const std::string other = "HELLO";
    ASSERT_EQ(os::SendTo(pc, other.data(), other.size(), Address("127.0.0.1"), responder.port()), 5);
    const std::string query("\x00\x00\x00\xF6", 4);
    ASSERT_EQ(os::SendTo(pc, query.data(), query.size(), Address("127.0.0.1"), responder.port()), 4);
    ASSERT_TRUE(responder.WaitForQueries(1, 2s));

    std::string from;
    const std::string reply = ReceiveOne(pc, 2000, &from);
    ASSERT_EQ(reply.size(), 30u);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(reply.substr(0, 4), std::string("\x00\x00\x00\xF7", 4));
    EXPECT_EQ(reply.substr(24, 6), std::string("\x02\x10\x20\x30\x40\x0A", 6));
    const std::string shortReply = ReceiveOne(pc, 2000, &from);
    EXPECT_EQ(shortReply.size(), 12u);  // the second module answers with another length
    EXPECT_EQ(from, UnderWine() ? "127.0.0.1" : "127.0.0.2");
    EXPECT_EQ(ReceiveOne(pc, 200, &from), "");  // nothing for HELLO, nothing from the silent one
    EXPECT_EQ(responder.Received(), (std::vector<std::string>{other, query}));
    EXPECT_EQ(responder.QueryCount(), 1);
    os::Close(pc);
    responder.Stop();
}

}  // namespace
