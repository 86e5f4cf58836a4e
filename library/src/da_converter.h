// DA converter board: the three exchanges behind the DA exports. Every reply
// carries the four output codes, channel 1 first.
#ifndef TOLVEX_DA_CONVERTER_H
#define TOLVEX_DA_CONVERTER_H

#include <cstdint>

namespace tolvex {

inline constexpr int kDaChannels = 4;

// -2048..4095 to the 12-bit output code: negative values in two's complement.
unsigned int DaValueToCode(std::int16_t value);

// "d" with the codes of all four values (18 bytes sent).
int DaWriteAll(const char *address, const std::int16_t values[kDaChannels]);
// "t" with channel index (channel - 1) and the value's code (8 bytes sent).
int DaWriteOne(const char *address, int channel, std::int16_t value);
// "d\r": the four codes as the board reports them; written only on 0.
int DaReadAll(const char *address, std::uint16_t codes[kDaChannels]);

}  // namespace tolvex

#endif
