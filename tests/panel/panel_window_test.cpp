// The panel window on the offscreen platform, driven by mouse clicks and key
// presses, against the board simulator on loopback: the bytes on the wire,
// the log lines and the reply boxes.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <memory>

#include "caption_fit.h"
#include "expected_form.h"
#include "form_table.h"
#include "panel_fixture.h"
#include "panel_texts.h"
#include "qt_test_main.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"
#include "window_layout.h"

using namespace veltrix;

using veltrix_test::AddressLine;
using veltrix_test::kCrLf;
using veltrix_test::kVersionLines;
using veltrix_test::Panel;

namespace {

// Each entry of a menu and its submenus as "depth name caption".
QStringList MenuEntries(const QList<QAction *> &actions, int depth = 0) {
    QStringList entries;
    for (const QAction *action : actions) {
        const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
        entries << QStringLiteral("%1 %2 %3").arg(depth).arg(name, action->text());
        if (action->menu()) entries << MenuEntries(action->menu()->actions(), depth + 1);
    }
    return entries;
}

// The menu as the form has it; in English the entries' English texts of the core's table.
QStringList ExpectedMenu(core::Language language = core::Language::Japanese) {
    QStringList entries;
    for (const expected_form::MenuEntry &e : expected_form::Menu()) {
        const core::FormMenuEntry &entry = core::kFormMenu[core::IndexOfMenu(e.name)];
        const QString caption = language == core::Language::Japanese
                                    ? QString::fromUtf16(e.caption)
                                    : QString::fromStdU16String(core::PanelText(entry.caption, language));
        entries << QStringLiteral("%1 %2 %3").arg(e.depth).arg(QString::fromLatin1(e.name), caption);
    }
    return entries;
}

QString Caption(QWidget *control) {
    if (auto *label = qobject_cast<QLabel *>(control)) return label->text();
    if (auto *button = qobject_cast<QPushButton *>(control)) return button->text();
    return QString();
}

// Every caption and tooltip of the window: in Japanese those of the form, in
// English those of the core's table of texts for the control; the menu too.
void CheckTexts(VeltrixWindow &window, core::Language language) {
    const bool japanese = language == core::Language::Japanese;
    for (const expected_form::Control &c : expected_form::Controls()) {
        QWidget *control = window.findChild<QWidget *>(QString::fromLatin1(c.name));
        QVERIFY2(control, c.name);
        const core::FormControl &entry = core::kFormControls[core::IndexOfControl(c.name)];
        if (c.kind == expected_form::Kind::Label || c.kind == expected_form::Kind::Button)
            QCOMPARE(Caption(control), japanese ? QString::fromUtf16(c.text)
                                                : QString::fromStdU16String(core::PanelText(entry.caption, language)));
        QCOMPARE(control->toolTip(), japanese ? QString::fromUtf16(c.tip)
                                              : QString::fromStdU16String(core::PanelText(entry.tip, language)));
    }
    QCOMPARE(MenuEntries(window.menuBar()->actions()), ExpectedMenu(language));
    QCOMPARE(window.findChild<QAction *>("mnuEnglish")->isChecked(), !japanese);
    QCOMPARE(window.findChild<QAction *>("mnuJapanese")->isChecked(), japanese);
}

}  // namespace

class PanelWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithStoredTextsAndLists();
    void controlsAtTheirTwipsPlaces_data();
    void controlsAtTheirTwipsPlaces();
    void tabOrderFollowsTheForm();
    void englishWindowKeepsTheForm();
    void languageFromTheMenu();
    void windowIsFixedWithMenu();
    void startsWithoutTheLibrary();
    void bindsEachFunctionOnItsOwn();

    void openButtonLogsVersion();
    void portNumberButtons();

    void writes_data();
    void writes();
    void unusableValueSendsNothing_data();
    void unusableValueSendsNothing();
    void queries_data();
    void queries();
    void delimiterChoices_data();
    void delimiterChoices();
    void failingQueryLogsTwoLinesAndKeepsBox();
    void emptyAddressAndMac();

    void consoleQuery();
    void consoleReplyWithTwoLineEnds();
    void consoleNonQueries_data();
    void consoleNonQueries();

    void macKeyFilter();

    void logBound();
    void logCaretToEndAfterUserEdit();
    void quitClosesTheWindow();
};

void PanelWindowTest::startsWithStoredTextsAndLists() {
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    VeltrixWindow window(dll);
    QCOMPARE(window.windowTitle(), QString::fromStdU16String(expected_form::kWindowCaption));
    // Every caption, start-up text and tooltip, exact.
    for (const expected_form::Control &c : expected_form::Controls()) {
        const QString name = QString::fromLatin1(c.name);
        QWidget *control = window.findChild<QWidget *>(name);
        QVERIFY2(control, c.name);
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(control)) shown = label->text();
        else if (auto *button = qobject_cast<QPushButton *>(control)) shown = button->text();
        else if (auto *box = qobject_cast<QLineEdit *>(control)) shown = box->text();
        QCOMPARE(shown, QString::fromUtf16(c.text));
        QCOMPARE(control->toolTip(), QString::fromUtf16(c.tip));
        QCOMPARE(control->font().pointSizeF(), c.font.points);
        QCOMPARE(control->font().bold(), c.font.bold);
    }
    QVERIFY(window.Log().text().isEmpty());
    QCOMPARE(window.DelimiterText(), QString());
    QCOMPARE(int(window.DelimiterByte()), 0);

    auto items = [&](const char *name) {
        auto *combo = window.findChild<QComboBox *>(QString::fromLatin1(name));
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        if (combo->isEditable()) list << QStringLiteral("(editable)");
        return qMakePair(list, combo->currentIndex());
    };
    QCOMPARE(items("Combo1"), qMakePair(QStringList({"CR(&H0D)", "LF(&H0A)", "CR + LF", "EOT(&H04)"}), 1));
    const QStringList bits = {"BIT00", "BIT01", "BIT02", "BIT03", "BIT04", "BIT05", "BIT06", "BIT07",
                              "BIT10", "BIT11", "BIT12", "BIT13", "BIT14", "BIT15", "BIT16", "BIT17"};
    QCOMPARE(items("Combo2(0)"), qMakePair(bits, 0));
    QCOMPARE(items("Combo2(1)"), qMakePair(bits, 0));
    QCOMPARE(items("Combo3"), qMakePair(QStringList({"OFF", "ON"}), 0));
    QCOMPARE(items("Combo4"), qMakePair(QStringList({"10001", "14001"}), 0));

    // Start-up binds nothing.
    QVERIFY(dll.LoadedFile().isEmpty());
}

void PanelWindowTest::controlsAtTheirTwipsPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("label");
    for (const expected_form::Control &c : expected_form::Controls())
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.left << c.top << c.width << c.height
                              << (c.kind == expected_form::Kind::Label);
}

void PanelWindowTest::controlsAtTheirTwipsPlaces() {
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, label);
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    VeltrixWindow window(dll);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control);
    if (label) {  // auto-sized: its place, its size the caption's
        QCOMPARE(control->pos(), TwipsToPixels(TwipsRect{left, top, width, height}, dpi).topLeft());
        QVERIFY(control->width() > 0);
        return;
    }
    QCOMPARE(control->geometry(), TwipsToPixels(TwipsRect{left, top, width, height}, dpi));
    if (dpi == 96) QCOMPARE(control->geometry(), QRect(left / 15, top / 15, width / 15, height / 15));
}

void PanelWindowTest::tabOrderFollowsTheForm() {
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    VeltrixWindow window(dll);
    QWidget *client = window.centralWidget();
    std::vector<std::string> order;
    for (QWidget *w = client->nextInFocusChain(); w != client; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && client->isAncestorOf(w) && !w->objectName().isEmpty())
            order.push_back(w->objectName().toStdString());
    QCOMPARE(order, expected_form::TabOrder());
}

// The English window: every control where the Japanese one has it, every
// caption and tooltip from the table of texts, each caption fitting its
// control in the window's font; the menu switches back to Japanese.
void PanelWindowTest::englishWindowKeepsTheForm() {
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    WindowOptions options;
    options.language = core::Language::English;
    VeltrixWindow window(dll, options);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    for (const expected_form::Control &c : expected_form::Controls()) {
        QWidget *control = window.findChild<QWidget *>(QString::fromLatin1(c.name));
        const QRect place = TwipsToPixels(TwipsRect{c.left, c.top, c.width, c.height}, dpi);
        if (c.kind == expected_form::Kind::Label) QCOMPARE(control->pos(), place.topLeft());
        else QCOMPARE(control->geometry(), place);
    }
    QCOMPARE(window.centralWidget()->size(), QSize(TwipsToPixels(expected_form::kClientWidthTwips, dpi),
                                                   TwipsToPixels(expected_form::kClientHeightTwips, dpi)));
    CheckTexts(window, core::Language::English);

    auto *button = window.findChild<QPushButton *>("Command5");
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const long margin = (button->width() - contents.width() + 1) / 2;
    const std::vector<std::string> misfits =
        caption_fit::Misfits(dpi, margin, [&](const expected_form::Control &c) {
            QWidget *control = window.findChild<QWidget *>(QString::fromLatin1(c.name));
            caption_fit::Measured m;
            m.text = Caption(control).toStdU16String();
            if (auto *label = qobject_cast<QLabel *>(control)) {
                m.width = label->sizeHint().width();  // as the label draws it
                m.height = label->sizeHint().height();
            } else {
                const QFontMetrics metrics(control->font());
                m.width = metrics.horizontalAdvance(Caption(control));
                m.height = metrics.height();
            }
            return m;
        });
    QVERIFY2(misfits.empty(), misfits.empty() ? "" : misfits.front().c_str());

    window.findChild<QAction *>("mnuJapanese")->trigger();
    CheckTexts(window, core::Language::Japanese);
    QCOMPARE(window.windowTitle(), QString::fromStdU16String(expected_form::kWindowCaption));
}

// The menu switches the running window: captions, tooltips and the texts of
// later log lines; the lines already logged stay.
void PanelWindowTest::languageFromTheMenu() {
    Panel p;
    p.SetText("Text1(0)", "abc");
    p.Click("Command3(0)");
    const QString japanese = p.Log().text();
    QVERIFY2(japanese.endsWith(QStringLiteral("出力データ「abc」は数値でないか範囲外のため、送信しません。\r\n")),
             qPrintable(japanese));
    p.Find<QAction>("mnuEnglish")->trigger();
    QCOMPARE(p.window->Language(), core::Language::English);
    CheckTexts(*p.window, core::Language::English);
    QCOMPARE(p.Log().text(), japanese);
    p.Click("Command3(0)");
    QCOMPARE(p.Log().text(), japanese + AddressLine("127.0.0.1") +
                                 QStringLiteral("Output data \"abc\" is no number or out of range: nothing sent.\r\n"));
    p.Find<QAction>("mnuJapanese")->trigger();
    CheckTexts(*p.window, core::Language::Japanese);
}

void PanelWindowTest::windowIsFixedWithMenu() {
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    VeltrixWindow window(dll);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    QWidget *client = window.centralWidget();
    QCOMPARE(client->size(), QSize(TwipsToPixels(expected_form::kClientWidthTwips, dpi),
                                   TwipsToPixels(expected_form::kClientHeightTwips, dpi)));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);

    // The menu: one title, its items and submenus, in order.
    QCOMPARE(window.menuBar()->actions().size(), 1);
    QCOMPARE(MenuEntries(window.menuBar()->actions()), ExpectedMenu());

    // Centred on the screen.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((window.frameGeometry().center() - screenCentre).manhattanLength() <= 8,
             qPrintable(QStringLiteral("frame %1,%2 %3x%4, screen centre %5,%6")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(screenCentre.x())
                            .arg(screenCentre.y())));

    // The default font is a Japanese 9-point one that can show the captions.
    QCOMPARE(window.font().pointSizeF(), 9.0);
    const QFontInfo used(window.font());
    QVERIFY2(QFontMetrics(window.font()).inFontUcs4(U'読'), qPrintable(used.family()));
}

void PanelWindowTest::startsWithoutTheLibrary() {
    DLL_Tolvex dll(QStringLiteral("/nonexistent/libTolvex.so"));
    VeltrixWindow window(dll);
    window.show();
    auto click = [&](const char *name) {
        QTest::mouseClick(window.findChild<QPushButton *>(name), Qt::LeftButton);
    };
    click("Command6");
    const QString log = window.Log().text();
    QVERIFY2(log.contains(QStringLiteral("ＤＬＬ（Tolvex）が見つからないため呼び出せません")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("ＤＬＬのバージョンを読み出す・・・失敗\r\n")));
    QVERIFY(!log.contains(QStringLiteral("ＤＬＬのバージョン = ")));

    window.Log().setText(QString());
    click("Command3(0)");
    const QString write = window.Log().text();
    QVERIFY2(write.startsWith(AddressLine("192.168.16.100") +
                              QStringLiteral("出力コマンド = :OUTPUT BYTE0,0\r\n・・・出力失敗\r\n"
                                             "　エラー：ＤＬＬ（Tolvex）が見つからないため")),
             qPrintable(write));

    // The search stops after the failed version read and leaves the address.
    window.Log().setText(QString());
    click("Command4");
    QVERIFY(window.Log().text().contains(QStringLiteral("ＤＬＬのバージョンを読み出す・・・失敗\r\n")));
    QVERIFY(!window.Log().text().contains(QStringLiteral("ＭＡＣアドレスからＩＰアドレスを検索")));
    QCOMPARE(window.findChild<QLineEdit *>("Text2")->text(), "192.168.16.100");

    click("Command9(0)");
    QCOMPARE(window.findChild<QLineEdit *>("Text10(0)")->text(), "Text10");
    QVERIFY(window.isVisible());
    QVERIFY(window.findChild<QPushButton *>("Command5")->isEnabled());
}

void PanelWindowTest::bindsEachFunctionOnItsOwn() {
    DLL_Tolvex dll(QStringLiteral(PARTIAL_LIBRARY_FILE));
    VeltrixWindow window(dll);
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>("Command9(0)"), Qt::LeftButton);
    QCOMPARE(window.findChild<QLineEdit *>("Text10(0)")->text(), "4242");
    QVERIFY(window.Log().text().isEmpty());

    QTest::mouseClick(window.findChild<QPushButton *>("Command6"), Qt::LeftButton);
    // En_Open is missing; the version read works, and only the 100 bytes of
    // the buffer are shown although the library claims 1000.
    const QString log = window.Log().text();
    QCOMPARE(log, QStringLiteral("　エラー：ＤＬＬ（%1）に関数 En_Open がないため呼び出せません\r\n"
                                 "\r\nＤＬＬのバージョンを読み出す・・・成功\r\n"
                                 "　ＤＬＬのバージョン = %2\r\n")
                      .arg(dll.LoadedFile(), QString(100, QChar('V'))));

    window.Log().setText(QString());
    QTest::mouseClick(window.findChild<QPushButton *>("Command5"), Qt::LeftButton);
    QVERIFY2(window.Log().text().endsWith(QStringLiteral("コマンド = *IDN?\r\n・・・出力失敗\r\n"
                                                         "　エラー：ＤＬＬ（%1）に関数 En_SendRecvStr "
                                                         "がないため呼び出せません\r\n")
                                              .arg(dll.LoadedFile())),
             qPrintable(window.Log().text()));
}

void PanelWindowTest::openButtonLogsVersion() {
    Panel p;
    p.Click("Command6");
    QCOMPARE(p.Log().text(), kVersionLines);
    p.Click("Command6");
    QCOMPARE(p.Log().text(), kVersionLines + kVersionLines);
    QVERIFY(p.dll.LoadedFile().endsWith(QStringLiteral("libTolvex.so")));
}

void PanelWindowTest::portNumberButtons() {
    Panel p;
    // The port option is in the list and in the library.
    auto *combo = p.Find<QComboBox>("Combo4");
    QCOMPARE(combo->currentText(), QString::number(p.sim.port()));
    p.Click("Command9(0)");
    QCOMPARE(p.Text("Text10(0)"), QString::number(p.sim.port()));

    p.Select("Combo4", 1);
    p.Click("Command9(1)");
    p.Click("Command9(0)");
    QCOMPARE(p.Text("Text10(0)"), "14001");
    QVERIFY(p.Log().text().isEmpty());
}

void PanelWindowTest::writes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("port0");
    QTest::addColumn<int>("port1");
    QTest::newRow("port 0") << "Command3(0)"
                            << "Text1(0)"
                            << "85" << 0 << 0 << ":OUTPUT BYTE0,85" << 85 << 0;
    QTest::newRow("port 1") << "Command3(1)"
                            << "Text1(1)"
                            << "170" << 0 << 0 << ":OUTPUT BYTE1,170" << 0 << 170;
    QTest::newRow("blanks, zeros") << "Command3(0)"
                                   << "Text1(0)"
                                   << " 007 " << 0 << 0 << ":OUTPUT BYTE0,7" << 7 << 0;
    QTest::newRow("2.5") << "Command3(0)"
                         << "Text1(0)"
                         << "2.5" << 0 << 0 << ":OUTPUT BYTE0,2" << 2 << 0;
    QTest::newRow("3.5") << "Command3(0)"
                         << "Text1(0)"
                         << "3.5" << 0 << 0 << ":OUTPUT BYTE0,4" << 4 << 0;
    // The panel checks no range: the board refuses (and keeps its output).
    QTest::newRow("300") << "Command3(0)"
                         << "Text1(0)"
                         << "300" << 0 << 0 << ":OUTPUT BYTE0,300" << 0 << 0;
    QTest::newRow("-5") << "Command3(0)"
                        << "Text1(0)"
                        << "-5" << 0 << 0 << ":OUTPUT BYTE0,-5" << 0 << 0;
    QTest::newRow("word") << "Command7(0)"
                          << "Text8(0)"
                          << "65535" << 0 << 0 << ":OUTPUT WORD0,65535" << 255 << 255;
    QTest::newRow("word 0x1234") << "Command7(0)"
                                 << "Text8(0)"
                                 << "4660" << 0 << 0 << ":OUTPUT WORD0,4660" << 0x34 << 0x12;
    QTest::newRow("bit 13 on") << "Command8(0)"
                               << ""
                               << "" << 11 << 1 << ":OUT BIT13,1" << 0 << 8;
    QTest::newRow("bit 13 off") << "Command8(0)"
                                << ""
                                << "" << 11 << 0 << ":OUT BIT13,0" << 0 << 0;
    QTest::newRow("bit 00 on") << "Command8(0)"
                               << ""
                               << "" << 0 << 1 << ":OUT BIT00,1" << 1 << 0;
}

void PanelWindowTest::writes() {
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, boxText);
    QFETCH(int, bit);
    QFETCH(int, state);
    QFETCH(QString, command);
    QFETCH(int, port0);
    QFETCH(int, port1);
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    if (!box.isEmpty()) p.SetText(qPrintable(box), boxText);
    p.Select("Combo2(0)", bit);
    p.Select("Combo3", state);
    p.Click(qPrintable(button));

    QCOMPARE(p.Wire(1), std::vector<std::string>{command.toStdString() + "\n"});
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") + QStringLiteral("出力コマンド = ") + command +
                                 kCrLf + QStringLiteral("・・・出力成功\r\n"));
    QCOMPARE(p.sim.OutputPort(0), port0);
    QCOMPARE(p.sim.OutputPort(1), port1);
}

void PanelWindowTest::unusableValueSendsNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("empty") << "Command3(0)"
                           << "Text1(0)"
                           << "";
    QTest::newRow("letters") << "Command3(1)"
                             << "Text1(1)"
                             << "abc";
    QTest::newRow("above 32 bits") << "Command7(0)"
                                   << "Text8(0)"
                                   << "2147483648";
}

void PanelWindowTest::unusableValueSendsNothing() {
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, boxText);
    Panel p;
    p.SetText(qPrintable(box), boxText);
    p.Click(qPrintable(button));
    const QString log = p.Log().text();
    QVERIFY2(log.startsWith(AddressLine("127.0.0.1")), qPrintable(log));
    const QString rest = log.mid(AddressLine("127.0.0.1").size());
    QVERIFY2(!rest.contains(QStringLiteral("出力コマンド")), qPrintable(log));
    QVERIFY2(rest.contains(QStringLiteral("送信しません")), qPrintable(log));
    QVERIFY2(rest.contains(boxText), qPrintable(log));
    QTest::qWait(100);
    QCOMPARE(p.sim.ConnectionCount(), 0);
}

void PanelWindowTest::queries_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("replyBox");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("reply");
    // Outputs 0 = 0x5A (bit 07 clear, bit 01 set), 1 = 0x81; inputs 2 = 255, 3 = 7.
    QTest::newRow("port 0 read-back") << "Command3(2)"
                                      << ":OUTPUT? BYTE0"
                                      << "Text1(2)" << true << "90\r\n";
    QTest::newRow("port 1 read-back") << "Command3(3)"
                                      << ":OUTPUT? BYTE1"
                                      << "Text1(3)" << true << "129\r\n";
    QTest::newRow("word read-back") << "Command7(1)"
                                    << ":OUTPUT? WORD0"
                                    << "Text8(1)" << false << "33114\r\n";
    QTest::newRow("bit read-back") << "Command8(1)"
                                   << ":OUT? BIT01"
                                   << "Text9" << true << "1\r\n";
    QTest::newRow("port 2") << "Command1(0)"
                            << ":INPUT? BYTE0"
                            << "Text6(0)" << true << "255\r\n";
    QTest::newRow("port 3") << "Command1(1)"
                            << ":INPUT? BYTE1"
                            << "Text6(1)" << true << "7\r\n";
    QTest::newRow("ports 2 and 3") << "Command2(0)"
                                   << ":INPUT? WORD0"
                                   << "Text7(0)" << true << "2047\r\n";
}

void PanelWindowTest::queries() {
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(QString, replyBox);
    QFETCH(bool, echo);
    QFETCH(QString, reply);
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.sim.SetOutputPort(0, 0x5A);
    p.sim.SetOutputPort(1, 0x81);
    p.sim.SetInputPort(2, 255);
    p.sim.SetInputPort(3, 7);
    p.Select("Combo2(1)", 1);  // BIT01
    p.Click(qPrintable(button));

    QCOMPARE(p.Wire(1), std::vector<std::string>{command.toStdString() + "\n"});
    QString expected = AddressLine("127.0.0.1");
    if (echo) expected += QStringLiteral("読み取りコマンド = ") + command + kCrLf;
    expected += QStringLiteral("・・・読み取り成功\r\n");
    QCOMPARE(p.Log().text(), expected);
    QCOMPARE(p.Text(qPrintable(replyBox)), reply);
}

void PanelWindowTest::delimiterChoices_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QString>("reply");
    QTest::newRow("CR") << 0 << QByteArray("\r") << "255\r";
    QTest::newRow("LF") << 1 << QByteArray("\n") << "255\r\n";
    QTest::newRow("CR LF") << 2 << QByteArray("\r\n") << "255\r\n";
    QTest::newRow("EOT") << 3 << QByteArray("\x04") << "255\x04";
}

void PanelWindowTest::delimiterChoices() {
    QFETCH(int, index);
    QFETCH(QByteArray, suffix);
    QFETCH(QString, reply);
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.sim.SetInputPort(2, 255);
    p.Select("Combo1", index);
    p.SetText("Text1(0)", "1");
    p.Click("Command3(0)");
    p.Click("Command1(0)");
    const auto wire = p.Wire(2);
    QCOMPARE(wire.size(), size_t(2));
    QCOMPARE(QByteArray::fromStdString(wire[0]), QByteArray(":OUTPUT BYTE0,1") + suffix);
    QCOMPARE(QByteArray::fromStdString(wire[1]), QByteArray(":INPUT? BYTE0") + suffix);
    QCOMPARE(p.Text("Text6(0)"), reply);
    QCOMPARE(p.sim.OutputPort(0), 1);
    QCOMPARE(p.window->DelimiterText(), QString::fromLatin1(suffix));
}

void PanelWindowTest::failingQueryLogsTwoLinesAndKeepsBox() {
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.sim.SetFault(tolvexsim::FaultKind::Refuse);  // nothing listens on the board's port
    p.Click("Command1(0)");
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") +
                                 QStringLiteral("読み取りコマンド = :INPUT? BYTE0\r\n"
                                                "・・・読み取り失敗\r\n"
                                                "　エラー：-201：ERR_SENDERR                     ネットワーク異常\r\n"));
    QCOMPARE(p.Text("Text6(0)"), "Text1");
}

void PanelWindowTest::emptyAddressAndMac() {
    Panel p;
    p.SetText("Text2", "");
    p.SetText("Text4", "");
    p.Click("Command3(0)");
    QCOMPARE(p.Log().text(), AddressLine("") +
                                 QStringLiteral("MAC ADDRESS =\r\n"
                                                "IP ADDRESS または MAC ADDRESS を入力して下さい。\r\n"
                                                "出力コマンド = :OUTPUT BYTE0,0\r\n"
                                                "・・・出力失敗\r\n"
                                                "　エラー：-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常\r\n"));
    QTest::qWait(100);
    QCOMPARE(p.sim.ConnectionCount(), 0);
}

void PanelWindowTest::consoleQuery() {
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.Click("Command5");
    QCOMPARE(p.Wire(1), std::vector<std::string>{"*IDN?\n"});
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") +
                                 QStringLiteral("コマンド = *IDN?\r\n・・・出力成功\r\n"
                                                "　応答データ = ORMAND,QUILLET-IO,SIM00001,1.00<D><A>\r\n"));
}

void PanelWindowTest::consoleReplyWithTwoLineEnds() {
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.sim.SetCannedReply(":LINES?", "1\r\n2\r\n");
    p.Select("Combo1", 0);  // CR: the reply runs on over the first LF up to the second CR
    p.SetText("Text5", ":LINES?");
    p.Click("Command5");
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") +
                                 QStringLiteral("コマンド = :LINES?\r\n・・・出力成功\r\n"
                                                "　応答データ = 1<D>\r\n"));
    p.Log().setText(QString());
    p.Select("Combo1", 3);  // EOT: the whole reply, both line ends
    p.sim.SetCannedReply(":LINES?", "1\r\n2\r\n\x04");
    p.Click("Command5");
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") +
                                 QStringLiteral("コマンド = :LINES?\r\n・・・出力成功\r\n"
                                                "　応答データ = 1<D><A>2\r\n<4>\r\n"));
}

void PanelWindowTest::consoleNonQueries_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("write") << ":OUTPUT BYTE0,5" << QByteArray(":OUTPUT BYTE0,5\n");
    QTest::newRow("full-width question mark") << QStringLiteral("＊ＩＤＮ？")
                                              << (QStringLiteral("＊ＩＤＮ？").toUtf8() + "\n");
    QTest::newRow("empty") << "" << QByteArray("\n");
}

void PanelWindowTest::consoleNonQueries() {
    QFETCH(QString, command);
    QFETCH(QByteArray, wire);
    Panel p;
    PANEL_REQUIRE_OPEN(p);
    p.SetText("Text5", command);
    p.Click("Command5");
    const auto received = p.Wire(1);
    QCOMPARE(received.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(received[0]), wire);
    QCOMPARE(p.Log().text(), AddressLine("127.0.0.1") + QStringLiteral("コマンド = ") + command +
                                 QStringLiteral("\r\n・・・出力成功\r\n"));
}

void PanelWindowTest::macKeyFilter() {
    Panel p;
    auto *mac = p.Find<QLineEdit>("Text4");
    mac->setText("00-20");
    mac->setCursorPosition(5);

    p.Log().setText("older lines\r\n");
    QTest::keyClick(mac, Qt::Key_A, Qt::NoModifier);  // types "a"
    QCOMPARE(mac->text(), "00-20A");
    QCOMPARE(p.Log().text(), QString());

    const QString warning = QStringLiteral("\r\n英字（Ａ～Ｆ）と数字と－とＢＳ以外は入力しないで！\r\nその他の記号もダメよ。");
    QTest::keyClicks(mac, "G");
    QTest::keyClick(mac, Qt::Key_Colon);
    QTest::keyClick(mac, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(mac->text(), "00-20A");
    QCOMPARE(p.Log().text(), warning + warning + warning);

    QTest::keyClick(mac, Qt::Key_Backspace);
    QCOMPARE(mac->text(), "00-20");
    QCOMPARE(p.Log().text(), QString());

    QTest::keyClicks(mac, "-4f");
    QCOMPARE(mac->text(), "00-20-4F");
    QTest::keyClick(mac, Qt::Key_Left);  // types nothing: left to the box
    QCOMPARE(mac->cursorPosition(), 7);
    QCOMPARE(p.sim.ConnectionCount(), 0);
}

void PanelWindowTest::logBound() {
    LogPane pane;
    QString text9000;
    for (int i = 0; i < 9000; ++i) text9000 += QChar('a' + i % 26);
    pane.setText(text9000);
    AppendLog(pane, "X");
    QCOMPARE(pane.text(), text9000 + "X");  // 9000 is not cut

    AppendLog(pane, "Y");  // 9001: cut to its last 8002, then appended
    QCOMPARE(pane.text().size(), 8003);
    QCOMPARE(pane.text(), (text9000 + "X").mid(999) + "Y");

    // A cut between CR and LF leaves the LF at the start.
    QString lines(998, QChar('z'));
    lines += "\r\n";
    lines += QString(9001 - lines.size(), QChar('q'));
    pane.setText(lines);
    AppendLog(pane, "E");
    QVERIFY(pane.text().startsWith("\nqqq"));

    // An entry longer than the bound goes in whole and is cut at the next append.
    pane.setText(QString());
    const QString huge(12000, QChar('h'));
    AppendLog(pane, huge);
    QCOMPARE(pane.text(), huge);
    AppendLog(pane, "!");
    QCOMPARE(pane.text(), huge.mid(999) + "!");
}

void PanelWindowTest::logCaretToEndAfterUserEdit() {
    Panel p;
    LogPane &pane = p.Log();
    for (int i = 0; i < 60; ++i) AppendLog(pane, QStringLiteral("line %1\r\n").arg(i));
    // The user selects at the top and types there.
    QTextCursor cursor = pane.textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.verticalScrollBar()->setValue(0);
    QTest::keyClicks(&pane, "typed ");
    QVERIFY(pane.text().startsWith("typed 0\r\nline 1\r\n"));

    AppendLog(pane, QStringLiteral("newest\r\n"));
    QVERIFY(pane.text().endsWith("line 59\r\nnewest\r\n"));
    QVERIFY(pane.text().startsWith("typed 0\r\nline 1\r\n"));
    QVERIFY(!pane.textCursor().hasSelection());
    QCOMPARE(pane.textCursor().position(), pane.document()->characterCount() - 1);
    QVERIFY(pane.verticalScrollBar()->maximum() > 0);
    QVERIFY(pane.verticalScrollBar()->value() > 0);
    QVERIFY(pane.viewport()->rect().contains(pane.cursorRect()));
}

void PanelWindowTest::quitClosesTheWindow() {
    DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    VeltrixWindow window(dll);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction *>("mnuQuit")->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(dll.LoadedFile().isEmpty());  // quitting calls nothing in the library
}

VELTRIX_QTEST_MAIN(PanelWindowTest)
#include "panel_window_test.moc"
