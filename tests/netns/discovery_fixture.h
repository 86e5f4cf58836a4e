// Simulated modules that answer discovery on the lab's networks, for the
// tests of discovery by MAC, of the module scan and of the tool's scan and
// find: one responder per network, started inside that network's namespace,
// serving the modules given to it, each from its own address.
#ifndef TOLVEX_TESTS_NETNS_DISCOVERY_FIXTURE_H
#define TOLVEX_TESTS_NETNS_DISCOVERY_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "module_discovery.h"
#include "netns_fixture.h"

class DiscoveryLabTest : public NetnsTest {
protected:
    // A module at `address` with `mac` ("0A-1B-2C-3D-4E-5F") whose replies
    // are `replyLength` bytes long.
    static tolvexsim::SimulatedModule Module(const std::string &address, const char *mac, int replyLength = 30) {
        tolvexsim::SimulatedModule m;
        m.address = address;
        EXPECT_TRUE(tolvexsim::ParseMac(mac, &m.mac));
        m.replyLength = replyLength;
        return m;
    }

    // A responder on network k with the given modules (their addresses are
    // added to that network first, with one run of the ip tool, except the
    // network's own .2).
    tolvexsim::DiscoveryResponder &Responder(int network, std::vector<tolvexsim::SimulatedModule> modules) {
        auto responder = std::make_unique<tolvexsim::DiscoveryResponder>(tolvexsim::DiscoveryResponder::Options{});
        std::vector<std::string> addresses;
        for (const tolvexsim::SimulatedModule &m : modules) {
            if (m.address != "10.201." + std::to_string(network) + ".2") addresses.push_back(m.address);
            responder->AddModule(m);
        }
        if (!addresses.empty()) {
            std::string error;
            EXPECT_TRUE(lab_->AddNetworkAddresses(network, addresses, &error)) << error;
        }
        InNetwork(network, [&] {
            std::string error;
            EXPECT_TRUE(responder->Start(&error)) << error;
        });
        responders_.push_back(std::move(responder));
        return *responders_.back();
    }

    void TearDown() override {
        responders_.clear();
        NetnsTest::TearDown();
    }

    std::vector<std::unique_ptr<tolvexsim::DiscoveryResponder>> responders_;
};

#endif
