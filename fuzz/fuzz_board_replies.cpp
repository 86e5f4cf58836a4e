// The single-letter board commands (digital I/O, firmware version, AD and DA
// converter) against a board whose replies, chunking and transport faults
// come from the input: the reply collection up to CR or the expected length,
// the refusal test, and every decoder of the reply fields.
//
// Input: export selector, argument, K, reply bytes (the replies of all the
// connections of the call, one after the other), K control bytes.
#include <cstring>
#include <vector>

#include "fuzzed_platform.h"
#include "harness_support.h"

namespace {

using fuzzedplatform::Require;
using harness::IsExchangeFailure;
using harness::kBoardAddress;

constexpr unsigned short kCanaryWord = 0xA5A5;
constexpr char kCanaryChar = 0x5A;

bool IsBoardFailure(int rc) { return IsExchangeFailure(rc) || rc == ERR_READOVERLENGTH || rc == ERR_COMMANDREFUSED; }

// A reading whose outputs stay untouched on failure (AD) or become 0 (DA).
void CheckWords(const std::vector<unsigned short> &words, int rc, bool zeroOnFailure) {
    if (rc == 0) return;
    for (unsigned short w : words) {
        Require(w == (zeroOnFailure ? 0 : kCanaryWord), zeroOnFailure ? "DA outputs not zeroed on failure"
                                                                      : "AD outputs written on failure");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzedplatform::Input input(data, size);
    const int selector = input.Param() % 18;
    const std::uint8_t argument = input.Param();

    harness::OpenLibrary();
    fuzzedplatform::Load(input);

    int rc = 0;
    switch (selector) {
        case 0:
        case 1: {
            rc = selector == 0 ? Kv_IO_Get_Do(kBoardAddress) : Kv_IO_Get_Di(kBoardAddress);
            Require((rc >= 0 && rc <= 255) || IsBoardFailure(rc), "state byte outside 0..255");
            break;
        }
        case 2: rc = Kv_IO_Set_Do(kBoardAddress, argument & 1); break;
        case 3: {
            const int textLen = static_cast<int>(argument % 70) - 2;  // -2..67
            if (textLen == 0) break;
            // Exactly textLen bytes of room: a longer copy is caught.
            const std::size_t roomSize = textLen > 0 ? static_cast<std::size_t>(textLen) : 1;
            char *room = new char[roomSize];
            std::memset(room, kCanaryChar, roomSize);
            rc = Kv_Get_Firm_Version(kBoardAddress, room, textLen);
            std::size_t untouchedFrom = 0;
            if (rc == 0 && textLen > 0) {
                // The copy stops after the NUL, at the latest the one after the 20 text bytes.
                const std::size_t limit = roomSize < 21 ? roomSize : 21;
                untouchedFrom = limit;
                for (std::size_t i = 0; i < limit; ++i) {
                    if (room[i] == '\0') {
                        untouchedFrom = i + 1;
                        break;
                    }
                }
                Require(textLen <= 20 || room[untouchedFrom - 1] == '\0', "version text without its NUL");
            }
            for (std::size_t i = untouchedFrom; i < roomSize; ++i) {
                Require(room[i] == kCanaryChar, "version text written past its end, on failure or with a negative size");
            }
            delete[] room;
            break;
        }
        case 4:
        case 5: {
            const int count = selector == 4 ? 1 : 1 + argument % 8;
            std::vector<unsigned short> words(static_cast<std::size_t>(count), kCanaryWord);
            rc = selector == 4 ? Kv_Ranu_AD_Get(kBoardAddress, 1 + argument % 8, words.data())
                               : Kv_Ranu_AD_Get_MultiChannel(kBoardAddress, count, words.data());
            Require(rc == 0 || IsBoardFailure(rc) || rc == ERR_MIDDLE_GETIOSTATE, "undocumented AD result");
            CheckWords(words, rc, false);
            break;
        }
        case 6: {
            unsigned short first = kCanaryWord, second = kCanaryWord;
            rc = Kv_Ranu_AD_Get_Cyclic(kBoardAddress, &first, &second);
            Require(first <= 15 && second <= 15, "cyclic digits beyond 4 bits");
            break;
        }
        case 7: rc = Kv_Ranu_AD_Set_OffsetBinary(kBoardAddress, argument & 1); break;
        case 8: rc = Kv_Ranu_AD_Set_Range(kBoardAddress, argument & 3); break;
        case 9: rc = Kv_Ranu_AD_Set_ScanSpeed(kBoardAddress, argument); break;
        case 10: rc = Kv_Ranu_AD_Set_NumOfSampling(kBoardAddress, argument == 0 ? 1 : argument); break;
        case 11: rc = Kv_Ranu_AD_Set_Cyclic(kBoardAddress, argument >> 4, argument); break;
        case 12:
        case 13: {
            const int count = selector == 12 ? 1 : 1 + argument % 4;
            std::vector<unsigned short> words(static_cast<std::size_t>(count), kCanaryWord);
            rc = selector == 12 ? Kv_Delo_DA_Get(kBoardAddress, 1 + argument % 4, words.data())
                                : Kv_Delo_DA_Get_MultiChannel(kBoardAddress, count, words.data());
            CheckWords(words, rc, true);
            break;
        }
        case 14: rc = Kv_Delo_DA_Set(kBoardAddress, 1 + argument % 4, static_cast<int>(argument) * 16 - 2048); break;
        case 15:
        case 16: {
            // Exactly `count` values: channels beyond it must not be read from the array.
            const int count = selector == 15 ? 4 : 1 + argument % 3;
            std::vector<short> values(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) values[static_cast<std::size_t>(k)] = static_cast<short>(argument * 15 - 2048 + k);
            rc = Kv_Delo_DA_Set_MultiChannel(kBoardAddress, count, values.data());
            break;
        }
        default: rc = Kv_Ranu_AD_Set_ChannelInterval(kBoardAddress, argument == 0 ? 255 : argument); break;
    }
    harness::RequireNothingLeft();
    Require(rc >= 0 || IsBoardFailure(rc) || rc == ERR_MIDDLE_GETIOSTATE || (selector == 3 && rc == ERR_ILLEGAL_INPUT_PARAMETER),
            "undocumented result code");
    return 0;
}
