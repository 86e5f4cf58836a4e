// Pin service exchanges: one connection, one send of the whole packet, reads
// until the expected answer length, release.
#include "pin_service.h"

#include "link.h"
#include "tolvex.h"
#include "trace.h"

namespace tolvex {

char GpioAddress[kGpioAddressSize];
unsigned char GpioPacket[kReadPacketLength];
unsigned char GpioReply[kGpioReplySize];

namespace {

constexpr unsigned char kClockHigh = 0x02;
constexpr unsigned char kPin2Mask = 0x04;
constexpr int kValueBits = 7;
constexpr int kFirstSampleByte = 16;  // byte 1 of the answer to entry 3

// The entries of both packets that clock one value bit out, bit 0 first.
void PutValueBits(int firstEntry, int value) {
    for (int bit = 0; bit < kValueBits; ++bit) {
        const unsigned char data = static_cast<unsigned char>((value >> bit) & 1);
        PutPinEntry(firstEntry + 2 * bit, kPinCommand, static_cast<unsigned char>(kClockHigh + data));
        PutPinEntry(firstEntry + 2 * bit + 1, kPinCommand, 0);
    }
}

int Sample(int k) { return (GpioReply[kFirstSampleByte + kPinAnswerSize * k] & kPin2Mask) ? 1 : 0; }

int StatusOfNibble(int nibble) {
    switch (nibble) {
        case 15: return 0;
        case 14: return 1;
        case 12: return 7;
        case 8: return 31;
        default: return 127;
    }
}

// Checks the address text and keeps a copy of it in GpioAddress, where the
// exchange takes it from. false when the text is no device address.
bool PrepareAddress(const char *address) {
    if (CheckDeviceAddress(address) != 0) return false;
    int i = 0;
    for (; address[i] != '\0' && i < kGpioAddressSize - 1; ++i) GpioAddress[i] = address[i];
    GpioAddress[i] = '\0';
    return true;
}

int ReadExchange(const char *address, int value, int flag, int *readValue, int *readStatus) {
    if (!PrepareAddress(address)) return ERR_ILLEGAL_INPUT_PARAMETER;
    BuildReadPacket(value, flag);
    int received = 0;
    const int result = GpioExchange(kReadPacketLength, kReadAnswerLength, &received);
    if (result != 0) return result;
    int status = 0;
    int decoded = 0;
    DecodeReadReply(received, &status, &decoded);
    if (readValue != nullptr) *readValue = decoded;
    if (readStatus != nullptr) *readStatus = status;
    return 0;
}

}  // namespace

void PutPinEntry(int position, unsigned char command, unsigned char pins) {
    unsigned char *entry = GpioPacket + position * kPinEntrySize;
    entry[0] = command;
    entry[1] = 0x03;  // mask: pins 0 and 1, little-endian
    entry[2] = entry[3] = entry[4] = 0x00;
    entry[5] = pins;
    entry[6] = entry[7] = entry[8] = 0x00;
}

void BuildWritePacket(int value) {
    PutValueBits(0, value);
    PutPinEntry(14, kPinCommand, 3);
    PutPinEntry(15, kPinCommand, 1);
    PutPinEntry(16, kPinCommand, 0);
}

void BuildReadPacket(int value, int flag) {
    PutPinEntry(0, kPinCommand, 2);
    PutPinEntry(1, kPinCommand, 1);
    PutPinEntry(2, kPinCommand, 0);
    PutValueBits(3, value);
    PutPinEntry(17, kPinCommand, static_cast<unsigned char>(kClockHigh + flag));
    PutPinEntry(18, kPinCommand, 1);
    PutPinEntry(19, kPinCommand, 0);
}

int GpioCollectReply(int expectedLength, int *received) {
    int total = 0;
    for (;;) {
        int count = 0;
        const int result = TcpReceiveAvailable(GpioReply + total, kGpioReplySize - total, &count);
        if (result != 0) {
            *received = total;
            return result;
        }
        total += count;
        if (total == expectedLength) {
            *received = total;
            return 0;
        }
        if (total > expectedLength) {
            *received = expectedLength;
            return ERR_UNEXPECTEDEVENT_ONREAD;
        }
    }
}

int GpioExchange(int sendLength, int expectedLength, int *received) {
    *received = 0;
    int result = TcpConnect(GpioAddress, kPinServicePort);
    if (result != 0) return result;
    result = TcpSend(reinterpret_cast<const char *>(GpioPacket), sendLength);
    if (result == 0) result = GpioCollectReply(expectedLength, received);
    TcpRelease();  // -400 after a failed step, which has released already
    return result;
}

void DecodeReadReply(int /*received*/, int *status, int *value) {
    int decoded = 0;
    for (int k = 0; k < kValueBits; ++k) decoded |= Sample(k) << k;
    int nibble = 0;
    for (int k = 0; k < 4; ++k) nibble |= Sample(8 + k) << k;
    *value = decoded;
    *status = StatusOfNibble(nibble);
}

}  // namespace tolvex

using namespace tolvex;

namespace {

int WriteValue(const char *address, int value, unsigned char *gpioReply, short *gpioReplyLen) {
    if (!PrepareAddress(address)) return ERR_ILLEGAL_INPUT_PARAMETER;
    BuildWritePacket(value);
    int received = 0;
    const int result = GpioExchange(kWritePacketLength, kWriteAnswerLength, &received);
    if (gpioReply != nullptr) {
        for (int i = 0; i < received; ++i) gpioReply[i] = GpioReply[i];
    }
    if (gpioReplyLen != nullptr) *gpioReplyLen = static_cast<short>(received);
    return result;
}

}  // namespace

TOLVEX_API int TOLVEX_CALL Gpio_InOuts(const char *address, int value, unsigned char *gpioReply,
                                       short *gpioReplyLen) {
    trace::TracedCall call("Gpio_InOuts", {trace::Address(address), trace::Int("value", value),
                                           trace::Buffer("gpioReply", gpioReply),
                                           trace::Buffer("gpioReplyLen", gpioReplyLen)});
    return call.Return(WriteValue(address, value, gpioReply, gpioReplyLen),
                       {trace::ShortAt("gpioReplyLen", gpioReplyLen)});
}

TOLVEX_API int TOLVEX_CALL Kv_Output(const char *address, int value) {
    trace::TracedCall call("Kv_Output", {trace::Address(address), trace::Int("value", value)});
    return call.Return(WriteValue(address, value, nullptr, nullptr));
}

TOLVEX_API int TOLVEX_CALL Kv_InOut(const char *address, int value, int *readValue, int *readStatus) {
    trace::TracedCall call("Kv_InOut", {trace::Address(address), trace::Int("value", value),
                                        trace::Buffer("readValue", readValue),
                                        trace::Buffer("readStatus", readStatus)});
    return call.Return(
        ReadExchange(address, value, 1, readValue, readStatus),
        {trace::IntAt("readValue", readValue), trace::IntAt("readStatus", readStatus)});
}

TOLVEX_API int TOLVEX_CALL Kv_Input(const char *address, int *readValue, int *readStatus) {
    trace::TracedCall call("Kv_Input",
                           {trace::Address(address), trace::Buffer("readValue", readValue),
                            trace::Buffer("readStatus", readStatus)});
    return call.Return(
        ReadExchange(address, 0, 0, readValue, readStatus),
        {trace::IntAt("readValue", readValue), trace::IntAt("readStatus", readStatus)});
}
