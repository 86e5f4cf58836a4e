// The pin service exports against a module whose answer bytes, chunking and
// transport faults come from the input: the collection up to the expected
// answer length in a 112-byte area, the copy to the caller, the pin 2 decode.
//
// Input: export selector, value, K, answer bytes, K control bytes.
#include <cstring>
#include <vector>

#include "fuzzed_platform.h"
#include "harness_support.h"
#include "pin_service.h"

namespace {

using fuzzedplatform::Require;
using harness::kBoardAddress;

constexpr int kCanary = 0x5A5A5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzedplatform::Input input(data, size);
    const int selector = input.Param() % 4;
    const int value = static_cast<int>(input.Param()) | (static_cast<int>(input.Param()) << 8);

    harness::OpenLibrary();
    fuzzedplatform::Load(input);

    int rc = 0;
    const auto &delivered = fuzzedplatform::DeliveredOnConnection();
    if (selector == 0) {
        // The caller's buffer has room for exactly one write answer.
        auto *answer = new unsigned char[tolvex::kWriteAnswerLength];
        std::memset(answer, 0xA5, tolvex::kWriteAnswerLength);
        short answerLen = -7;
        rc = Gpio_InOuts(kBoardAddress, value, answer, &answerLen);
        Require(answerLen >= 0 && answerLen <= tolvex::kWriteAnswerLength, "answer count beyond 85");
        Require(rc != 0 || answerLen == tolvex::kWriteAnswerLength, "success without the whole answer");
        const std::size_t copied = static_cast<std::size_t>(answerLen);
        Require(copied <= delivered.size(), "more answer bytes reported than arrived");
        Require(copied == 0 || std::memcmp(answer, delivered.data(), copied) == 0, "answer bytes differ from the module's");
        for (std::size_t i = copied; i < tolvex::kWriteAnswerLength; ++i) {
            Require(answer[i] == 0xA5, "answer buffer written past the count");
        }
        delete[] answer;
    } else if (selector == 1) {
        rc = Kv_Output(kBoardAddress, value);
    } else {
        int readValue = kCanary, readStatus = kCanary;
        rc = selector == 2 ? Kv_InOut(kBoardAddress, value, &readValue, &readStatus)
                           : Kv_Input(kBoardAddress, &readValue, &readStatus);
        if (rc == 0) {
            Require(readValue >= 0 && readValue <= 127, "read value beyond 7 bits");
            Require(harness::OneOf(readStatus, {0, 1, 7, 31, 127}), "read status outside its table");
        } else {
            Require(readValue == kCanary && readStatus == kCanary, "outputs written on failure");
        }
    }
    harness::RequireNothingLeft();
    Require(rc == 0 || harness::IsExchangeFailure(rc), "undocumented result code");
    const auto &sent = fuzzedplatform::SentPerConnection();
    if (rc == 0) {
        const std::size_t expected = selector < 2 ? tolvex::kWritePacketLength : tolvex::kReadPacketLength;
        Require(sent.size() == 1 && sent[0].size() == expected, "packet not sent whole in one exchange");
    }
    return 0;
}
