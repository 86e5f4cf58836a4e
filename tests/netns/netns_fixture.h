// GoogleTest side of the namespace lab: skips with the reason where no lab
// can be built, runs the test body in the PC namespace and starts simulated
// modules inside the network namespaces.
#ifndef TOLVEX_TESTS_NETNS_FIXTURE_H
#define TOLVEX_TESTS_NETNS_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netns_lab.h"

class NetnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = tolvex_netns::Unavailable();
        if (!why.empty()) GTEST_SKIP() << "skipped: " << why;
    }

    // Builds a lab of `networks` networks and enters its PC namespace.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void BuildLab(int networks) {
        lab_ = std::make_unique<tolvex_netns::Lab>(networks);
        std::string error;
        ASSERT_TRUE(lab_->Create(&error)) << error;
        ASSERT_TRUE(lab_->EnterPc());
    }

    // Runs start() (which creates the simulator's sockets) inside network k.
    template <class Start>
    void InNetwork(int network, Start start) {
        ASSERT_TRUE(lab_->EnterNetwork(network));
        start();
        ASSERT_TRUE(lab_->EnterPc());
    }

    void TearDown() override {
        if (lab_) lab_->Leave();
    }

    std::unique_ptr<tolvex_netns::Lab> lab_;
};

#endif
