// The exports that parse and convert without any traffic: block headers, MAC
// texts, device addresses, AD volts and the version as numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tolvex_ext.h"

namespace {

struct HeaderCase {
    std::string bytes;
    int result;
    int headerLength;
    int bodyLength;
};

TEST(BlockHeader, DefiniteIndefiniteMalformedAndShort) {
    const HeaderCase cases[] = {
        {"#15HELLO\n", 0, 3, 5},
        {"#3012" + std::string(12, '\n'), 0, 5, 12},
        {"#3012", 0, 5, 12},  // the header alone is complete
        {"#10", 0, 3, 0},
        {"#0free text\n", 0, 2, -1},
        {"#0", 0, 2, -1},
        {"#9999999999", 0, 11, 999999999},
        {"#", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},
        {"#3", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},
        {"#301", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},        // a digit short
        {"#A12345678", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},  // count not a digit
        {"#31x2", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},       // length not digits
        {"#2 5", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},
        {"15HELLO", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},
        {"", ERR_ILLEGAL_INPUT_PARAMETER, 0, 0},
    };
    for (const HeaderCase &c : cases) {
        int header = -7, body = -7;
        EXPECT_EQ(Tvx_ParseBlockHeader(c.bytes.data(), static_cast<int>(c.bytes.size()), &header, &body), c.result)
            << c.bytes;
        if (c.result == 0) {
            EXPECT_EQ(header, c.headerLength) << c.bytes;
            EXPECT_EQ(body, c.bodyLength) << c.bytes;
        } else {
            EXPECT_EQ(header, -7) << c.bytes;
            EXPECT_EQ(body, -7) << c.bytes;
        }
    }
    // The length given counts, not the bytes behind it.
    int header = 0, body = 0;
    EXPECT_EQ(Tvx_ParseBlockHeader("#3012", 4, &header, &body), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ParseBlockHeader("#15", -1, &header, &body), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ParseBlockHeader(nullptr, 3, &header, &body), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ParseBlockHeader("#15", 3, nullptr, &body), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ParseBlockHeader("#15", 3, &header, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
}

TEST(Mac, BothSeparatorsParseOtherTextsLeaveTheBytesAlone) {
    const unsigned char expected[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    for (const char *text : {"0A-1B-2C-3D-4E-5F", "0A:1B:2C:3D:4E:5F"}) {
        unsigned char mac[6] = {};
        EXPECT_EQ(Tvx_ParseMac(text, mac), 0) << text;
        EXPECT_EQ(std::memcmp(mac, expected, 6), 0) << text;
    }
    for (const char *text : {"0a-1b-2c-3d-4e-5f", "0A-1B-2C:3D-4E-5F", "0A1B2C3D4E5F", "0A-1B-2C-3D-4E-5F-",
                             "0A-1B-2C-3D-4E", "", static_cast<const char *>(nullptr)}) {
        unsigned char mac[6];
        std::memset(mac, 0xEE, sizeof mac);
        EXPECT_EQ(Tvx_ParseMac(text, mac), ERR_ILLEGAL_INPUT_PARAMETER) << (text ? text : "null");
        for (unsigned char byte : mac) EXPECT_EQ(byte, 0xEE) << (text ? text : "null");
    }
    EXPECT_EQ(Tvx_ParseMac("0A-1B-2C-3D-4E-5F", nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
}

TEST(Address, TheBoardExportsCheckWithoutAnOpenLibrary) {
    En_Close();
    for (const char *good : {"127.0.0.1", "192.168.16.100", "10.1", "0177.0.0.1"}) {
        EXPECT_EQ(Tvx_CheckAddress(good), 0) << good;
    }
    for (const char *bad : {"", "myboard", "127.0.0.1 ", "127.0.0.x", "1234567890ABCDEF0", "-1",
                            static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(Tvx_CheckAddress(bad), ERR_ILLEGAL_INPUT_PARAMETER) << (bad ? bad : "null");
    }
}

struct VoltsCase {
    int code, offsetBinary, range;
    double volts;
};

TEST(AdVolts, EveryRangeBothCodingsAndTheLimits) {
    const VoltsCase cases[] = {
        {16384, 0, 0, 5.0},
        {-32768, 0, 0, -10.0},
        {32767, 0, 0, 10.0 * 32767 / 32768},
        {16384, 0, 1, 2.5},
        {0, 0, 2, 5.0},
        {-32768, 0, 2, 0.0},
        {-32768, 0, 3, 0.0},
        {32768, 1, 0, 0.0},
        {0, 1, 0, -10.0},
        {65535, 1, 3, 5.0 * 65535 / 65536},
        {49152, 1, 1, 2.5},
    };
    for (const VoltsCase &c : cases) {
        double volts = -99;
        EXPECT_EQ(Tvx_AdCodeToVolts(c.code, c.offsetBinary, c.range, &volts), 0);
        EXPECT_DOUBLE_EQ(volts, c.volts) << c.code << " " << c.offsetBinary << " " << c.range;
    }
    const VoltsCase bad[] = {{0, 0, 4, 0}, {0, 0, -1, 0}, {0, 2, 0, 0}, {-1, 1, 0, 0}, {65536, 1, 0, 0}, {32768, 0, 0, 0}, {-32769, 0, 0, 0}};
    for (const VoltsCase &c : bad) {
        double volts = -99;
        EXPECT_EQ(Tvx_AdCodeToVolts(c.code, c.offsetBinary, c.range, &volts), ERR_ILLEGAL_INPUT_PARAMETER);
        EXPECT_EQ(volts, -99);
    }
    EXPECT_EQ(Tvx_AdCodeToVolts(0, 0, 0, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
}

// The numbers are those of the version text, the revision letter as a
// base-36 digit ("3.97.F.02": 3, 97, 15, 2).
TEST(Version, NumbersOfTheVersionText) {
    char text[64] = {};
    int size = sizeof text;
    ASSERT_EQ(En_Get_Dll_Version(text, &size), 0);
    const std::string version = std::string(text).substr(std::strlen("Tolvex.dll Rev. "));
    const char letter = version[version.size() - 4];
    const int revision = letter <= '9' ? letter - '0' : letter - 'A' + 10;
    int major = -1, minor = -1, rev = -1, build = -1;
    ASSERT_EQ(Tvx_GetVersion(&major, &minor, &rev, &build), 0);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor), version.substr(0, version.size() - 5));
    EXPECT_EQ(rev, revision);
    EXPECT_EQ(build, std::atoi(version.c_str() + version.size() - 2));
    EXPECT_EQ(Tvx_GetVersion(nullptr, &minor, &rev, &build), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_GetVersion(&major, &minor, &rev, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
}

}  // namespace
