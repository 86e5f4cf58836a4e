// Address assignment over the TCP primitives. The new address must lie in the
// network of the first broadcast entry; the neighbour entry is requested from
// a system tool that the library does not wait for.
#include "address_assignment.h"

#include <cstdint>

#include "discovery.h"
#include "export_alias.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

namespace tolvex {
namespace {

constexpr int kRecordPauseMs = 100;       // after each record
constexpr int kBeforeSetupPauseMs = 100;  // after the module's second answer
constexpr int kSetupReceiveArea = 100;

constexpr int kMinBitCount = 0;
constexpr int kMaxBitCount = 32;

// Record: count, offset (high byte first), type, data, final 0xFF.
int BuildRecord(unsigned char *record, unsigned char count, unsigned offset, unsigned char type,
                const unsigned char *data) {
    record[0] = count;
    record[1] = static_cast<unsigned char>(offset >> 8);
    record[2] = static_cast<unsigned char>(offset & 0xFF);
    record[3] = type;
    for (int i = 0; i < count; ++i) record[4 + i] = data != nullptr ? data[i] : 0x00;
    record[4 + count] = 0xFF;
    return count + 5;
}

}  // namespace

void ByteToHexPair(char out[2], unsigned char value) {
    const unsigned char nibbles[2] = {static_cast<unsigned char>(value >> 4),
                                      static_cast<unsigned char>(value & 0x0F)};
    for (int i = 0; i < 2; ++i) {
        out[i] = static_cast<char>(nibbles[i] < 10 ? '0' + nibbles[i] : 'A' + nibbles[i] - 10);
    }
}

int SendHexRecord(const unsigned char *bytes, int count) {
    char line[kLongestRecordLine];
    line[0] = ':';
    for (int i = 0; i < count; ++i) ByteToHexPair(line + 1 + 2 * i, bytes[i]);
    line[1 + 2 * count] = '\\';
    return TcpSend(line, 2 * count + 2);
}

int SendSetupRecords(unsigned char octet0, unsigned char octet1, unsigned char octet2,
                     unsigned char octet3, int bitCount) {
    // Block bytes 0x00-0x1F: new address, bit count and the module's fixed values.
    unsigned char first[32] = {};
    first[0] = octet0;
    first[1] = octet1;
    first[2] = octet2;
    first[3] = octet3;
    first[6] = static_cast<unsigned char>(bitCount & 0xFF);
    first[16] = 0x4C;
    first[17] = 0x01;
    first[20] = 0xB1;
    first[21] = 0x36;
    first[28] = 0xC0;

    struct RecordPlan {
        unsigned char count;
        unsigned offset;
        unsigned char type;
        const unsigned char *data;
    };
    const RecordPlan plans[kSetupRecordCount] = {
        {0x20, 0x0000, 0x10, first},
        {0x20, 0x0020, 0x10, nullptr},
        {0x20, 0x0040, 0x10, nullptr},
        {0x18, 0x0060, 0x10, nullptr},
        {0x00, 0x0000, 0x01, nullptr},
    };
    unsigned char record[kLongestRecord];
    for (const RecordPlan &plan : plans) {
        const int length = BuildRecord(record, plan.count, plan.offset, plan.type, plan.data);
        const int result = SendHexRecord(record, length);
        if (result != 0) return result;
        platform::SleepMs(kRecordPauseMs);
    }
    return 0;
}

void SendCommandLine(const char *text, int length) {
    if (TcpSend(text, length) == 0) TcpSend("\r", 1);
}

void ProbePortOne(const char *newAddress) {
    if (TcpConnect(newAddress, kProbePort) == 0) TcpRelease();
}

int RunSetupExchange(const char *newAddress, int bitCount) {
    const std::uint32_t address = platform::ParseDottedAddress(newAddress);
    if (address == platform::kAddressNone) return ERR_ILLEGAL_INPUT_PARAMETER;
    // Network byte order: the octets lie in memory in the order of the text.
    unsigned char octets[4];
    for (int i = 0; i < 4; ++i) octets[i] = reinterpret_cast<const unsigned char *>(&address)[i];

    int result = TcpConnect(newAddress, kSetupPort);
    if (result != 0) return result;
    unsigned char answer[kSetupReceiveArea];
    int count = 0;
    if ((result = TcpReceive(answer, &count)) != 0) return result;
    if ((result = TcpSend("M", 1)) != 0) return result;
    if ((result = TcpReceive(answer, &count)) != 0) return result;
    platform::SleepMs(kBeforeSetupPauseMs);

    // A failed send here has already ended the connection: later sends are
    // refused without traffic and the release reports -400.
    SendCommandLine("S0", 2);
    SendSetupRecords(octets[0], octets[1], octets[2], octets[3], bitCount);
    SendCommandLine("RS", 2);
    return TcpRelease();
}

}  // namespace tolvex

using namespace tolvex;

namespace {

int AssignAddress(const char *macText, const char *newIpText, int bitCount) {
    if (BroadcastTable[0][0] == '\0') return ERR_ILLEGALSTATE_ONCONNECTION;
    unsigned char mac[kMacLength];
    if (ParseMacText(macText, mac) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (bitCount < kMinBitCount || bitCount > kMaxBitCount) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (newIpText == nullptr || CheckDeviceAddress(newIpText) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;

    const std::uint32_t broadcast = platform::ParseDottedAddress(BroadcastTable[0]);
    const std::uint32_t address = platform::ParseDottedAddress(newIpText);
    if (address == platform::kAddressNone) return ERR_ILLEGAL_INPUT_PARAMETER;
    // Every 1 bit of the new address must be 1 in the first network's broadcast address.
    if ((address & broadcast) != address) return ERR_INPUTED_IP_MAY_UNREACHABLE;

    platform::StartNeighbourEntryTool(newIpText, macText);
    ProbePortOne(newIpText);
    return RunSetupExchange(newIpText, bitCount);
}

}  // namespace

TOLVEX_API int TOLVEX_CALL En_Set_IPAddress(const char *macText, const char *newIpText,
                                            int bitCount) {
    trace::TracedCall call("En_Set_IPAddress", {trace::MacText("macText", macText),
                                                trace::AddressText("newIpText", newIpText),
                                                trace::Int("bitCount", bitCount)});
    return call.Return(AssignAddress(macText, newIpText, bitCount));
}

TOLVEX_EXPORT_ALIAS(Kv_Set_IPAddress, En_Set_IPAddress)
