// The simulated module's own checks: the setup service must catch a faulty
// record line or sequence, or the library's address assignment tests prove
// nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "module_setup.h"
#include "raw_client.h"

namespace {

const std::string kRecord1 =
    ":20000010C0A810640000080000000000000000004C010000B136000000000000C0000000FF\\";
const std::string kRecords2to5 = ":20002010" + std::string(64, '0') + "FF\\" + ":20004010" + std::string(64, '0') +
                                 "FF\\" + ":18006010" + std::string(48, '0') + "FF\\" + ":00000001FF\\";

TEST(DecodeRecordLine, AcceptsTheRecordOfAddressAssignment) {
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(tolvexsim::DecodeRecordLine(kRecord1, &bytes, &error)) << error;
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(bytes[4], 0xC0);
    EXPECT_EQ(bytes[10], 0x08);
    EXPECT_TRUE(tolvexsim::DecodeRecordLine(":00000001FF\\", &bytes, &error)) << error;
}

TEST(DecodeRecordLine, RefusesBrokenLines) {
    const std::string body = kRecord1.substr(1, kRecord1.size() - 2);
    const char *cases[][2] = {
        {"missing colon", "20000010"},
        {"lower-case hex", ":20000010c0A810640000080000000000000000004C010000B136000000000000C0000000FF\\"},
        {"odd digit count", ":0000001FF\\"},
        {"count does not match", ":01000001FF\\"},
        {"final byte not FF", ":00000001FE\\"},
        {"past the block",
         ":20006010"
         "0000000000000000000000000000000000000000000000000000000000000000"
         "FF\\"},
        {"not hex", ":0000000XFF\\"},
    };
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(tolvexsim::DecodeRecordLine(body + "\\", &bytes, &error)) << "no colon";
    EXPECT_FALSE(tolvexsim::DecodeRecordLine(":" + body, &bytes, &error)) << "no backslash";
    for (const auto &c : cases) EXPECT_FALSE(tolvexsim::DecodeRecordLine(c[1], &bytes, &error)) << c[0];
}

class SetupServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        tolvexsim::SetupService::Options options;
        options.endpoint = {"127.97.1.1", 0};
        service_ = std::make_unique<tolvexsim::SetupService>(options);
        ASSERT_TRUE(service_->Start());
    }
    // Plays the library's side of the exchange with the given record lines.
    tolvexsim::SetupReport Session(const std::string &records) {
        simtest::RawClient client;
        EXPECT_EQ(client.Connect(service_->server().port(), "127.97.1.1"), 0);
        EXPECT_EQ(client.ReadPiece().bytes, "*\r\n");
        client.Send("M");
        EXPECT_EQ(client.ReadPiece().bytes, "0\r\n");
        client.Send("S0\r" + records + "RS\r");
        client.Close();
        ++sessions_;
        EXPECT_TRUE(service_->WaitForReports(sessions_, std::chrono::seconds(3)));
        return service_->Reports().back();
    }
    std::unique_ptr<tolvexsim::SetupService> service_;
    int sessions_ = 0;
};

TEST_F(SetupServiceTest, ReportsAddressAndBitCountOfACompleteSetup) {
    const tolvexsim::SetupReport report = Session(kRecord1 + kRecords2to5);
    EXPECT_TRUE(report.complete());
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.address, "192.168.16.100");
    EXPECT_EQ(report.bitCount, 8);
}

TEST_F(SetupServiceTest, CatchesWrongValuesAndOrder) {
    std::string wrongFixed = kRecord1;
    wrongFixed.replace(1 + 2 * 20, 2, "4D");  // record byte 20: data byte 16, 0x4C
    tolvexsim::SetupReport report = Session(wrongFixed + kRecords2to5);
    EXPECT_FALSE(report.complete());
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_NE(report.errors[0].find("data byte 16"), std::string::npos) << report.errors[0];

    report = Session(kRecords2to5 + kRecord1);  // record 1 last
    EXPECT_FALSE(report.complete());
    EXPECT_FALSE(report.errors.empty());

    report = Session(kRecord1);  // RS after one record
    EXPECT_FALSE(report.complete());
    EXPECT_FALSE(report.errors.empty());
}

}  // namespace
