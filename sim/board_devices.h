// The digital I/O, AD converter and DA converter boards behind the board
// command service: their settings, their inputs and outputs, and the reply to
// each single-letter command. Pure logic, no sockets; thread-safe.
//
// Commands (each ended by CR; arguments are upper-case hexadecimal unless said):
//   o      digital output state       o<HH>  set it          i  digital input state
//   v      firmware version (20 bytes of text)
//   f<HH>  offset binary 0/1 (AD and DA)   g<DD> range 0..3 (decimal digits)
//   s<HH>  scan speed 0..255   h<HH> channel interval 1..255   n<HH> samples 1..255
//   p<HH>  cyclic setting      p     its two digits            r  AD status
//   c      AD conversion: eight 24-bit channel sums
//   d<HHHH>x4  all four DA codes 0..0FFF   t<HH><HHHH>  one DA code   d  read back
// Every reply is the command letter, "OK:", the data fields and CR (the status
// reply "r" ends after its 12 bytes, without CR); a command
// the board does not accept (unknown letter, wrong length, lower-case or
// non-hex digits, value out of range, a letter of another board) is answered
// "N" CR and changes nothing.
//
// AD status fields: 1 offset binary, 2 scan speed, 3 timing factor (the channel
// interval), 4 samples. A conversion takes timing factor x samples x
// conversionMsPerUnit (0.25 ms by default), so a board set to 100 x 255 needs
// about 6.4 s, and the reply waits that long before its first byte.
#ifndef TOLVEX_SIM_BOARD_DEVICES_H
#define TOLVEX_SIM_BOARD_DEVICES_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tolvexsim {

enum class BoardKind { All,
                       DigitalIo,
                       Ad,
                       Da };

// "all", "dio", "ad", "da"; false for anything else.
bool ParseBoardKind(std::string_view text, BoardKind *kind);

struct BoardReply {
    std::string bytes;  // the whole reply, CR included
    int delayMs = 0;    // time the board needs before the first byte
    bool refused = false;
};

class BoardDevices {
public:
    static constexpr int kAdChannels = 8;
    static constexpr int kDaChannels = 4;
    static constexpr int kVersionLength = 20;

    explicit BoardDevices(BoardKind kind = BoardKind::All) : kind_(kind) {}

    // The reply to one command, given without the byte that ended it.
    BoardReply Answer(std::string_view command);

    void SetKind(BoardKind kind);
    BoardKind kind() const;

    // Digital I/O.
    void SetDigitalInputs(uint8_t state);
    uint8_t DigitalOutputs() const;
    void SetDigitalOutputs(uint8_t state);
    // Padded with spaces or cut to 20 bytes.
    void SetFirmwareVersion(std::string_view text);

    // AD inputs. A channel's per-sample reading is set directly (signed
    // 16-bit) or as a voltage in millivolts, converted through the range in
    // force at the conversion: 0 = +-10 V, 1 = +-5 V, 2 = 0..10 V, 3 = 0..5 V.
    void SetAdReading(int channel, int16_t reading);
    void SetAdMillivolts(int channel, int millivolts);
    // A raw 24-bit sum for the channel, sent as is whatever the samples.
    void SetAdSum(int channel, uint32_t sum24);
    void ClearAdSums();
    // Board settings, also as the commands would set them; the sample count
    // may be set to 0 here (no command does that).
    void SetAdOffsetBinary(int flag);
    void SetAdRange(int range);
    void SetAdScanSpeed(int speed);
    void SetAdTimingFactor(int factor);
    void SetAdSamples(int samples);
    void SetConversionMsPerUnit(double ms);
    int AdOffsetBinary() const;
    int AdRange() const;
    int AdScanSpeed() const;
    int AdTimingFactor() const;
    int AdSamples() const;
    int AdCyclic() const;
    // The per-sample reading of a channel under the present range, and the
    // 24-bit sum the next conversion reports.
    int16_t AdReading(int channel) const;
    uint32_t AdSum(int channel) const;
    int ConversionMs() const;

    // DA outputs.
    void SetDaCode(int channel, uint16_t code);
    uint16_t DaCode(int channel) const;
    int DaOffsetBinary() const;

private:
    bool Accepts(char letter) const;
    std::optional<std::string> Data(std::string_view command, int *delayMs);
    int16_t ReadingLocked(int index) const;
    uint32_t SumLocked(int index) const;

    mutable std::mutex mutex_;
    BoardKind kind_;
    uint8_t digitalOutputs_ = 0;
    uint8_t digitalInputs_ = 0;
    std::string version_ = "SIMBOARD FW 1.00    ";

    struct AdInput {
        bool millivolts = false;
        int value = 0;  // reading or millivolts
        std::optional<uint32_t> sum;
    };
    AdInput adInputs_[kAdChannels];
    int adOffsetBinary_ = 0;
    int adRange_ = 0;
    int adScanSpeed_ = 0;
    int adTimingFactor_ = 1;
    int adSamples_ = 1;
    int adCyclic_ = 0;
    double conversionMsPerUnit_ = 0.25;

    uint16_t daCodes_[kDaChannels] = {};
    int daOffsetBinary_ = 0;
};

}  // namespace tolvexsim

#endif
