// Network module pieces over loopback: MAC text, hex record lines, and the pin
// service exports against the simulated module on its own 127.x address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "address_assignment.h"
#include "discovery.h"
#include "link.h"
#include "module_pins.h"
#include "pin_service.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

// ---- MAC text --------------------------------------------------------------

TEST(ParseMacText, AcceptsBothSeparatorsAndKeepsTextOrder) {
    for (const char *text : {"0A-1B-2C-3D-4E-5F", "0A:1B:2C:3D:4E:5F"}) {
        unsigned char mac[6] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(tolvex::ParseMacText(text, mac), 0) << text;
        const unsigned char expected[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        EXPECT_EQ(std::memcmp(mac, expected, 6), 0) << text;
    }
    unsigned char mac[6];
    ASSERT_EQ(tolvex::ParseMacText("FF-00-A9-90-0F-F0", mac), 0);
    EXPECT_EQ(mac[0], 0xFF);
    EXPECT_EQ(mac[5], 0xF0);
}

TEST(ParseMacText, RefusesMalformedTextsAndLeavesZeros) {
    const char *cases[] = {
        "0a-1b-2c-3d-4e-5f",   // lower case
        "0A-1B-2C:3D-4E-5F",   // mixed separators
        "0A1B2C3D4E5F",        // no separators
        "0A-1B-2C-3D-4E-5F-",  // 18 characters
        "0A-1B-2C-3D-4E-5",    // 16 characters
        "0A.1B.2C.3D.4E.5F",   // other separator
        "0G-1B-2C-3D-4E-5F",   // not a hex digit
        " A-1B-2C-3D-4E-5F",   // space (the pair conversion would take it as 0)
        "",
    };
    for (const char *text : cases) {
        unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(tolvex::ParseMacText(text, mac), -1) << '"' << text << '"';
        for (unsigned char b : mac) EXPECT_EQ(b, 0) << text;
    }
    unsigned char mac[6];
    EXPECT_EQ(tolvex::ParseMacText(nullptr, mac), -1);
}

// ---- Hex record text ---------------------------------------------------------

TEST(ByteToHexPair, UpperCaseHighNibbleFirst) {
    const struct {
        unsigned char value;
        const char *text;
    } cases[] = {{0x00, "00"}, {0x09, "09"}, {0x0A, "0A"}, {0xA0, "A0"}, {0x9F, "9F"}, {0xFF, "FF"}, {0x4C, "4C"}};
    for (const auto &c : cases) {
        char out[3] = {0, 0, 0};
        tolvex::ByteToHexPair(out, c.value);
        EXPECT_STREQ(out, c.text) << int(c.value);
    }
}

// ---- Pin service -------------------------------------------------------------

std::string Entry(int pins) {
    std::string e("\x1B\x03\x00\x00\x00", 5);
    e += static_cast<char>(pins);
    e.append(3, '\0');
    return e;
}

std::string PacketOf(const std::vector<int> &pins) {
    std::string packet;
    for (int p : pins) packet += Entry(p);
    return packet;
}

// One simulated pin service per test on its own loopback address, the library
// Ready with a short time limit; every test ends with the state as it found it.
class PinServiceTest : public ::testing::Test {
protected:
    void StartModule(const char *address, tolvexsim::PinService::Options options = {}) {
        address_ = address;
        options.endpoint = {address, 30704};
        module_ = std::make_unique<tolvexsim::PinService>(options);
        std::string error;
        ASSERT_TRUE(module_->Start(&error)) << error;
    }
    void SetUp() override {
        tolvex::LinkState = tolvex::kReady;
        tolvex::SetIoTimeout(300);
        descriptors_ = tolvex_test::OpenDescriptorCount();
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        if (module_) module_->Stop();
        EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptors_);
    }
    // The bytes the module received on its only connection.
    std::string Wire() const {
        auto received = module_->server().Received();
        return received.empty() ? std::string() : received.front();
    }

    std::string address_;
    std::unique_ptr<tolvexsim::PinService> module_;
    int descriptors_ = 0;
};

TEST_F(PinServiceTest, WritePacketsByteForByte) {
    StartModule("127.97.0.1");
    const struct {
        int value;
        std::vector<int> pins;
    } cases[] = {
        {0x05, {3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0}},
        {0x80, {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0}},  // bit 7 never sent
        {0x7F, {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 1, 0}},
    };
    int connection = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(Kv_Output(address_.c_str(), c.value), 0) << c.value;
        ASSERT_TRUE(module_->server().WaitForClosedConnections(++connection, std::chrono::seconds(2)));
        EXPECT_EQ(module_->server().Received().back(), PacketOf(c.pins)) << c.value;
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
    const auto packets = module_->Packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].clockedValue, 0x05);
    EXPECT_EQ(packets[1].clockedValue, 0x00);
    EXPECT_TRUE(packets[2].errors.empty());
}

TEST_F(PinServiceTest, ReadPacketsByteForByte) {
    StartModule("127.97.0.2");
    int value = -1, status = -1;
    ASSERT_EQ(Kv_Input(address_.c_str(), &value, &status), 0);
    ASSERT_TRUE(module_->server().WaitForClosedConnections(1, std::chrono::seconds(2)));
    EXPECT_EQ(module_->server().Received()[0],
              PacketOf({2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 1, 0}));

    ASSERT_EQ(Kv_InOut(address_.c_str(), 0x55 | 0x80, &value, &status), 0);
    ASSERT_TRUE(module_->server().WaitForClosedConnections(2, std::chrono::seconds(2)));
    EXPECT_EQ(module_->server().Received()[1],
              PacketOf({2, 1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0, 3, 1, 0}));
    const auto packets = module_->Packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].flag, 0);
    EXPECT_EQ(packets[1].flag, 1);
    EXPECT_EQ(packets[1].clockedValue, 0x55);
}

TEST_F(PinServiceTest, GpioInOutsHandsBackTheWholeAnswer) {
    StartModule("127.97.0.3");
    unsigned char reply[112];
    std::memset(reply, 0xAA, sizeof reply);
    short length = -1;
    ASSERT_EQ(Gpio_InOuts(address_.c_str(), 0x05, reply, &length), 0);
    ASSERT_EQ(length, 85);
    const std::string expected = module_->AnswerFor(PacketOf({3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 85), expected);
    EXPECT_EQ(reply[85], 0xAA);  // nothing past the count
}

// The device's value and status as the read exports decode them from pin 2.
TEST_F(PinServiceTest, ReadExportsDecodeTheDevice) {
    StartModule("127.97.0.4");
    const struct {
        int deviceValue, nibble, value, status;
    } cases[] = {
        {0x01, 15, 0x01, 0},
        {0x40, 14, 0x40, 1},
        {0x2A, 12, 0x2A, 7},
        {0x7F, 8, 0x7F, 31},
        {0x00, 0, 0x00, 127},
        {0x55, 7, 0x55, 127},
    };
    for (const auto &c : cases) {
        module_->SetDevice(c.deviceValue, c.nibble);
        int value = -1, status = -1;
        ASSERT_EQ(Kv_InOut(address_.c_str(), 0x11, &value, &status), 0);
        EXPECT_EQ(value, c.value) << c.deviceValue << "/" << c.nibble;
        EXPECT_EQ(status, c.status) << c.deviceValue << "/" << c.nibble;
        value = status = -1;
        ASSERT_EQ(Kv_Input(address_.c_str(), &value, &status), 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(status, c.status);
    }
}

// Byte positions of the samples, independent of the simulated device.
TEST(DecodeReadReply, SamplesBitTwoOfTheAnswerBytes) {
    auto decode = [](std::vector<int> setBytes) {
        std::memset(tolvex::GpioReply, 0xFB, sizeof tolvex::GpioReply);  // every bit but bit 2
        for (int b : setBytes) tolvex::GpioReply[b] = 0x04;
        int status = -1, value = -1;
        tolvex::DecodeReadReply(100, &status, &value);
        return std::make_pair(value, status);
    };
    EXPECT_EQ(decode({16}).first, 1);
    EXPECT_EQ(decode({46}).first, 64);
    EXPECT_EQ(decode({51}).first, 0);              // sample 7 is not used
    EXPECT_EQ(decode({15, 17, 20, 22}).first, 0);  // neighbours of the sample bytes
    EXPECT_EQ(decode({16, 21, 26, 31, 36, 41, 46}).first, 127);
    EXPECT_EQ(decode({56, 61, 66, 71}).second, 0);
    EXPECT_EQ(decode({61, 66, 71}).second, 1);
    EXPECT_EQ(decode({66, 71}).second, 7);
    EXPECT_EQ(decode({71}).second, 31);
    EXPECT_EQ(decode({}).second, 127);
    EXPECT_EQ(decode({56}).second, 127);
}

TEST_F(PinServiceTest, AnswerThatStopsShortTimesOutWithWhatCame) {
    tolvexsim::PinService::Options options;
    options.answerLimit = 84;
    StartModule("127.97.0.5", options);
    unsigned char reply[112] = {};
    short length = -1;
    EXPECT_EQ(Gpio_InOuts(address_.c_str(), 0x05, reply, &length), ERR_TIMEOUT_ONREAD);
    ASSERT_EQ(length, 84);
    const std::string answer = module_->AnswerFor(PacketOf({3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 84), answer.substr(0, 84));

    int value = -7, status = -7;
    EXPECT_EQ(Kv_InOut(address_.c_str(), 1, &value, &status), ERR_TIMEOUT_ONREAD);
    EXPECT_EQ(value, -7);  // untouched on failure
    EXPECT_EQ(status, -7);
}

TEST_F(PinServiceTest, AnswerLongerThanExpectedInOneRead) {
    tolvexsim::PinService::Options options;
    options.extraBytes = 1;  // 86 bytes in one write
    StartModule("127.97.0.6", options);
    unsigned char reply[112];
    std::memset(reply, 0xAA, sizeof reply);
    short length = -1;
    EXPECT_EQ(Gpio_InOuts(address_.c_str(), 0x05, reply, &length), ERR_UNEXPECTEDEVENT_ONREAD);
    ASSERT_EQ(length, 85);
    EXPECT_EQ(reply[84], 0x00);  // last byte of the real answer
    EXPECT_EQ(reply[85], 0xAA);  // the 86th is not copied
    EXPECT_EQ(Kv_Output(address_.c_str(), 0x05), ERR_UNEXPECTEDEVENT_ONREAD);
}

TEST_F(PinServiceTest, RefusedAddressAndClosedLibrarySendNothing) {
    StartModule("127.97.0.7");
    unsigned char reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    short length = 99;
    int value = -7, status = -7;
    for (const char *bad : {"127.97.0.7 ", "localhost", "", "127.97.0.7.1.2.3.4"}) {
        EXPECT_EQ(Gpio_InOuts(bad, 1, reply, &length), ERR_ILLEGAL_INPUT_PARAMETER) << bad;
        EXPECT_EQ(Kv_Output(bad, 1), ERR_ILLEGAL_INPUT_PARAMETER) << bad;
        EXPECT_EQ(Kv_InOut(bad, 1, &value, &status), ERR_ILLEGAL_INPUT_PARAMETER) << bad;
        EXPECT_EQ(Kv_Input(bad, &value, &status), ERR_ILLEGAL_INPUT_PARAMETER) << bad;
    }
    EXPECT_EQ(Gpio_InOuts(nullptr, 1, reply, &length), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(length, 99);
    EXPECT_EQ(reply[0], 0xAA);

    tolvex::LinkState = tolvex::kClosed;
    EXPECT_EQ(Gpio_InOuts(address_.c_str(), 1, reply, &length), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Kv_Input(address_.c_str(), &value, &status), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    tolvex::LinkState = tolvex::kReady;
    EXPECT_EQ(value, -7);
    EXPECT_EQ(module_->server().ConnectionCount(), 0);
}

TEST_F(PinServiceTest, NobodyListeningReportsNoAnswerBytes) {
    // No module on this address: the refused connect counts as established
    // and the send fails.
    unsigned char reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    short length = 99;
    const int result = Gpio_InOuts("127.97.0.8", 1, reply, &length);
    EXPECT_EQ(result, ERR_SENDERR);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(reply[0], 0xAA);
    int value = -7, status = -7;
    EXPECT_EQ(Kv_InOut("127.97.0.8", 1, &value, &status), ERR_SENDERR);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(status, -7);
}

}  // namespace
