// The scripted run of the demo's search (scripts/demo.sh --check): the panel's
// window, on the demo's own network, opens the library, searches the board by
// the simulated module's MAC address and reads input port 2 from the address
// the search found.
//
//   demo_search_check --library FILE --address IP --port N --mac MAC
//
// Ends with 0 when the address box holds IP after the search and port 2
// reads 90, else with 1 (what went wrong on standard error).
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdio>

#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace {

template <class T>
T *Control(QWidget &window, const char *name) {
    T *control = window.findChild<T *>(QString::fromLatin1(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

bool Expect(const char *what, const QString &got, const QString &expected) {
    if (got == expected) {
        std::printf("demo check: %s: %s\n", what, qPrintable(got));
        return true;
    }
    std::fprintf(stderr, "demo check: %s: got \"%s\", expected \"%s\"\n", what, qPrintable(got), qPrintable(expected));
    return false;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QString(), QStringLiteral("file"));
    const QCommandLineOption address(QStringLiteral("address"), QString(), QStringLiteral("ip"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("number"));
    const QCommandLineOption mac(QStringLiteral("mac"), QString(), QStringLiteral("mac"));
    parser.addOptions({library, address, port, mac});
    parser.process(app);

    veltrix::DLL_Tolvex dll(parser.value(library));
    veltrix::WindowOptions options;
    options.port = parser.value(port).toInt();
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "demo check: window not exposed\n");

    QTest::mouseClick(Control<QPushButton>(window, "Command6"), Qt::LeftButton);  // ＤＬＬ オープン
    Control<QLineEdit>(window, "Text2")->clear();
    Control<QLineEdit>(window, "Text4")->setText(parser.value(mac));
    QTest::mouseClick(Control<QPushButton>(window, "Command4"), Qt::LeftButton);  // the search by MAC
    bool ok = Expect("address box after the search", Control<QLineEdit>(window, "Text2")->text(),
                     parser.value(address));
    QTest::mouseClick(Control<QPushButton>(window, "Command1(0)"), Qt::LeftButton);  // Port2 読み取り
    ok = Expect("port 2", Control<QLineEdit>(window, "Text6(0)")->text(), QStringLiteral("90\r\n")) && ok;
    return ok ? 0 : 1;
}
