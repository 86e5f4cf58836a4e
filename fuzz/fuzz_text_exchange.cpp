// En_SendRecvStr and En_SendRecvBytes against a board whose reply bytes,
// chunking and transport faults come from the input.
//
// Input: mode, size, delimiter low byte, delimiter high byte, K, reply bytes,
// K control bytes (fuzzed_platform.h). Mode bits: 0 block-aware export, 1 the
// board stays silent at the end instead of closing, 2 no length cell, 3 send
// nothing (listen only), 4 En_SendStr (the reply bytes are never read).
#include <cstring>
#include <vector>

#include "fuzzed_platform.h"
#include "harness_support.h"
#include "reply_rule.h"

namespace {

constexpr unsigned char kCanary = 0xA5;
constexpr char kCommand[] = ":DATA?\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzedplatform::Input input(data, size);
    const std::uint8_t mode = input.Param();
    const int replySize = static_cast<int>(input.Param()) - 4;
    const int delimiter = input.Param() | (input.Param() << 8);
    const bool blocks = mode & 1;
    const bool noLength = mode & 4;
    const int dataLen = (mode & 8) ? 0 : static_cast<int>(sizeof kCommand - 1);

    harness::OpenLibrary();
    fuzzedplatform::Load(input);
    if (mode & 2) fuzzedplatform::SetStreamEnd(fuzzedplatform::StreamEnd::Stall);

    if (mode & 16) {
        const int rc = En_SendStr(harness::kBoardAddress, kCommand, dataLen);
        harness::RequireNothingLeft();
        if (dataLen < 1) {
            fuzzedplatform::Require(rc == ERR_ILLEGAL_INPUT_PARAMETER && fuzzedplatform::Observed().connects == 0,
                                    "empty send not refused before connecting");
        } else {
            fuzzedplatform::Require(rc == 0 || harness::IsExchangeFailure(rc), "undocumented result code");
            fuzzedplatform::Require(fuzzedplatform::DeliveredOnConnection().empty(), "a send-only call read from the board");
            if (rc == 0) fuzzedplatform::Require(fuzzedplatform::SentPerConnection().back() == kCommand, "command changed");
        }
        return 0;
    }

    // Exactly the size the caller declares, so any write past it is caught.
    const std::size_t room = replySize > 0 ? static_cast<std::size_t>(replySize) : 0;
    std::vector<unsigned char> reply(room, kCanary);
    unsigned char *replyPtr = room > 0 ? reply.data() : new unsigned char[0];
    int replyLen = replySize;
    int *lenPtr = noLength ? nullptr : &replyLen;

    const int rc = blocks ? En_SendRecvBytes(harness::kBoardAddress, kCommand, dataLen, replyPtr, lenPtr, delimiter)
                          : En_SendRecvStr(harness::kBoardAddress, kCommand, dataLen,
                                           reinterpret_cast<char *>(replyPtr), lenPtr, delimiter);
    if (room == 0) delete[] replyPtr;
    harness::RequireNothingLeft();

    const bool collects = !noLength && replySize >= 1;
    const auto &seen = fuzzedplatform::Observed();
    if (dataLen < 1 && !collects) {
        fuzzedplatform::Require(rc == ERR_ILLEGAL_INPUT_PARAMETER && seen.connects == 0,
                                "listen-only call without a reply buffer was not refused before connecting");
        return 0;
    }
    fuzzedplatform::Require(rc == 0 || harness::IsExchangeFailure(rc), "undocumented result code");
    const auto &delivered = fuzzedplatform::DeliveredOnConnection();
    if (!collects) {
        fuzzedplatform::Require(delivered.empty(), "a send without reply read from the board");
        fuzzedplatform::Require(replyLen == replySize || (!noLength && rc == 0 && replyLen == 0),
                                "length cell changed by a send without reply");
        return 0;
    }
    if (rc == 0 && dataLen > 0) {
        fuzzedplatform::Require(fuzzedplatform::SentPerConnection().back() == kCommand, "command bytes changed on the wire");
    }

    bool complete = false;
    const int expected =
        replyrule::ExpectedStored(delivered.data(), delivered.size(), replySize, delimiter, blocks, &complete);
    if (rc == 0) {
        fuzzedplatform::Require(complete || seen.closedByBoard, "success without a complete reply or a close");
        fuzzedplatform::Require(replyLen == expected, "stored count differs from the reply's end");
        fuzzedplatform::Require(replyLen >= 0 && replyLen <= replySize, "stored count beyond the caller's size");
    } else {
        fuzzedplatform::Require(!complete, "a complete reply reported as a failure");
        fuzzedplatform::Require(replyLen == replySize, "length cell written on failure");
    }
    const std::size_t stored = rc == 0 ? static_cast<std::size_t>(replyLen) : delivered.size();
    fuzzedplatform::Require(stored <= room, "more bytes stored than the buffer holds");
    fuzzedplatform::Require(stored == 0 || std::memcmp(reply.data(), delivered.data(), stored) == 0, "reply bytes differ from the board's");
    for (std::size_t i = stored; i < room; ++i) {
        fuzzedplatform::Require(reply[i] == kCanary, "reply buffer written past the stored bytes");
    }
    return 0;
}
