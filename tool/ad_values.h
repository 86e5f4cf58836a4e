// AD readings as the tool shows them: the converter's codes and, for the
// range in force, volts.
#ifndef TOLVEX_TOOL_AD_VALUES_H
#define TOLVEX_TOOL_AD_VALUES_H

#include <string>
#include <vector>

#include "tool.h"

namespace tolvextool {

inline constexpr int kAdChannelCount = 8;

struct AdReading {
    int codes[kAdChannelCount];  // signed, or 0..65535 in offset binary
    int status[4];               // offset binary, scan speed, timing factor, samples
};

// One reading of all channels (status and conversion). A library result code.
int ReadAd(const Context &context, const std::string &address, AdReading *reading);
// Volts of a code of a reading under `range` (0 +-10 V, 1 +-5 V, 2 0-10 V,
// 3 0-5 V), by the library's rule (Tvx_AdCodeToVolts).
double CodeToVolts(int code, bool offsetBinary, int range);
// The value of channel `channel` (1-based) as text: volts with 5 decimals, or the code.
std::string FormatValue(const AdReading &reading, int channel, bool raw, int range);
// "V" or "code".
const char *UnitName(bool raw);
// Parses --range (default 0).
int RangeOption(const ParsedArgs &parsed);

}  // namespace tolvextool

#endif
