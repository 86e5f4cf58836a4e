// The network module's pin service on TCP 30704: 9-byte entries that set the
// two lowest pins, 5 answer bytes per entry. A clocked serial exchange runs
// through the pins: bit 0 data, bit 1 clock, bit 2 sampled from the answers.
#ifndef TOLVEX_PIN_SERVICE_H
#define TOLVEX_PIN_SERVICE_H

namespace tolvex {

inline constexpr int kPinServicePort = 30704;
inline constexpr int kPinEntrySize = 9;
inline constexpr int kPinAnswerSize = 5;
inline constexpr int kWritePacketEntries = 17;
inline constexpr int kReadPacketEntries = 20;
inline constexpr int kWritePacketLength = kWritePacketEntries * kPinEntrySize;   // 153
inline constexpr int kReadPacketLength = kReadPacketEntries * kPinEntrySize;     // 180
inline constexpr int kWriteAnswerLength = kWritePacketEntries * kPinAnswerSize;  // 85
inline constexpr int kReadAnswerLength = kReadPacketEntries * kPinAnswerSize;    // 100
inline constexpr int kGpioAddressSize = 20;
inline constexpr int kGpioReplySize = 112;
inline constexpr unsigned char kPinCommand = 0x1B;

extern char GpioAddress[kGpioAddressSize];
extern unsigned char GpioPacket[kReadPacketLength];
extern unsigned char GpioReply[kGpioReplySize];

void PutPinEntry(int position, unsigned char command, unsigned char pins);
// 17 entries: seven clocked value bits (bit 0 first), then 3, 1, 0.
void BuildWritePacket(int value);
// 20 entries: 2, 1, 0, seven clocked value bits, 2 + flag, 1, 0.
void BuildReadPacket(int value, int flag);
// Connects to GpioAddress:30704, sends GpioPacket, collects the answer,
// releases. *received: the answer bytes now in GpioReply.
int GpioExchange(int sendLength, int expectedLength, int *received);
// Reads into GpioReply until expectedLength bytes: 0, a read code, or -304
// when one read takes the total past expectedLength (*received stays at it).
int GpioCollectReply(int expectedLength, int *received);
// Pin 2 samples of a read answer in GpioReply: value (7 bits) and status.
void DecodeReadReply(int received, int *status, int *value);

}  // namespace tolvex

#endif
