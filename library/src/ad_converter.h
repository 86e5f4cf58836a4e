// AD converter board: status and conversion reads shared by the AD exports.
#ifndef TOLVEX_AD_CONVERTER_H
#define TOLVEX_AD_CONVERTER_H

namespace tolvex {

inline constexpr int kAdChannels = 8;
// Above this product of timing factor and sample count the conversion reply
// gets a wait of product / 2 ms instead of the default.
inline constexpr int kAdSlowConversionProduct = 10000;

// "r\r": status fields 1 (offset binary), 2, 3 (timing factor), 4 (samples).
// `fields` is written only on 0.
int AdStatusRead(const char *address, int fields[4]);

// Status, then "c\r": the eight channel results, averaged and rounded half
// away from zero, in offset binary (0..65535) when the board says so, else
// signed. ERR_MIDDLE_GETIOSTATE when the board reports 0 samples. `results`
// is written only on 0. IoTimeoutMs is 5000 afterwards once the status read
// has succeeded.
int AdReadAll(const char *address, int results[kAdChannels]);
// AdReadAll that also hands back the status fields it read (written once the
// status read has succeeded, whatever the conversion gives).
int AdReadAllWithStatus(const char *address, int results[kAdChannels], int status[4]);

// Ranges of the AD board: 0 +-10 V, 1 +-5 V, 2 0-10 V, 3 0-5 V.
inline constexpr int kAdRanges = 4;
// Volts of a result under `range` (0..3): a signed result (-32768..32767),
// or 0..65535 when `offsetBinary`.
double AdCodeToVolts(int code, bool offsetBinary, int range);

// One channel's result from its 24-bit sum, the sample count (not 0) and the
// offset-binary flag.
int AdChannelResult(unsigned int sum24, int samples, int offsetBinary);

}  // namespace tolvex

#endif
