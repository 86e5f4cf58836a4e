// The table of panel cases (tests/support/panel_cases.h) against the Qt face,
// in both languages: clicks, texts, key presses and menu entries on the
// widgets, the simulator on loopback.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "panel_cases.h"
#include "qt_test_main.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

using namespace panel_cases;

class PanelCasesTest : public QObject {
    Q_OBJECT
private slots:
    void cases_data();
    void cases();
};

void PanelCasesTest::cases_data() {
    QTest::addColumn<int>("index");
    const std::vector<Case> all = Cases();
    for (size_t i = 0; i < all.size(); ++i) QTest::newRow(all[i].name.c_str()) << int(i);
}

void PanelCasesTest::cases() {
    QFETCH(int, index);
    const Case c = Cases().at(size_t(index));
    tolvexsim::BoardSimulator sim;
    std::string error;
    QVERIFY2(sim.Start(&error), error.c_str());
    Prepare(sim, c.board);
    veltrix::DLL_Tolvex dll(c.library ? QStringLiteral(TOLVEX_LIBRARY_FILE)
                                      : QStringLiteral("/nonexistent/libTolvex.so"));
    veltrix::WindowOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.port = sim.port();
    options.language =
        c.language == Language::English ? veltrix::core::Language::English : veltrix::core::Language::Japanese;
    veltrix::VeltrixWindow window(dll, options);
    window.show();

    auto find = [&](const std::string &name) {
        QWidget *w = window.findChild<QWidget *>(QString::fromStdString(name));
        if (!w) qFatal("no control %s", name.c_str());
        return w;
    };
    if (c.open) {
        QTest::mouseClick(static_cast<QPushButton *>(find("Command6")), Qt::LeftButton);
        QCOMPARE(window.Log().text(), QString::fromStdU16String(WordsOf(c.language).versionOk));
        // A case that reaches the board (its bytes, or a fault of it) needs the library open.
        const auto opened = dll.En_Open();
        const bool reachesBoard = !c.wire.empty() || c.board.fault != tolvexsim::FaultKind::None;
        if (reachesBoard && (!opened || *opened != 0))
            QSKIP("the library does not open here: no network adapter besides loopback");
        window.Log().setText(QString());
    }
    for (const Step &step : c.steps) {
        switch (step.kind) {
            case Step::SetText:
                static_cast<QLineEdit *>(find(step.control))->setText(QString::fromStdU16String(step.text));
                break;
            case Step::SetLog: window.Log().setText(QString::fromStdU16String(step.text)); break;
            case Step::Select: static_cast<QComboBox *>(find(step.control))->setCurrentIndex(step.value); break;
            case Step::Click: QTest::mouseClick(static_cast<QPushButton *>(find(step.control)), Qt::LeftButton); break;
            case Step::Menu: {
                auto *entry = window.findChild<QAction *>(QString::fromStdString(step.control));
                if (!entry) qFatal("no menu entry %s", step.control.c_str());
                entry->trigger();
                break;
            }
            case Step::Type: {
                QWidget *box = find(step.control);
                if (step.value == 8) QTest::keyClick(box, Qt::Key_Backspace);
                else if (step.value == 13) QTest::keyClick(box, Qt::Key_Return);
                else if (step.value >= 1 && step.value <= 26)
                    QTest::keyClick(box, Qt::Key(Qt::Key_A + step.value - 1), Qt::ControlModifier);
                else QTest::keyClick(box, char(step.value));
                break;
            }
        }
    }

    if (c.wire.empty()) {
        QCOMPARE(sim.ConnectionCount(), 0);
    } else {
        QVERIFY(sim.WaitForClosedConnections(int(c.wire.size()), std::chrono::seconds(10)));
        QCOMPARE(sim.Received(), c.wire);
    }
    const QString log = window.Log().text();
    QVERIFY2(Matches(log.toStdU16String(), c.log, u"127.0.0.1"),
             qPrintable(QStringLiteral("log:\n%1\nexpected:\n%2").arg(log, QString::fromStdU16String(c.log))));
    for (const auto &box : c.boxes)
        QCOMPARE(static_cast<QLineEdit *>(find(box.first))->text(), QString::fromStdU16String(box.second));
    for (const auto &caption : c.captions) {
        QWidget *control = find(caption.first);
        auto *label = qobject_cast<QLabel *>(control);
        const QString shown = label ? label->text() : static_cast<QPushButton *>(control)->text();
        QCOMPARE(shown, QString::fromStdU16String(caption.second));
    }
    if (c.outputs) {
        QCOMPARE(sim.OutputPort(0), c.outputs->first);
        QCOMPARE(sim.OutputPort(1), c.outputs->second);
    }
}

VELTRIX_QTEST_MAIN(PanelCasesTest)
#include "panel_cases_test.moc"
