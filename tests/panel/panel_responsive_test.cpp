// The responsive Qt window: a library call runs off the window's thread, so
// the window keeps answering while a board never replies; a second command is
// refused with a log line, quitting waits for the call, and the bytes and the
// log are those of the blocking window.
#include <QtTest>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "board_simulator.h"
#include "qt_test_main.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

class PanelResponsiveTest : public QObject {
    Q_OBJECT
private slots:
    void windowAnswersDuringALongCall();
    void searchThatFindsNothingKeepsTheWindowAlive();
};

namespace {

// Worst delay of the event loop (a timer of 0 ms and a repaint) while the window is busy.
qint64 WorstAnswerWhileBusy(veltrix::VeltrixWindow &window, int *answered) {
    QElapsedTimer during;
    during.start();
    qint64 worst = 0;
    *answered = 0;
    while (window.Busy() && during.elapsed() < 2000) {
        QElapsedTimer latency;
        latency.start();
        bool fired = false;
        QTimer::singleShot(0, &window, [&] { fired = true; });
        window.repaint();
        while (!fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        worst = std::max(worst, latency.elapsed());
        ++*answered;
    }
    return worst;
}

// A window held by the call would not answer for the whole wait of 5000 ms.
// The worst answer time itself is printed, not held to a target here.
constexpr qint64 kFrozenMs = 1000;

}  // namespace

void PanelResponsiveTest::windowAnswersDuringALongCall() {
    tolvexsim::BoardSimulator sim;
    QVERIFY(sim.Start());
    sim.SetFault(tolvexsim::FaultKind::Silent);  // reads, never answers: the library waits 5000 ms
    veltrix::DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    veltrix::WindowOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.port = sim.port();
    options.responsive = true;
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    const auto opened = dll.En_Open();
    if (!opened || *opened != 0) QSKIP("the library does not open here: no network adapter besides loopback");

    auto click = [&](const char *name) {
        QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    };
    const QString echo = QStringLiteral("\r\nIP ADDRESS =127.0.0.1\r\n読み取りコマンド = :INPUT? BYTE0\r\n");
    click("Command1(0)");
    QVERIFY(window.Busy());
    QCOMPARE(window.Log().text(), echo);
    QVERIFY2(window.windowTitle().startsWith(QStringLiteral("Veltrix by Ormand － 実行中：Ｐｏｒｔ２ 読み取り（")),
             qPrintable(window.windowTitle()));
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);

    // The event loop answers within 100 ms, again and again, while the call waits.
    int answered = 0;
    const qint64 worst = WorstAnswerWhileBusy(window, &answered);
    QVERIFY(window.Busy());
    qInfo("worst answer of the event loop: %lld ms (%d answers)", static_cast<long long>(worst), answered);
    QVERIFY2(worst < kFrozenMs, qPrintable(QStringLiteral("worst answer %1 ms").arg(worst)));
    QVERIFY(answered > 10);
    // The title counts the seconds (about two have passed).
    QTRY_VERIFY(window.windowTitle().contains(QRegularExpression(QStringLiteral("（[1-4] 秒）$"))));

    // A second command is refused; quitting waits for the call.
    click("Command5");
    const QString refusal =
        QStringLiteral("（Ｐｏｒｔ２ 読み取り の実行中のため、コマンド送信 は受け付けません）\r\n");
    QCOMPARE(window.Log().text(), echo + refusal);
    window.findChild<QAction *>("mnuQuit")->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(window.windowTitle().endsWith(QStringLiteral("終了を待っています")));

    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 15000);
    QVERIFY(!window.Busy());
    QCOMPARE(window.Log().text(),
             echo + refusal +
                 QStringLiteral("・・・読み取り失敗\r\n"
                                "　エラー：-301：ERR_TIMEOUT_ONREAD              ネットワーク異常\r\n"));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("Text6(0)"))->text(), QStringLiteral("Text1"));
    QVERIFY(sim.WaitForClosedConnections(1, std::chrono::seconds(10)));
    QCOMPARE(sim.Received(), std::vector<std::string>{":INPUT? BYTE0\n"});
}

// In the namespace lab of scripts/netns-run.sh (one network, a module with
// another MAC): a search that finds nothing waits the library's 5000 ms there.
void PanelResponsiveTest::searchThatFindsNothingKeepsTheWindowAlive() {
    if (qEnvironmentVariableIsEmpty("TOLVEX_NETNS_PC")) QSKIP("only inside scripts/netns-run.sh: a search broadcasts");
    veltrix::DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    veltrix::WindowOptions options;
    options.responsive = true;
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command4")), Qt::LeftButton);
    QTRY_VERIFY(window.Log().text().contains(QStringLiteral("ＭＡＣアドレスからＩＰアドレスを検索・・・")));
    QVERIFY(window.Busy());
    int answered = 0;
    const qint64 worst = WorstAnswerWhileBusy(window, &answered);
    qInfo("worst answer of the event loop: %lld ms (%d answers)", static_cast<long long>(worst), answered);
    QVERIFY2(worst < kFrozenMs, qPrintable(QStringLiteral("worst answer %1 ms").arg(worst)));
    QVERIFY(answered > 10);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command4")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 15000);
    QCOMPARE(window.Log().text(),
             QStringLiteral("\r\nＤＬＬのバージョンを読み出す・・・成功\r\n"
                            "　ＤＬＬのバージョン = Tolvex.dll Rev. 3.97.F.02\r\n"
                            "ＭＡＣアドレスからＩＰアドレスを検索・・・"
                            "（ＭＡＣアドレスからＩＰアドレスを探す の実行中のため、"
                            "ＭＡＣアドレスからＩＰアドレスを探す は受け付けません）\r\n"
                            "失敗\r\n　エラー：-1008：指定ＭＡＣアドレスのデバイスが存在しない。\r\n"));
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("Text2"))->text(), QString());
}

VELTRIX_QTEST_MAIN(PanelResponsiveTest)
#include "panel_responsive_test.moc"
