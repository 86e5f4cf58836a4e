#include "panel_rules.h"

namespace veltrix {

QStringList DelimiterItems() {
    return {QStringLiteral("CR(&H0D)"), QStringLiteral("LF(&H0A)"), QStringLiteral("CR + LF"),
            QStringLiteral("EOT(&H04)")};
}

std::optional<Delimiter> DelimiterForIndex(int index) {
    switch (index) {
    case 0: return Delimiter{QStringLiteral("\r"), 13};
    case 1: return Delimiter{QStringLiteral("\n"), 10};
    case 2: return Delimiter{QStringLiteral("\r\n"), 10};  // the reply ends at its LF
    case 3: return Delimiter{QString(QChar(4)), 4};
    default: return std::nullopt;
    }
}

QStringList BitItems() {
    QStringList items;
    for (int byte = 0; byte < 2; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            items << QStringLiteral("BIT%1%2").arg(byte).arg(bit);
    return items;
}

QStringList BitStateItems() { return {QStringLiteral("OFF"), QStringLiteral("ON")}; }

QStringList PortNumberItems() { return {QStringLiteral("10001"), QStringLiteral("14001")}; }

QString ByteOutputCommand(int port, qint32 value) {
    return QStringLiteral(":OUTPUT BYTE%1,%2").arg(port).arg(value);
}

QString WordOutputCommand(qint32 value) { return QStringLiteral(":OUTPUT WORD0,%1").arg(value); }

QString BitOutputCommand(const QString &bitItem, int stateIndex) {
    return QStringLiteral(":OUT ") + bitItem + QLatin1Char(',') + QString::number(stateIndex);
}

QString ByteOutputQuery(int port) { return QStringLiteral(":OUTPUT? BYTE%1").arg(port); }

QString WordOutputQuery() { return QStringLiteral(":OUTPUT? WORD0"); }

QString BitOutputQuery(const QString &bitItem) { return QStringLiteral(":OUT? ") + bitItem; }

QString ByteInputQuery(int port) { return QStringLiteral(":INPUT? BYTE%1").arg(port); }

QString WordInputQuery() { return QStringLiteral(":INPUT? WORD0"); }

bool IsQueryCommand(const QString &command) { return command.contains(QLatin1Char('?')); }

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

std::optional<qint32> ValueFromBoxText(const QString &text) {
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    // Integer part, kept exact while it can still be in range.
    constexpr quint64 kCap = quint64(1) << 32;
    quint64 magnitude = 0;
    int digits = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
        magnitude = magnitude * 10 + quint64(s[i].unicode() - '0');
        if (magnitude > kCap) magnitude = kCap;  // out of range whatever follows
    }

    // Fraction: only its first digit and whether anything nonzero follows matter.
    int firstFraction = -1;
    bool restNonZero = false;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
            const int d = s[i].unicode() - '0';
            if (firstFraction < 0)
                firstFraction = d;
            else if (d != 0)
                restNonZero = true;
        }
    }
    if (i != s.size() || digits == 0) return std::nullopt;

    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || (magnitude & 1))))
        ++magnitude;

    const quint64 limit = negative ? quint64(2147483648u) : quint64(2147483647u);
    if (magnitude > limit) return std::nullopt;
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    return qint32(value);
}

QString TrimmedLogText(const QString &text) {
    if (text.size() > kLogLimit) return text.mid(kLogCut);
    return text;
}

QString MarkControlCharacters(const QString &reply) {
    QString text = reply;
    for (ushort code = 0; code < 32; ++code) {
        const qsizetype p = text.indexOf(QChar(code));
        if (p < 0) continue;
        text.replace(p, 1,
                     QLatin1Char('<') + QString::number(code, 16).toUpper() + QLatin1Char('>'));
    }
    return text;
}

MacKeyDecision DecideMacKey(QChar typed) {
    const QChar c = typed.toUpper();
    if (c.unicode() == 13) return {MacKeyAction::Search, c};
    const bool accepted = (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || IsAsciiDigit(c) ||
                          c == QLatin1Char('-') || c.unicode() == 8;
    return {accepted ? MacKeyAction::Accept : MacKeyAction::Refuse, c};
}

}  // namespace veltrix
