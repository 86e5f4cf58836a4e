// The scripted run of the demo's search (scripts/demo.sh --check): the panel's
// window, on the demo's own network, opens the library, searches the board by
// the simulated module's MAC address and reads input port 2 from the address
// the search found. The demo names them in the environment:
// TOLVEX_DEMO_LIBRARY, TOLVEX_DEMO_ADDRESS, TOLVEX_DEMO_PORT, TOLVEX_DEMO_MAC.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdio>

#include "qt_test_main.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

class DemoSearchCheck : public QObject {
    Q_OBJECT
private slots:
    void searchPutsTheBoardsAddressIntoTheAddressBox();
};

namespace {

QString Setting(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

template <class T>
T *Control(QWidget &window, const char *name) {
    T *control = window.findChild<T *>(QString::fromLatin1(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

void Report(const char *what, const QString &text) {
    std::printf("demo check: %s: %s\n", what, qPrintable(text));
    std::fflush(stdout);
}

}  // namespace

void DemoSearchCheck::searchPutsTheBoardsAddressIntoTheAddressBox() {
    const QString address = Setting("TOLVEX_DEMO_ADDRESS");
    QVERIFY(!address.isEmpty());
    veltrix::DLL_Tolvex dll(Setting("TOLVEX_DEMO_LIBRARY"));
    veltrix::WindowOptions options;
    options.port = Setting("TOLVEX_DEMO_PORT").toInt();
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(Control<QPushButton>(window, "Command6"), Qt::LeftButton);  // ＤＬＬ オープン
    Control<QLineEdit>(window, "Text2")->clear();
    Control<QLineEdit>(window, "Text4")->setText(Setting("TOLVEX_DEMO_MAC"));
    QTest::mouseClick(Control<QPushButton>(window, "Command4"), Qt::LeftButton);  // the search by MAC
    const QString found = Control<QLineEdit>(window, "Text2")->text();
    Report("address box after the search", found);
    QCOMPARE(found, address);

    QTest::mouseClick(Control<QPushButton>(window, "Command1(0)"), Qt::LeftButton);  // Port2 読み取り
    const QString port2 = Control<QLineEdit>(window, "Text6(0)")->text();
    Report("port 2", port2.trimmed());
    QCOMPARE(port2, QStringLiteral("90\r\n"));
}

VELTRIX_QTEST_MAIN(DemoSearchCheck)
#include "demo_search_check.moc"
