// Address assignment against every misbehaviour of the module's setup
// service. It makes a neighbour entry on the PC's adapters, so it runs only
// inside a namespace lab of its own (root only; it skips elsewhere).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fault_expectations.h"
#include "link.h"
#include "netns_fixture.h"
#include "tcp_server.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

using namespace std::chrono_literals;
using faults::Row;
using tolvexsim::Connection;
using tolvexsim::FaultKind;
using tolvexsim::TcpServer;

constexpr const char *kNewAddress = "10.201.1.50";

// What the call gives under each misbehaviour of the setup service. The two
// answers of the module are read once each and never examined, and a read of
// 0 bytes (the module closed) is a read like any other.
int ExpectedCode(const Row &row) {
    switch (row.board.kind) {
        // A refused connect still reports the connect event; the first read
        // then finds the close event alone.
        case FaultKind::Refuse: return ERR_UNEXPECTEDEVENT_ONREAD;
        case FaultKind::Silent: return ERR_TIMEOUT_ONREAD;
        // The greeting's 3 bytes arrive, the answer to "M" never does.
        case FaultKind::StallAfter: return ERR_TIMEOUT_ONREAD;
        case FaultKind::Delay: return row.board.delay > std::chrono::milliseconds(faults::kIoTimeoutMs)
                                          ? ERR_TIMEOUT_ONREAD
                                          : 0;
        default: return 0;
    }
}

// The setup service: greets, answers "M", then reads until the library
// closes; both answers go through the simulator's fault writer.
class SetupModule {
public:
    SetupModule(const std::string &address, int port, bool answer)
        : answer_(answer), server_(Options(address, port), [this](Connection &c) { Serve(c); }) {}
    bool Start(std::string *error) { return server_.Start(error); }
    bool SetFault(const tolvexsim::Fault &fault) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fault_ = fault;
        }
        return server_.SetListening(fault.kind != FaultKind::Refuse);
    }
    TcpServer &server() { return server_; }

private:
    static TcpServer::Options Options(const std::string &address, int port) {
        TcpServer::Options o;
        o.endpoint = {address, static_cast<uint16_t>(port)};
        o.name = "setup";
        return o;
    }
    void Serve(Connection &connection) {
        std::string received;
        if (answer_) {
            tolvexsim::Fault fault;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                fault = fault_;
            }
            tolvexsim::ReplyWriter writer(connection, fault);
            writer.Send("*\r\n");
            while (received.find('M') == std::string::npos) {
                if (connection.Read(&received, 3s) != Connection::ReadResult::Data) return;
            }
            writer.Send("0\r\n");
        }
        while (connection.Read(&received, 3s) == Connection::ReadResult::Data) {
        }
    }

    bool answer_;
    std::mutex mutex_;
    tolvexsim::Fault fault_;
    TcpServer server_;
};

class AddressAssignmentFaults : public NetnsTest, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        En_Close();
        setup_.reset();
        probe_.reset();
        NetnsTest::TearDown();
    }
    std::unique_ptr<SetupModule> setup_;
    std::unique_ptr<SetupModule> probe_;  // port 1: accepts, never answers
};

TEST_P(AddressAssignmentFaults, CodeStateAndDescriptors) {
    const Row &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    std::string error;
    ASSERT_TRUE(lab_->AddNetworkAddress(1, kNewAddress, &error)) << error;
    setup_ = std::make_unique<SetupModule>(kNewAddress, 9999, true);
    probe_ = std::make_unique<SetupModule>(kNewAddress, 1, false);
    InNetwork(1, [&] {
        EXPECT_TRUE(setup_->Start(&error)) << error;
        EXPECT_TRUE(probe_->Start(&error)) << error;
    });
    ASSERT_TRUE(setup_->SetFault(row.board));
    ASSERT_EQ(En_Open(), 0);
    tolvex::SetIoTimeout(faults::kIoTimeoutMs);
    const int descriptors = tolvex_test::OpenDescriptorCount();

    const std::string mac = tolvex_netns::ModuleMac(1, '-');
    EXPECT_EQ(En_Set_IPAddress(mac.c_str(), kNewAddress, 8), ExpectedCode(row));

    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
    EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
    // The module's ends live in this process: give them time to be accepted and closed.
    const int open = tolvex_test::SettledDescriptorCount(
        descriptors, [this] { return tolvex_test::AllConnectionsClosed(setup_->server(), probe_->server()); });
    EXPECT_EQ(open, descriptors) << "descriptors left open";
}

INSTANTIATE_TEST_SUITE_P(Faults, AddressAssignmentFaults, ::testing::ValuesIn(faults::kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
