// Rules of the test panel that need no widget: delimiter choice, the lists
// filled at start-up, command texts, value-box conversion, log trimming,
// control-character marking and the MAC key filter.
#ifndef VELTRIX_CORE_PANEL_RULES_H
#define VELTRIX_CORE_PANEL_RULES_H

#include <cstdint>
#include <optional>
#include <vector>

#include "text.h"

namespace veltrix::core {

// ---- Delimiter -----------------------------------------------------------

struct Delimiter {
    Text text;               // appended to every command sent
    std::uint8_t replyByte;  // byte that ends the board's reply
};

// Items of the delimiter list, in list order.
std::vector<Text> DelimiterItems();
// The delimiter of list index 0..3; nothing for any other index.
std::optional<Delimiter> DelimiterForIndex(int index);

// ---- Lists filled at start-up -------------------------------------------

std::vector<Text> BitItems();         // BIT00..BIT07, BIT10..BIT17
std::vector<Text> BitStateItems();    // OFF, ON
std::vector<Text> PortNumberItems();  // 10001, 14001

// ---- Command texts --------------------------------------------------------

Text ByteOutputCommand(int port, std::int32_t value);        // :OUTPUT BYTEn,value
Text WordOutputCommand(std::int32_t value);                  // :OUTPUT WORD0,value
Text BitOutputCommand(const Text &bitItem, int stateIndex);  // :OUT BITnn,s
Text ByteOutputQuery(int port);                              // :OUTPUT? BYTEn
Text WordOutputQuery();                                      // :OUTPUT? WORD0
Text BitOutputQuery(const Text &bitItem);                    // :OUT? BITnn
Text ByteInputQuery(int port);                               // :INPUT? BYTEn
Text WordInputQuery();                                       // :INPUT? WORD0

// A console command is a query when it holds the ASCII question mark.
bool IsQueryCommand(const Text &command);

// ---- Value boxes -----------------------------------------------------------

// Reads a value box: a decimal number with optional sign and fraction,
// blanks around it ignored, the fraction rounded half to even. Nothing when
// the text is no such number or the value lies outside the 32-bit range.
std::optional<std::int32_t> ValueFromBoxText(const Text &text);

// The port number of a list item ("10001"); 0 when it is no decimal number.
int PortFromItemText(const Text &text);

// ---- Log pane ----------------------------------------------------------------

constexpr std::size_t kLogLimit = 9000;  // a longer log is cut at the next append
constexpr std::size_t kLogCut = 999;     // characters dropped from its start

// The log text after trimming: unchanged up to kLogLimit characters,
// otherwise without its first kLogCut characters.
Text TrimmedLogText(const Text &text);

// Replaces the first occurrence of each code 0..31 by <hex>: "<D>" for CR.
Text MarkControlCharacters(const Text &reply);

// ---- MAC key filter ----------------------------------------------------------

enum class MacKeyAction { Search,
                          Accept,
                          Refuse };

struct MacKeyDecision {
    MacKeyAction action;
    char16_t character;  // what to insert when accepted (upper case)
};

// Decides on one typed character of the MAC box: Enter searches; 0-9, A-F
// (after upper-casing), "-" and backspace pass; everything else is refused.
MacKeyDecision DecideMacKey(char16_t typed);

}  // namespace veltrix::core

#endif
