#include "board_devices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvexsim {

namespace {

constexpr char kRefusal[] = "N\r";
constexpr char kFraming[] = "OK:";

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// `count` upper-case hex digits at `text`; false for any other character.
bool ParseHex(std::string_view text, size_t offset, size_t count, unsigned *value) {
    if (offset + count > text.size()) return false;
    unsigned v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[offset + i];
        if (!IsUpperHex(c)) return false;
        v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    *value = v;
    return true;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

int Clamp16(long v) { return static_cast<int>(std::clamp(v, -32768L, 32767L)); }

}  // namespace

bool ParseBoardKind(std::string_view text, BoardKind *kind) {
    if (text == "all") *kind = BoardKind::All;
    else if (text == "dio") *kind = BoardKind::DigitalIo;
    else if (text == "ad") *kind = BoardKind::Ad;
    else if (text == "da") *kind = BoardKind::Da;
    else return false;
    return true;
}

BoardReply BoardDevices::Answer(std::string_view command) {
    std::lock_guard<std::mutex> lock(mutex_);
    BoardReply reply;
    std::optional<std::string> data;
    if (!command.empty() && Accepts(command[0])) data = Data(command, &reply.delayMs);
    if (!data) {
        reply.bytes = kRefusal;
        reply.refused = true;
        reply.delayMs = 0;
        return reply;
    }
    reply.bytes = std::string(1, command[0]) + kFraming + *data;
    // The status reply is complete at its fixed 12 bytes: the four fields
    // fill it, and there is no room for a CR.
    if (command[0] != 'r') reply.bytes += '\r';
    return reply;
}

bool BoardDevices::Accepts(char letter) const {
    const bool io = letter == 'o' || letter == 'i';
    const bool ad = letter == 'f' || letter == 'g' || letter == 's' || letter == 'h' ||
                    letter == 'n' || letter == 'p' || letter == 'r' || letter == 'c';
    const bool da = letter == 'f' || letter == 'd' || letter == 't';
    if (letter == 'v') return true;
    switch (kind_) {
        case BoardKind::All: return io || ad || da;
        case BoardKind::DigitalIo: return io;
        case BoardKind::Ad: return ad;
        case BoardKind::Da: return da;
    }
    return false;
}

// The data fields of the reply to `text` (the command without its CR), or
// nothing when the board does not accept it.
std::optional<std::string> BoardDevices::Data(std::string_view text, int *delayMs) {
    const char letter = text[0];
    const size_t length = text.size();
    unsigned value = 0;
    const bool oneByte = length == 3 && ParseHex(text, 1, 2, &value);

    switch (letter) {
        case 'o':
            if (length == 1) return Hex(digitalOutputs_, 2);
            if (!oneByte) return std::nullopt;
            digitalOutputs_ = static_cast<uint8_t>(value);
            return Hex(digitalOutputs_, 2);
        case 'i':
            if (length != 1) return std::nullopt;
            return Hex(digitalInputs_, 2);
        case 'v':
            if (length != 1) return std::nullopt;
            return version_;
        case 'f':
            if (!oneByte || value > 1) return std::nullopt;
            if (kind_ != BoardKind::Da) adOffsetBinary_ = static_cast<int>(value);
            if (kind_ != BoardKind::Ad) daOffsetBinary_ = static_cast<int>(value);
            return Hex(value, 2);
        case 'g': {
            if (length != 3 || text[1] != '0' || text[2] < '0' || text[2] > '3') return std::nullopt;
            adRange_ = text[2] - '0';
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02d", adRange_);
            return std::string(digits);
        }
        case 's':
            if (!oneByte) return std::nullopt;
            adScanSpeed_ = static_cast<int>(value);
            return Hex(value, 2);
        case 'h':
            if (!oneByte || value == 0) return std::nullopt;
            adTimingFactor_ = static_cast<int>(value);
            return Hex(value, 2);
        case 'n':
            if (!oneByte || value == 0) return std::nullopt;
            adSamples_ = static_cast<int>(value);
            return Hex(value, 2);
        case 'p':
            if (length == 1) return Hex(static_cast<unsigned>(adCyclic_), 2);
            if (!oneByte) return std::nullopt;
            adCyclic_ = static_cast<int>(value);
            return Hex(value, 2);
        case 'r':
            if (length != 1) return std::nullopt;
            return Hex(static_cast<unsigned>(adOffsetBinary_), 2) +
                   Hex(static_cast<unsigned>(adScanSpeed_), 2) +
                   Hex(static_cast<unsigned>(adTimingFactor_), 2) +
                   Hex(static_cast<unsigned>(adSamples_), 2);
        case 'c': {
            if (length != 1) return std::nullopt;
            std::string sums;
            for (int k = 0; k < kAdChannels; ++k) sums += Hex(SumLocked(k), 6);
            *delayMs = static_cast<int>(std::lround(adTimingFactor_ * adSamples_ * conversionMsPerUnit_));
            return sums;
        }
        case 'd':
        case 't': {
            if (letter == 'd' && length == 17) {
                unsigned codes[kDaChannels];
                for (int k = 0; k < kDaChannels; ++k) {
                    if (!ParseHex(text, 1 + 4 * k, 4, &codes[k]) || codes[k] > 0x0FFF) {
                        return std::nullopt;
                    }
                }
                for (int k = 0; k < kDaChannels; ++k) daCodes_[k] = static_cast<uint16_t>(codes[k]);
            } else if (letter == 't' && length == 7) {
                unsigned index = 0;
                unsigned code = 0;
                if (!ParseHex(text, 1, 2, &index) || !ParseHex(text, 3, 4, &code) ||
                    index >= kDaChannels || code > 0x0FFF) {
                    return std::nullopt;
                }
                daCodes_[index] = static_cast<uint16_t>(code);
            } else if (!(letter == 'd' && length == 1)) {
                return std::nullopt;
            }
            std::string codes;
            for (int k = 0; k < kDaChannels; ++k) codes += Hex(daCodes_[k], 4);
            return codes;
        }
        default:
            return std::nullopt;
    }
}

int16_t BoardDevices::ReadingLocked(int index) const {
    const AdInput &input = adInputs_[index];
    if (!input.millivolts) return static_cast<int16_t>(input.value);
    static constexpr double kFullScaleMv[] = {10000.0, 5000.0, 10000.0, 5000.0};
    const double fullScale = kFullScaleMv[adRange_];
    const bool unipolar = adRange_ >= 2;
    const double code = unipolar ? input.value / fullScale * 65536.0 - 32768.0
                                 : input.value / fullScale * 32768.0;
    return static_cast<int16_t>(Clamp16(std::lround(code)));
}

uint32_t BoardDevices::SumLocked(int index) const {
    if (adInputs_[index].sum) return *adInputs_[index].sum & 0xFFFFFF;
    const long sum = static_cast<long>(ReadingLocked(index)) * adSamples_;
    return static_cast<uint32_t>(sum) & 0xFFFFFF;
}

void BoardDevices::SetKind(BoardKind kind) {
    std::lock_guard<std::mutex> l(mutex_);
    kind_ = kind;
}
BoardKind BoardDevices::kind() const {
    std::lock_guard<std::mutex> l(mutex_);
    return kind_;
}

void BoardDevices::SetDigitalInputs(uint8_t state) {
    std::lock_guard<std::mutex> l(mutex_);
    digitalInputs_ = state;
}
uint8_t BoardDevices::DigitalOutputs() const {
    std::lock_guard<std::mutex> l(mutex_);
    return digitalOutputs_;
}
void BoardDevices::SetDigitalOutputs(uint8_t state) {
    std::lock_guard<std::mutex> l(mutex_);
    digitalOutputs_ = state;
}
void BoardDevices::SetFirmwareVersion(std::string_view text) {
    std::lock_guard<std::mutex> l(mutex_);
    version_ = std::string(text.substr(0, kVersionLength));
    version_.resize(kVersionLength, ' ');
}

void BoardDevices::SetAdReading(int channel, int16_t reading) {
    std::lock_guard<std::mutex> l(mutex_);
    if (channel < 1 || channel > kAdChannels) return;
    adInputs_[channel - 1].millivolts = false;
    adInputs_[channel - 1].value = reading;
}
void BoardDevices::SetAdMillivolts(int channel, int millivolts) {
    std::lock_guard<std::mutex> l(mutex_);
    if (channel < 1 || channel > kAdChannels) return;
    adInputs_[channel - 1].millivolts = true;
    adInputs_[channel - 1].value = millivolts;
}
void BoardDevices::SetAdSum(int channel, uint32_t sum24) {
    std::lock_guard<std::mutex> l(mutex_);
    if (channel < 1 || channel > kAdChannels) return;
    adInputs_[channel - 1].sum = sum24 & 0xFFFFFF;
}
void BoardDevices::ClearAdSums() {
    std::lock_guard<std::mutex> l(mutex_);
    for (AdInput &input : adInputs_) input.sum.reset();
}
void BoardDevices::SetAdOffsetBinary(int flag) {
    std::lock_guard<std::mutex> l(mutex_);
    adOffsetBinary_ = flag & 0xFF;
}
void BoardDevices::SetAdRange(int range) {
    std::lock_guard<std::mutex> l(mutex_);
    adRange_ = std::clamp(range, 0, 3);
}
void BoardDevices::SetAdScanSpeed(int speed) {
    std::lock_guard<std::mutex> l(mutex_);
    adScanSpeed_ = speed & 0xFF;
}
void BoardDevices::SetAdTimingFactor(int factor) {
    std::lock_guard<std::mutex> l(mutex_);
    adTimingFactor_ = factor & 0xFF;
}
void BoardDevices::SetAdSamples(int samples) {
    std::lock_guard<std::mutex> l(mutex_);
    adSamples_ = samples & 0xFF;
}
void BoardDevices::SetConversionMsPerUnit(double ms) {
    std::lock_guard<std::mutex> l(mutex_);
    conversionMsPerUnit_ = std::max(0.0, ms);
}
int BoardDevices::AdOffsetBinary() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adOffsetBinary_;
}
int BoardDevices::AdRange() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adRange_;
}
int BoardDevices::AdScanSpeed() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adScanSpeed_;
}
int BoardDevices::AdTimingFactor() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adTimingFactor_;
}
int BoardDevices::AdSamples() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adSamples_;
}
int BoardDevices::AdCyclic() const {
    std::lock_guard<std::mutex> l(mutex_);
    return adCyclic_;
}
int16_t BoardDevices::AdReading(int channel) const {
    std::lock_guard<std::mutex> l(mutex_);
    return channel >= 1 && channel <= kAdChannels ? ReadingLocked(channel - 1) : 0;
}
uint32_t BoardDevices::AdSum(int channel) const {
    std::lock_guard<std::mutex> l(mutex_);
    return channel >= 1 && channel <= kAdChannels ? SumLocked(channel - 1) : 0;
}
int BoardDevices::ConversionMs() const {
    std::lock_guard<std::mutex> l(mutex_);
    return static_cast<int>(std::lround(adTimingFactor_ * adSamples_ * conversionMsPerUnit_));
}

void BoardDevices::SetDaCode(int channel, uint16_t code) {
    std::lock_guard<std::mutex> l(mutex_);
    if (channel >= 1 && channel <= kDaChannels) daCodes_[channel - 1] = code;
}
uint16_t BoardDevices::DaCode(int channel) const {
    std::lock_guard<std::mutex> l(mutex_);
    return channel >= 1 && channel <= kDaChannels ? daCodes_[channel - 1] : 0;
}
int BoardDevices::DaOffsetBinary() const {
    std::lock_guard<std::mutex> l(mutex_);
    return daOffsetBinary_;
}

}  // namespace tolvexsim
