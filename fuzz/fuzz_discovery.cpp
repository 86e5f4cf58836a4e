// En_Get_IPAddress over a PC whose adapters, and the datagrams that answer on
// each network, come from the input: the MAC text parse, the walk over the
// broadcast table, the reply length and MAC checks, the source address text.
//
// Input: adapter count, one flag byte per adapter (bit 0 loopback, bit 1
// point-to-point), MAC choice (0 and 1: a fixed valid text with "-" or ":";
// otherwise 18 more bytes as the text), buffer size, K, datagrams (length,
// 4 source address bytes, body), K control bytes.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzzed_platform.h"
#include "harness_support.h"

namespace {

using fuzzedplatform::Require;
using tolvex::platform::InterfaceEntry;

constexpr char kCanary = 0x5A;

std::string Dotted(std::uint32_t address) {
    const auto *o = reinterpret_cast<const std::uint8_t *>(&address);
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." + std::to_string(o[3]);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The documented MAC text: six upper-case pairs, five equal separators "-" or ":".
bool ParseMac(const char *text, std::uint8_t mac[6]) {
    if (std::strlen(text) != 17) return false;
    const char separator = text[2];
    if (separator != '-' && separator != ':') return false;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && text[3 * i - 1] != separator) return false;
        const int high = HexValue(text[3 * i]), low = HexValue(text[3 * i + 1]);
        if (high < 0 || low < 0) return false;
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzedplatform::Input input(data, size);
    const int adapters = input.Param() % 23;
    std::vector<InterfaceEntry> list;
    int kept = 0;
    for (int i = 0; i < adapters; ++i) {
        const std::uint8_t flags = input.Param();
        std::uint32_t wanted = tolvex::platform::kInterfaceUp;
        if (flags & 1) wanted |= tolvex::platform::kInterfaceLoopback;
        if (flags & 2) wanted |= tolvex::platform::kInterfacePointToPoint;
        if ((flags & 3) == 0) ++kept;
        const std::string address = "10." + std::to_string(i) + ".0.1";
        list.push_back({wanted, inet_addr(address.c_str()), inet_addr("255.255.0.0")});
    }
    char macText[18] = "0A-1B-2C-3D-4E-5F";
    const std::uint8_t macChoice = input.Param();
    if (macChoice == 1) std::strcpy(macText, "0A:1B:2C:3D:4E:5F");
    if (macChoice > 1) {
        for (char &c : macText) c = static_cast<char>(input.Param());
        macText[17] = '\0';
    }
    const int bufferSize = 12 + input.Param() % 30;

    fuzzedplatform::Load(nullptr, 0, nullptr, 0);  // the open itself runs without faults
    fuzzedplatform::SetInterfaces(list);
    fuzzedplatform::SetStreamEnd(fuzzedplatform::StreamEnd::Close);
    const int opened = En_Open();
    Require(opened == 0 || adapters > 20 || kept == 0, "open refused a usable adapter list");
    const int stateBefore = tolvex::LinkState;
    fuzzedplatform::Load(input);

    std::vector<char> ipText(static_cast<std::size_t>(bufferSize), kCanary);
    int ipTextLen = bufferSize;
    const int rc = En_Get_IPAddress(macText, ipText.data(), &ipTextLen);

    Require(tolvex::LinkState == stateBefore, "LinkState changed by discovery");
    Require(fuzzedplatform::Observed().socketsOpen == 0 && fuzzedplatform::Observed().eventsOpen == 0,
            "a socket or event was left open");
    Require(tolvex::LinkSocket == tolvex::platform::kNoSocket && tolvex::LinkEvent == tolvex::platform::kNoEvent,
            "library still holds a handle");

    std::uint8_t mac[6];
    const bool validMac = ParseMac(macText, mac);
    if (!validMac || bufferSize < 16) {
        Require(rc == ERR_ILLEGAL_INPUT_PARAMETER, "bad MAC text or small buffer not refused");
        for (char c : ipText) Require(c == kCanary, "buffer written after a refused argument");
        Require(fuzzedplatform::Observed().datagramSockets == 0, "traffic after a refused argument");
        return 0;
    }
    Require(ipTextLen == bufferSize || rc == 0, "length cell written on failure");
    if (opened != 0) {
        Require(rc == ERR_ILLEGALSTATE_ONCONNECTION && fuzzedplatform::Observed().datagramSockets == 0,
                "discovery on an empty broadcast table");
    }
    Require(fuzzedplatform::Observed().datagramSockets <= kept, "more than one query per network");
    if (rc != 0) {
        Require(harness::OneOf(rc, {ERR_ILLEGALSTATE_ONCONNECTION, ERR_NODEVICEWITHMAC, ERR_UDP_SOCKET,
                                    ERR_WSACREATEEVENT, ERR_UDP_SENDTO, ERR_UDP_CANNOTSENDFULLDATA, ERR_EVENTSELECT,
                                    ERR_NETWORKEVENT_ONREAD, ERR_UDP_UNEXPECTEDEVENT_ONREAD, ERR_UDP_RECV,
                                    ERR_UDP_ILLEGAL_RECV_DATA_BYTE}),
                "undocumented discovery result");
        Require(ipText[0] == '\0', "no empty answer text on failure");
        return 0;
    }
    // A match: the answer is the source of the last datagram read, which
    // carried the MAC at offset 24.
    Require(!fuzzedplatform::DatagramSources().empty(), "a match without any datagram");
    const std::string expected = Dotted(fuzzedplatform::DatagramSources().back());
    Require(std::string(ipText.data()) == expected, "answer is not the reply's source address");
    Require(ipTextLen == static_cast<int>(expected.size()), "answer length differs from its text");
    const auto &bytes = fuzzedplatform::DeliveredInTotal();
    Require(bytes.size() >= 30 && std::memcmp(bytes.data() + bytes.size() - 6, mac, 6) == 0,
            "matched a reply that does not carry the MAC");
    return 0;
}
