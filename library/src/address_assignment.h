// Address assignment of a network module: a permanent neighbour entry for the
// new address and the module's MAC, a connection attempt to port 1 of the new
// address, then the setup exchange on TCP 9999 ("M", "S0", five records in
// hexadecimal text, "RS").
#ifndef TOLVEX_ADDRESS_ASSIGNMENT_H
#define TOLVEX_ADDRESS_ASSIGNMENT_H

namespace tolvex {

inline constexpr int kProbePort = 1;
inline constexpr int kSetupPort = 9999;
inline constexpr int kSetupRecordCount = 5;
inline constexpr int kLongestRecord = 37;                          // count 0x20: 4 + 32 + 1 bytes
inline constexpr int kLongestRecordLine = 2 * kLongestRecord + 2;  // ":" + hex + "\"

// Two upper-case hexadecimal characters, high nibble first.
void ByteToHexPair(char out[2], unsigned char value);
// Sends ":" + the hex pairs of `count` record bytes + "\" in one TcpSend.
int SendHexRecord(const unsigned char *bytes, int count);
// The five setup records in order, each followed by 100 ms; stops at the
// first failed send and returns its code.
int SendSetupRecords(unsigned char octet0, unsigned char octet1, unsigned char octet2,
                     unsigned char octet3, int bitCount);
// "S0"/"RS": the text in one send, then CR when that send went through.
void SendCommandLine(const char *text, int length);
// Connects to port 1 and releases at once; the outcome is ignored.
void ProbePortOne(const char *newAddress);
// The exchange on port 9999. 0, -1005, the connect codes, the read codes of
// the two receives, the send codes of "M", or -400 when a later send failed.
int RunSetupExchange(const char *newAddress, int bitCount);

}  // namespace tolvex

#endif
