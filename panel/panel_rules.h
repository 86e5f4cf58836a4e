// Rules of the test panel that need no widget: delimiter choice, command
// texts, value-box conversion, log trimming, control-character marking and
// the MAC key filter. The window wires them to its controls.
#ifndef VELTRIX_PANEL_RULES_H
#define VELTRIX_PANEL_RULES_H

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrix {

inline const QString kCrLf = QStringLiteral("\r\n");

// ---- Delimiter -----------------------------------------------------------

struct Delimiter {
    QString text;      // appended to every command sent
    quint8 replyByte;  // byte that ends the board's reply
};

// Items of the delimiter list, in list order.
QStringList DelimiterItems();
// The delimiter of list index 0..3; nothing for any other index.
std::optional<Delimiter> DelimiterForIndex(int index);

// ---- Lists filled at start-up -------------------------------------------

QStringList BitItems();         // BIT00..BIT07, BIT10..BIT17
QStringList BitStateItems();    // OFF, ON
QStringList PortNumberItems();  // 10001, 14001

// ---- Command texts --------------------------------------------------------

QString ByteOutputCommand(int port, qint32 value);     // :OUTPUT BYTEn,value
QString WordOutputCommand(qint32 value);               // :OUTPUT WORD0,value
QString BitOutputCommand(const QString &bitItem, int stateIndex);  // :OUT BITnn,s
QString ByteOutputQuery(int port);                     // :OUTPUT? BYTEn
QString WordOutputQuery();                             // :OUTPUT? WORD0
QString BitOutputQuery(const QString &bitItem);        // :OUT? BITnn
QString ByteInputQuery(int port);                      // :INPUT? BYTEn
QString WordInputQuery();                              // :INPUT? WORD0

// A console command is a query when it holds the ASCII question mark.
bool IsQueryCommand(const QString &command);

// ---- Value boxes -----------------------------------------------------------

// Reads a value box: a decimal number with optional sign and fraction,
// blanks around it ignored, the fraction rounded half to even. Nothing when
// the text is no such number or the value lies outside the 32-bit range.
std::optional<qint32> ValueFromBoxText(const QString &text);

// ---- Log pane ----------------------------------------------------------------

constexpr int kLogLimit = 9000;  // a longer log is cut at the next append
constexpr int kLogCut = 999;     // characters dropped from its start

// The log text after trimming: unchanged up to kLogLimit characters,
// otherwise without its first kLogCut characters.
QString TrimmedLogText(const QString &text);

// Replaces the first occurrence of each code 0..31 by <hex>: "<D>" for CR.
QString MarkControlCharacters(const QString &reply);

// ---- MAC key filter ----------------------------------------------------------

enum class MacKeyAction { Search, Accept, Refuse };

struct MacKeyDecision {
    MacKeyAction action;
    QChar character;  // what to insert when accepted (upper case)
};

// Decides on one typed character of the MAC box: Enter searches; 0-9, A-F
// (after upper-casing), "-" and backspace pass; everything else is refused.
MacKeyDecision DecideMacKey(QChar typed);

}  // namespace veltrix

#endif
