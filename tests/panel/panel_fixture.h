// One panel window with its own library binding and its own board simulator.
#ifndef VELTRIX_TESTS_PANEL_FIXTURE_H
#define VELTRIX_TESTS_PANEL_FIXTURE_H

#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace veltrix_test {

inline const QString kCrLf = QStringLiteral("\r\n");
inline const QString kVersionLines = QStringLiteral(
    "\r\nＤＬＬのバージョンを読み出す・・・成功\r\n"
    "　ＤＬＬのバージョン = Tolvex.dll Rev. 3.97.F.02\r\n");

inline QString AddressLine(const QString &address) {
    return kCrLf + QStringLiteral("IP ADDRESS =") + address + kCrLf;
}

struct Panel {
    tolvexsim::BoardSimulator sim;
    veltrix::DLL_Tolvex dll{QStringLiteral(TOLVEX_LIBRARY_FILE)};
    std::unique_ptr<veltrix::VeltrixWindow> window;

    using Starter = std::function<bool(tolvexsim::BoardSimulator &, std::string *)>;

    // The simulator starts on options.address (127.0.0.1 by default) through
    // start, for example inside another network namespace.
    explicit Panel(tolvexsim::BoardSimulator::Options options = {}, const Starter &start = {},
                   QString address = QStringLiteral("127.0.0.1"))
        : sim(std::move(options)) {
        std::string error;
        const bool started = start ? start(sim, &error) : sim.Start(&error);
        if (!started) qFatal("simulator: %s", error.c_str());
        veltrix::WindowOptions windowOptions;
        windowOptions.address = address;
        windowOptions.port = sim.port();
        window = std::make_unique<veltrix::VeltrixWindow>(dll, windowOptions);
        window->show();
        // Commands need an open library (as after a press of the open button).
        const auto opened = dll.En_Open();
        openResult = opened ? *opened : -1;
    }

    int openResult = 0;

    template <class T = QWidget>
    T *Find(const char *name) {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    void Click(const char *name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    veltrix::LogPane &Log() { return window->Log(); }
    QString Text(const char *name) { return Find<QLineEdit>(name)->text(); }
    void SetText(const char *name, const QString &text) { Find<QLineEdit>(name)->setText(text); }
    void Select(const char *name, int index) { Find<QComboBox>(name)->setCurrentIndex(index); }

    // Raw bytes of each connection, once the simulator has closed them all.
    std::vector<std::string> Wire(int connections) {
        if (!sim.WaitForClosedConnections(connections, std::chrono::seconds(5)))
            qWarning("simulator: %d connection(s) not closed", connections);
        return sim.Received();
    }
};

}  // namespace veltrix_test

// The library opens only on a PC with a network adapter other than loopback;
// elsewhere it refuses every command with -100. The same tests also run in a
// network namespace with such an adapter (panel_window_netns_test).
#define PANEL_REQUIRE_OPEN(panel)                                                      \
    do {                                                                               \
        if ((panel).openResult != 0)                                                   \
            QSKIP(qPrintable(QStringLiteral("the library does not open here (%1): no " \
                                            "network adapter besides loopback")        \
                                 .arg((panel).openResult)));                           \
    } while (0)

#endif
