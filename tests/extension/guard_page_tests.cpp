// Every extension export with its buffers placed right before a page that
// cannot be touched (PROT_NONE): null pointers, zero and short sizes, sizes one
// short of the text give -1005 and write no byte; exact sizes fill the buffer
// and nothing beyond it. A byte read or written past a buffer ends the test
// with a fault.
#include <cstring>
#include <string>

#include "board_fixture.h"
#include "guarded_page.h"
#include "tolvex_ext.h"

using boardtest::BoardTest;
using boardtest::kBoard;
using tolvex_test::GuardedPage;

namespace {

class GuardPageTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        if (!page_.ready()) GTEST_SKIP() << "no guard page: mmap or mprotect failed";
    }
    GuardedPage page_;
};

// Each text export for each code and language: exact room, one byte short,
// none, and a null buffer.
TEST_F(GuardPageTest, CodeNamesAndMessagesFitExactlyOrAreRefused) {
    const int codes[] = {
#define TOLVEX_CODE(name, value, message) value,
        TOLVEX_RESULT_CODES(TOLVEX_CODE)
#undef TOLVEX_CODE
    };
    char probe[256];
    for (int code : codes) {
        for (int kind = 0; kind < 3; ++kind) {  // name, panel message, English message
            SCOPED_TRACE(std::to_string(code) + " kind " + std::to_string(kind));
            auto call = [&](char *buffer, int size) {
                return kind == 0 ? Tvx_ResultName(code, buffer, size) : Tvx_ResultMessage(code, kind - 1, buffer, size);
            };
            const int length = call(probe, sizeof probe);
            ASSERT_GT(length, 0);
            const int exact = length + 1;
            page_.Refill();
            char *buffer = page_.End(static_cast<size_t>(exact));
            EXPECT_EQ(call(buffer, exact), length);
            EXPECT_EQ(std::memcmp(buffer, probe, static_cast<size_t>(exact)), 0);
            EXPECT_TRUE(page_.UntouchedBut(buffer, static_cast<size_t>(exact)));

            page_.Refill();
            buffer = page_.End(static_cast<size_t>(length));
            EXPECT_EQ(call(buffer, length), ERR_ILLEGAL_INPUT_PARAMETER);
            EXPECT_EQ(call(page_.End(1), 1), ERR_ILLEGAL_INPUT_PARAMETER);
            EXPECT_EQ(call(page_.End(0), 0), ERR_ILLEGAL_INPUT_PARAMETER);
            EXPECT_EQ(call(nullptr, exact), ERR_ILLEGAL_INPUT_PARAMETER);
            EXPECT_TRUE(page_.Untouched());
        }
    }
}

TEST_F(GuardPageTest, ParsersReadNoByteBeyondTheirInput) {
    int *header = page_.End<int>(2);
    int *body = header + 1;
    EXPECT_EQ(Tvx_ParseBlockHeader(page_.End(5), 5, header, body), ERR_ILLEGAL_INPUT_PARAMETER);  // fill bytes
    std::memcpy(page_.End(5), "#3012", 5);
    EXPECT_EQ(Tvx_ParseBlockHeader(page_.End(5), 5, header, body), 0);
    EXPECT_EQ(*header, 5);
    EXPECT_EQ(*body, 12);
    page_.Refill();
    std::memcpy(page_.End(4), "#301", 4);  // one length digit short
    EXPECT_EQ(Tvx_ParseBlockHeader(page_.End(4), 4, page_.End<int>(2), page_.End<int>(1)),
              ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ParseBlockHeader(page_.End(4), 4, nullptr, page_.End<int>(1)), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_TRUE(page_.UntouchedBut(page_.End(4), 4));

    page_.Refill();
    unsigned char mac[6];
    EXPECT_EQ(Tvx_ParseMac(page_.Text("0A-1B-2C-3D-4E-5F"), mac), 0);
    EXPECT_EQ(mac[5], 0x5F);
    EXPECT_EQ(Tvx_ParseMac(page_.Text("0A-1B"), mac), ERR_ILLEGAL_INPUT_PARAMETER);
    page_.Refill();
    const char *text = "0A-1B-2C-3D-4E-5F";
    EXPECT_EQ(Tvx_ParseMac(text, page_.End<unsigned char>(6)), 0);
    EXPECT_TRUE(page_.UntouchedBut(page_.End(6), 6));
    page_.Refill();
    EXPECT_EQ(Tvx_ParseMac("0A-1B-2C-3D-4E-5G", page_.End<unsigned char>(6)), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_TRUE(page_.Untouched());

    EXPECT_EQ(Tvx_CheckAddress(page_.Text("127.0.0.1")), 0);
    EXPECT_EQ(Tvx_CheckAddress(page_.Text("1234567890ABCDEF0")), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_CheckAddress(page_.Text("")), ERR_ILLEGAL_INPUT_PARAMETER);
}

TEST_F(GuardPageTest, NumberOutputsAreWrittenOnlyOnSuccess) {
    double *volts = page_.End<double>(1);
    EXPECT_EQ(Tvx_AdCodeToVolts(16384, 0, 0, volts), 0);
    EXPECT_EQ(*volts, 5.0);
    page_.Refill();
    EXPECT_EQ(Tvx_AdCodeToVolts(16384, 0, 4, volts), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdCodeToVolts(65536, 1, 0, volts), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_TRUE(page_.Untouched());

    int *numbers = page_.End<int>(4);
    EXPECT_EQ(Tvx_GetVersion(numbers, numbers + 1, numbers + 2, numbers + 3), 0);
    EXPECT_EQ(numbers[0], 3);
    page_.Refill();
    EXPECT_EQ(Tvx_GetVersion(numbers, numbers + 1, nullptr, numbers + 3), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_TRUE(page_.Untouched());
}

TEST_F(GuardPageTest, ScanArgumentsAreCheckedBeforeAnythingIsSent) {
    En_Close();  // an empty broadcast table: nothing can be sent
    TvxModule *one = page_.End<TvxModule>(1);
    int *overflow = page_.End<int>(1);
    EXPECT_EQ(Tvx_Scan(100, one, -1, overflow), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_Scan(100, nullptr, 1, overflow), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_Scan(0, one, 1, overflow), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_Scan(600001, one, 1, overflow), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_Scan(100, one, 1, overflow), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(Tvx_Scan(100, nullptr, 0, nullptr), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_TRUE(page_.Untouched());
    En_Open();
    tolvex::LinkState = tolvex::kReady;
}

TEST_F(GuardPageTest, AdOutputsEndAtTheirLastField) {
    int *status = page_.End<int>(4);
    ASSERT_EQ(Tvx_AdStatus(kBoard, status), 0);
    int *codes = page_.End<int>(12);
    ASSERT_EQ(Tvx_AdReadAll(kBoard, codes, codes + 8), 0);
    page_.Refill();
    EXPECT_EQ(Tvx_AdStatus(page_.Text("board"), page_.End<int>(10)), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdReadAll(kBoard, page_.End<int>(8), nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdReadAll(kBoard, nullptr, page_.End<int>(4)), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_TRUE(page_.UntouchedBut(page_.End(6), 6));
    EXPECT_EQ(Wire(), (std::vector<std::string>{"r\r", "r\r", "c\r"}));
}

}  // namespace
