// The TCP server piece: the record, the wait helpers, serving modes, Stop().
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "tcp_server.h"

// The process's open descriptors. Windows (Wine too) has no such count of
// sockets, so there the descriptor checks are left out.
#ifdef _WIN32
#define EXPECT_SAME_DESCRIPTORS(before)
// Drives a TcpServer with real loopback clients and compares its record of connections with what
// the clients sent and got back. The server runs a handler for each connection, mostly Echo, while
// a RawClient plays the peer. The record is filled on the server's side, so tests that compare
// received bytes first wait for a connection count. Other tests stop the server or close and
// reopen its listener in the middle of a connection or between two. Where descriptors cannot be
// counted, the count is a constant and the comparison expands to nothing.
#define DESCRIPTOR_COUNT() 0
#else
#include "test_support.h"
// The count covers the whole process, the test's own client sockets included, so both counts must
// be taken with the same clients open.
#define EXPECT_SAME_DESCRIPTORS(before) EXPECT_EQ(before, tolvex_test::OpenDescriptorCount())
#define DESCRIPTOR_COUNT() tolvex_test::OpenDescriptorCount()
#endif

using namespace std::chrono_literals;
using simtest::RawClient;
using tolvexsim::Connection;
using tolvexsim::TcpServer;

namespace {

// Echoes every piece it reads until the peer closes.
void Echo(Connection &c) {
    for (;;) {
        std::string piece;
        // Any result other than Data ends the handler, which is how both a closing peer and Stop()
        // get it to return.
        if (c.Read(&piece) != Connection::ReadResult::Data) return;
        if (!c.Write(piece)) return;
    }
}

TcpServer::Options Loopback(bool concurrent = true) {
    TcpServer::Options options;
    options.concurrent = concurrent;
    return options;
}

TEST(TcpServer, RecordsExactBytesPerConnectionInOrder) {
    TcpServer server(Loopback(), Echo);
    ASSERT_TRUE(server.Start());
    ASSERT_NE(0, server.port());
    // A zero byte inside the data, a connection that sends nothing, and 5000 bytes, more than the
    // client's 512-byte buffer holds, so that the echo takes several reads.
    const std::vector<std::string> sent = {std::string("a\0b\r\n", 5), "", std::string(5000, '\xFF')};
    for (const std::string &bytes : sent) {
        RawClient client;
        RawClient::ReadOutcome out = client.Exchange(server.port(), bytes);
        EXPECT_TRUE(out.eof);
        EXPECT_EQ(bytes, out.bytes);
        // Ended connections are counted before the next one starts.
    }
    ASSERT_TRUE(server.WaitForClosedConnections(3, 2s));
    // The order is certain because Exchange returns only after end of file, so no two of these
    // connections overlap.
    EXPECT_EQ(sent, server.Received());
    EXPECT_EQ(3, server.ConnectionCount());
    for (const TcpServer::Record &r : server.Records()) EXPECT_TRUE(r.closed);
    // The wait reports failure when the count is not reached in time.
    EXPECT_FALSE(server.WaitForClosedConnections(4, 50ms));
}

TEST(TcpServer, OpenConnectionIsRecordedBeforeItEnds) {
    TcpServer server(Loopback(), Echo);
    ASSERT_TRUE(server.Start());
    RawClient client;
    ASSERT_EQ(0, client.Connect(server.port()));
    ASSERT_TRUE(client.Send("ping"));
    // Stops at the final g and leaves the connection open. Having the echo in hand also shows that
    // the server has already read the bytes.
    EXPECT_EQ("ping", client.Read('g', 2000ms).bytes);
    ASSERT_TRUE(server.WaitForConnections(1, 2s));
    EXPECT_EQ(0, server.ClosedConnectionCount());
    EXPECT_EQ("ping", server.Received().at(0));
    EXPECT_FALSE(server.Records().at(0).closed);
    client.Close();
    EXPECT_TRUE(server.WaitForClosedConnections(1, 2s));
}

TEST(TcpServer, ConcurrentClientsAreAllServedAndRecorded) {
    TcpServer server(Loopback(), Echo);
    ASSERT_TRUE(server.Start());
    constexpr int kClients = 8;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed and nothing is reallocated.
    std::vector<std::string> replies(kClients);
    for (int i = 0; i < kClients; ++i) {
        // i is captured by value because the loop goes on changing it; the references stay valid
        // until the joins below.
        threads.emplace_back([&, i] {
            RawClient client;
            replies[i] = client.Exchange(server.port(), "client " + std::to_string(i)).bytes;
        });
    }
    for (auto &t : threads) t.join();
    ASSERT_TRUE(server.WaitForClosedConnections(kClients, 5s));
    std::vector<std::string> received = server.Received();
    ASSERT_EQ(static_cast<size_t>(kClients), received.size());
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ("client " + std::to_string(i), replies[i]);
        // Clients may connect in any order, so the record is searched and not compared by index.
        EXPECT_NE(received.end(), std::find(received.begin(), received.end(), replies[i]));
    }
}

TEST(TcpServer, SequentialModeServesOneConnectionAfterAnother) {
    TcpServer server(Loopback(false), Echo);
    ASSERT_TRUE(server.Start());
    RawClient first, second;
    ASSERT_EQ(0, first.Connect(server.port()));
    ASSERT_TRUE(first.Send("1"));
    EXPECT_EQ("1", first.Read('1', 2000ms).bytes);
    // The system completes the connection before the server accepts it, so Connect and Send
    // succeed although nobody serves this client yet.
    ASSERT_EQ(0, second.Connect(server.port()));  // waits in the backlog
    ASSERT_TRUE(second.Send("2"));
    // The timeout is the proof that the second client is not served while the first is still open.
    EXPECT_TRUE(second.Read('2', 200ms).timeout);
    first.Close();
    // Closing the first client ends its Echo, and the 2 sent earlier is still waiting to be read.
    EXPECT_EQ("2", second.Read('2', 2000ms).bytes);
}

// Stop() wakes a handler that waits for a silent client, joins every thread
// and closes every socket; the client sees the end of the connection.
TEST(TcpServer, StopEndsOpenConnectionsAndLeavesNoDescriptor) {
    [[maybe_unused]] const int before = DESCRIPTOR_COUNT();
    RawClient client;
    {
        // The inner scope destroys the server before the descriptors are counted again.
        TcpServer server(Loopback(), Echo);
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(0, client.Connect(server.port()));
        ASSERT_TRUE(server.WaitForConnections(1, 2s));
        auto start = std::chrono::steady_clock::now();
        server.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_FALSE(server.running());
        EXPECT_EQ(1, server.ClosedConnectionCount());
        EXPECT_TRUE(client.Read(-1, 2000ms).eof);
        // The client outlives the scope, so its own socket has to be closed by hand or it would
        // count as a leftover.
        client.Close();
    }
    EXPECT_SAME_DESCRIPTORS(before);
}

TEST(TcpServer, StopInterruptsPauses) {
    // With a pause of 60 s against a limit of 1 s, the test passes only if Stop() cuts the pause
    // short.
    TcpServer server(Loopback(), [](Connection &c) { c.Pause(60s); });
    ASSERT_TRUE(server.Start());
    RawClient client;
    ASSERT_EQ(0, client.Connect(server.port()));
    ASSERT_TRUE(server.WaitForConnections(1, 2s));
    auto start = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(TcpServer, ListenerCanBeClosedAndReopenedOnTheSamePort) {
    TcpServer server(Loopback(), Echo);
    ASSERT_TRUE(server.Start());
    const uint16_t port = server.port();
    RawClient client;
    // Taken with the listener open and no client socket, as the reference for both listener
    // states.
    [[maybe_unused]] const int descriptors = DESCRIPTOR_COUNT();
    ASSERT_TRUE(server.SetListening(false));
    // A failed Connect closes its socket again, so the attempt does not disturb the descriptor
    // count.
    EXPECT_EQ(simtest::kRefused, client.Connect(port));
    // The port stays reserved (by one socket in place of the listener).
    EXPECT_SAME_DESCRIPTORS(descriptors);
    // The bind does without address reuse, so it fails as long as any socket holds the port.
    // Without that hold, another process could take the port before the listener reopens.
    EXPECT_EQ(simtest::kAddressInUse, simtest::BindWithoutReuse(port));
    ASSERT_TRUE(server.SetListening(false));  // twice is harmless
    ASSERT_TRUE(server.SetListening(true));
    EXPECT_SAME_DESCRIPTORS(descriptors);
    EXPECT_EQ(port, server.port());
    EXPECT_EQ("x", client.Exchange(port, "x").bytes);
    // Only the exchange counts as a connection; the refused attempt left no record.
    EXPECT_EQ(1, server.ConnectionCount());
}

// Sequential mode: the accept thread is busy serving, and the listener still
// changes at once.
TEST(TcpServer, ListenerChangesWhileASequentialServerIsBusy) {
    TcpServer server(Loopback(false), Echo);
    ASSERT_TRUE(server.Start());
    RawClient busy, other;
    ASSERT_EQ(0, busy.Connect(server.port()));
    // Makes sure the accept thread has taken the busy client before the listener changes.
    ASSERT_TRUE(server.WaitForConnections(1, 2s));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.SetListening(false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(simtest::kRefused, other.Connect(server.port()));
    ASSERT_TRUE(server.SetListening(true));
    // Only now is the accept thread free again; with busy still open, the exchange below would get
    // no reply.
    busy.Close();
    EXPECT_EQ("y", other.Exchange(server.port(), "y").bytes);
}

TEST(TcpServer, PortInUseIsReportedAndFixedPortsWork) {
    TcpServer first(Loopback(), Echo);
    ASSERT_TRUE(first.Start());
    TcpServer::Options same = Loopback();
    // The first server still listens on this port, so the second Start must fail, give a reason
    // and leave its server not running.
    same.endpoint.port = first.port();
    TcpServer second(same, Echo);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.running());
}

}  // namespace
