// The panel's rules that need no widget, as tables of cases.
#include <QtTest>

#include <set>

#include "panel_rules.h"
#include "result_message.h"
#include "tolvex_codes.h"

using namespace veltrix;

Q_DECLARE_METATYPE(std::optional<qint32>)

class PanelRulesTest : public QObject {
    Q_OBJECT
private slots:
    void markControlCharacters_data();
    void markControlCharacters();
    void markEveryControlCode();

    void trimmedLogText_data();
    void trimmedLogText();

    void valueFromBoxText_data();
    void valueFromBoxText();

    void resultMessageWalksTheCodeList();
    void resultMessageTexts_data();
    void resultMessageTexts();

    void macKey_data();
    void macKey();

    void delimiters_data();
    void delimiters();

    void commandTexts_data();
    void commandTexts();
    void startUpLists();
    void queryRule_data();
    void queryRule();
};

void PanelRulesTest::markControlCharacters_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("visible");
    QTest::newRow("CR LF at the end") << "ABC\r\n" << "ABC<D><A>";
    QTest::newRow("second CR LF stays raw") << "1\r\n2\r\n" << "1<D><A>2\r\n";
    QTest::newRow("EOT") << QString("OK\x04") << "OK<4>";
    QTest::newRow("plain") << "255" << "255";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("NUL") << QString(QChar(0)) + "X" << "<0>X";
    QTest::newRow("code 31") << QString(QChar(31)) << "<1F>";
    QTest::newRow("DEL and space untouched") << QString("a \x7f") << QString("a \x7f");
    // Codes are taken in ascending order: the LF is marked before the CR.
    QTest::newRow("order of codes") << "\r\n\n\r" << "<D><A>\n\r";
    QTest::newRow("double-byte text") << QString::fromUtf8("応答\r\n") << QString::fromUtf8("応答<D><A>");
}

void PanelRulesTest::markControlCharacters() {
    QFETCH(QString, reply);
    QFETCH(QString, visible);
    QCOMPARE(MarkControlCharacters(reply), visible);
}

void PanelRulesTest::markEveryControlCode() {
    QString all;
    QString expected;
    for (int c = 0; c < 32; ++c) {
        all += QChar(c);
        expected += QStringLiteral("<%1>").arg(QString::number(c, 16).toUpper());
    }
    QCOMPARE(MarkControlCharacters(all), expected);
    QCOMPARE(MarkControlCharacters(all + all), expected + all);
}

void PanelRulesTest::trimmedLogText_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expectedLength");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("9000 stays whole") << 9000 << 9000;
    QTest::newRow("9001 loses 999") << 9001 << 8002;
    QTest::newRow("long entry") << 20000 << 19001;
}

void PanelRulesTest::trimmedLogText() {
    QFETCH(int, length);
    QFETCH(int, expectedLength);
    QString text;
    for (int i = 0; i < length; ++i) text += QChar('a' + i % 26);
    const QString trimmed = TrimmedLogText(text);
    QCOMPARE(trimmed.size(), expectedLength);
    QCOMPARE(trimmed, text.right(expectedLength));
}

void PanelRulesTest::valueFromBoxText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("value");
    const std::optional<qint32> none;
    QTest::newRow("plain") << "170" << std::optional<qint32>(170);
    QTest::newRow("blanks and leading zeros") << " 007 " << std::optional<qint32>(7);
    QTest::newRow("ideographic blanks") << QString::fromUtf8("　12　") << std::optional<qint32>(12);
    QTest::newRow("tab") << "\t9" << std::optional<qint32>(9);
    QTest::newRow("negative") << "-5" << std::optional<qint32>(-5);
    QTest::newRow("plus sign") << "+8" << std::optional<qint32>(8);
    QTest::newRow("no range check") << "300" << std::optional<qint32>(300);
    QTest::newRow("2.5 to even") << "2.5" << std::optional<qint32>(2);
    QTest::newRow("3.5 to even") << "3.5" << std::optional<qint32>(4);
    QTest::newRow("0.5 to even") << "0.5" << std::optional<qint32>(0);
    QTest::newRow("-2.5 to even") << "-2.5" << std::optional<qint32>(-2);
    QTest::newRow("-3.5 to even") << "-3.5" << std::optional<qint32>(-4);
    QTest::newRow("above half") << "2.50001" << std::optional<qint32>(3);
    QTest::newRow("below half") << "2.49999" << std::optional<qint32>(2);
    QTest::newRow("only fraction") << ".6" << std::optional<qint32>(1);
    QTest::newRow("trailing point") << "5." << std::optional<qint32>(5);
    QTest::newRow("int32 max") << "2147483647" << std::optional<qint32>(2147483647);
    QTest::newRow("int32 min") << "-2147483648" << std::optional<qint32>(-2147483647 - 1);
    QTest::newRow("rounds to max") << "2147483646.5" << std::optional<qint32>(2147483646);
    QTest::newRow("min, half to even") << "-2147483648.5" << std::optional<qint32>(-2147483647 - 1);
    QTest::newRow("rounds past max") << "2147483647.5" << none;
    QTest::newRow("above max") << "2147483648" << none;
    QTest::newRow("below min") << "-2147483649" << none;
    QTest::newRow("huge") << "99999999999999999999999" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blanks only") << "   " << none;
    QTest::newRow("letters") << "abc" << none;
    QTest::newRow("trailing letters") << "12a" << none;
    QTest::newRow("inner blank") << "1 2" << none;
    QTest::newRow("lone point") << "." << none;
    QTest::newRow("lone sign") << "-" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("hex") << "0x10" << none;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << none;
    QTest::newRow("two points") << "1.2.3" << none;
}

void PanelRulesTest::valueFromBoxText() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, value);
    QCOMPARE(ValueFromBoxText(text), value);
}

void PanelRulesTest::resultMessageWalksTheCodeList() {
    int withText = 0;
    std::set<int> values;
#define CHECK_CODE(name, value, message)                                                     \
    {                                                                                        \
        QVERIFY2(values.insert(value).second, #name " is listed twice");                     \
        const QString expected = QString::number(value) +                                    \
                                 QString::fromUtf8(*(message) ? (message)                    \
                                                              : TOLVEX_UNDEFINED_ERROR_MESSAGE); \
        QCOMPARE(ResultMessage(value), expected);                                            \
        if (*(message)) {                                                                    \
            ++withText;                                                                      \
            /* every named text: full-width colon, the name in a field of 32 */              \
            if ((value) != -1008) {                                                          \
                const QString text = QString::fromUtf8(message);                             \
                QVERIFY2(text.startsWith(QString::fromUtf8("：") + #name), #name);           \
                QVERIFY2(text.mid(1, 32).trimmed() == #name, #name);                         \
                QVERIFY2(text.size() > 33 && text.at(33) != QChar(' '), #name);              \
            }                                                                                \
        }                                                                                    \
    }
    TOLVEX_RESULT_CODES(CHECK_CODE)
#undef CHECK_CODE
    QCOMPARE(withText, 46);
}

void PanelRulesTest::resultMessageTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("-101") << -101 << QString::fromUtf8("-101：ERR_TIMEOUT_ONCONNECTION        接続タイムアウト");
    QTest::newRow("-108 no space") << -108
        << QString::fromUtf8("-108：ERR_UNEXPECTEDEVENT_ONCONNECTIONネットワーク異常");
    QTest::newRow("-1008 no name") << -1008
        << QString::fromUtf8("-1008：指定ＭＡＣアドレスのデバイスが存在しない。");
    QTest::newRow("-14") << -14 << QString::fromUtf8("-14：ERR_NONETWORKINTERFACEONINFO    ネットワークアダプタがない");
    QTest::newRow("-1005") << -1005 << QString::fromUtf8("-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常");
    const QString undefined = QString::fromUtf8("：未定義エラー");
    for (int code : {-314, -1009, -1, -2, -16, -2000, 1, 0, -2147483647 - 1})
        QTest::newRow(qPrintable(QString::number(code))) << code << QString::number(code) + undefined;
}

void PanelRulesTest::resultMessageTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ResultMessage(code), text);
}

void PanelRulesTest::macKey_data() {
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("inserted");
    const int accept = int(MacKeyAction::Accept), refuse = int(MacKeyAction::Refuse),
              search = int(MacKeyAction::Search);
    QTest::newRow("a upper-cased") << int('a') << accept << int('A');
    QTest::newRow("f upper-cased") << int('f') << accept << int('F');
    QTest::newRow("A") << int('A') << accept << int('A');
    QTest::newRow("F") << int('F') << accept << int('F');
    QTest::newRow("0") << int('0') << accept << int('0');
    QTest::newRow("9") << int('9') << accept << int('9');
    QTest::newRow("hyphen") << int('-') << accept << int('-');
    QTest::newRow("backspace") << 8 << accept << 8;
    QTest::newRow("Enter") << 13 << search << 0;
    QTest::newRow("g") << int('g') << refuse << 0;
    QTest::newRow("G") << int('G') << refuse << 0;
    QTest::newRow("colon") << int(':') << refuse << 0;
    QTest::newRow("space") << int(' ') << refuse << 0;
    QTest::newRow("Ctrl+V") << 22 << refuse << 0;
    QTest::newRow("full-width a") << 0xFF41 << refuse << 0;
    QTest::newRow("full-width hyphen") << 0xFF0D << refuse << 0;
}

void PanelRulesTest::macKey() {
    QFETCH(int, typed);
    QFETCH(int, action);
    QFETCH(int, inserted);
    const MacKeyDecision decision = DecideMacKey(QChar(char16_t(typed)));
    QCOMPARE(int(decision.action), action);
    if (decision.action == MacKeyAction::Accept) QCOMPARE(int(decision.character.unicode()), inserted);
}

void PanelRulesTest::delimiters_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("replyByte");
    QTest::newRow("CR") << 0 << "CR(&H0D)" << "\r" << 13;
    QTest::newRow("LF") << 1 << "LF(&H0A)" << "\n" << 10;
    QTest::newRow("CR LF ends at LF") << 2 << "CR + LF" << "\r\n" << 10;
    QTest::newRow("EOT") << 3 << "EOT(&H04)" << QString(QChar(4)) << 4;
}

void PanelRulesTest::delimiters() {
    QFETCH(int, index);
    QFETCH(QString, item);
    QFETCH(QString, text);
    QFETCH(int, replyByte);
    QCOMPARE(DelimiterItems().at(index), item);
    const auto delimiter = DelimiterForIndex(index);
    QVERIFY(delimiter);
    QCOMPARE(delimiter->text, text);
    QCOMPARE(int(delimiter->replyByte), replyByte);
    QVERIFY(!DelimiterForIndex(-1));
    QVERIFY(!DelimiterForIndex(4));
}

void PanelRulesTest::commandTexts_data() {
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    QTest::newRow("byte 1") << ByteOutputCommand(1, 170) << ":OUTPUT BYTE1,170";
    QTest::newRow("byte negative") << ByteOutputCommand(0, -5) << ":OUTPUT BYTE0,-5";
    QTest::newRow("word") << WordOutputCommand(65535) << ":OUTPUT WORD0,65535";
    QTest::newRow("bit on") << BitOutputCommand("BIT13", 1) << ":OUT BIT13,1";
    QTest::newRow("bit off") << BitOutputCommand("BIT13", 0) << ":OUT BIT13,0";
    QTest::newRow("byte query") << ByteOutputQuery(1) << ":OUTPUT? BYTE1";
    QTest::newRow("word query") << WordOutputQuery() << ":OUTPUT? WORD0";
    QTest::newRow("bit query") << BitOutputQuery("BIT07") << ":OUT? BIT07";
    QTest::newRow("input byte") << ByteInputQuery(1) << ":INPUT? BYTE1";
    QTest::newRow("input word") << WordInputQuery() << ":INPUT? WORD0";
}

void PanelRulesTest::commandTexts() {
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void PanelRulesTest::startUpLists() {
    QCOMPARE(BitItems(), QStringList({"BIT00", "BIT01", "BIT02", "BIT03", "BIT04", "BIT05", "BIT06",
                                      "BIT07", "BIT10", "BIT11", "BIT12", "BIT13", "BIT14", "BIT15",
                                      "BIT16", "BIT17"}));
    QCOMPARE(BitStateItems(), QStringList({"OFF", "ON"}));
    QCOMPARE(PortNumberItems(), QStringList({"10001", "14001"}));
}

void PanelRulesTest::queryRule_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("query");
    QTest::newRow("*IDN?") << "*IDN?" << true;
    QTest::newRow("question mark inside") << ":OUT? BIT07" << true;
    QTest::newRow("write") << ":OUTPUT BYTE0,5" << false;
    QTest::newRow("full-width question mark") << QString::fromUtf8("＊ＩＤＮ？") << false;
    QTest::newRow("empty") << "" << false;
}

void PanelRulesTest::queryRule() {
    QFETCH(QString, command);
    QFETCH(bool, query);
    QCOMPARE(IsQueryCommand(command), query);
}

QTEST_GUILESS_MAIN(PanelRulesTest)
#include "panel_rules_test.moc"
