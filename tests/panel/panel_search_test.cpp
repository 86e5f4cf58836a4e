// The search by MAC address, run by scripts/netns-run.sh inside a "PC"
// network namespace whose only network is 10.201.1.0/24, with a network module
// (MAC 02-10-20-30-40-01) at 10.201.1.2 in the namespace of that network. The
// test adds a board there, on the found address, so that a command after a
// search shows where it went. Outside such a namespace every test skips:
// a search broadcasts on every adapter of the PC.
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "panel_fixture.h"
#include "qt_test_main.h"

using veltrix_test::AddressLine;
using veltrix_test::kCrLf;
using veltrix_test::kVersionLines;
using veltrix_test::Panel;

namespace {

const QString kModuleMac = QStringLiteral("02-10-20-30-40-01");
const QString kModuleAddress = QStringLiteral("10.201.1.2");
const QString kSearchOk = QStringLiteral("ＭＡＣアドレスからＩＰアドレスを検索・・・成功\r\n");
const QString kSearchFailed = QStringLiteral("ＭＡＣアドレスからＩＰアドレスを検索・・・失敗\r\n");

// Why this process is not in the laboratory's PC namespace, or empty.
QString OutsideTheLab() {
    const QByteArray pc = qgetenv("TOLVEX_NETNS_PC");
    if (pc.isEmpty()) return QStringLiteral("not run by scripts/netns-run.sh (TOLVEX_NETNS_PC unset)");
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return QStringLiteral("getifaddrs failed");
    QString why;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t a = ntohl(reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        const bool loopback = (a >> 24) == 127;
        const bool lab = (a >> 16) == ((10u << 8) | 201u);
        if (!loopback && !lab) why = QStringLiteral("adapter %1 is not a laboratory one").arg(i->ifa_name);
    }
    freeifaddrs(list);
    return why;
}

// Starts sim inside the namespace of network 1 (its listening socket stays
// there), on the module's address.
bool StartInNetwork(tolvexsim::BoardSimulator &sim, std::string *error) {
    QByteArray pc = qgetenv("TOLVEX_NETNS_PC");
    const QByteArray net = pc.left(pc.size() - 3) + "-net1";  // "<base>-pc" -> "<base>-net1"
    bool started = false;
    std::string why;
    std::thread([&] {
        const int target = open(("/run/netns/" + net).constData(), O_RDONLY | O_CLOEXEC);
        if (target < 0 || setns(target, CLONE_NEWNET) != 0) {
            why = "cannot enter namespace " + net.toStdString();
            if (target >= 0) close(target);
            return;
        }
        close(target);
        started = sim.Start(&why);
    }).join();
    if (!started) *error = why;
    return started;
}

std::unique_ptr<Panel> PanelWithBoardOnModule() {
    tolvexsim::BoardSimulator::Options options;
    options.address = kModuleAddress.toStdString();
    auto panel = std::make_unique<Panel>(options, StartInNetwork, QStringLiteral("192.168.16.100"));
    if (panel->openResult != 0) qFatal("the library does not open in the laboratory: %d", panel->openResult);
    return panel;
}

}  // namespace

class PanelSearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchButtonFindsTheBoard();
    void searchFailures_data();
    void searchFailures();
    void enterInMacBoxSearches();
    void commandWithEmptyAddressSearchesFirst();
    void failedSearchLeavesAddressEmpty();
};

void PanelSearchTest::initTestCase() {
    const QString why = OutsideTheLab();
    if (!why.isEmpty()) QSKIP(qPrintable(why));
}

void PanelSearchTest::searchButtonFindsTheBoard() {
    auto p = PanelWithBoardOnModule();
    p->SetText("Text4", kModuleMac);
    p->Click("Command4");
    QCOMPARE(p->Text("Text2"), kModuleAddress);
    QCOMPARE(p->Log().text(),
             kVersionLines + kSearchOk + QStringLiteral("　ＩＰアドレス = ") + kModuleAddress + kCrLf);
}

void PanelSearchTest::searchFailures_data() {
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("error");
    QTest::newRow("one digit missing")
        << "02-10-20-30-40-0" << QStringLiteral("-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常");
    QTest::newRow("lower case (typed past the filter)")
        << "02-10-20-30-40-0a" << QStringLiteral("-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常");
}

void PanelSearchTest::searchFailures() {
    QFETCH(QString, mac);
    QFETCH(QString, error);
    auto p = PanelWithBoardOnModule();
    p->SetText("Text4", mac);
    p->Click("Command4");
    QCOMPARE(p->Log().text(), kVersionLines + kSearchFailed + QStringLiteral("　エラー：") + error + kCrLf);
    QCOMPARE(p->Text("Text2"), QString());
}

void PanelSearchTest::enterInMacBoxSearches() {
    auto p = PanelWithBoardOnModule();
    auto *mac = p->Find<QLineEdit>("Text4");
    mac->setText(kModuleMac);
    QTest::keyClick(mac, Qt::Key_Return);
    QCOMPARE(mac->text(), kModuleMac);  // Enter inserts nothing
    QCOMPARE(p->Text("Text2"), kModuleAddress);
    QVERIFY(p->Log().text().startsWith(kVersionLines + kSearchOk));
}

void PanelSearchTest::commandWithEmptyAddressSearchesFirst() {
    auto p = PanelWithBoardOnModule();
    p->sim.SetInputPort(2, 165);
    p->SetText("Text2", QString());
    p->SetText("Text4", kModuleMac);
    p->Click("Command1(0)");
    QCOMPARE(p->Log().text(),
             AddressLine(QString()) + QStringLiteral("MAC ADDRESS =") + kModuleMac + kCrLf +
                 kVersionLines + kSearchOk + QStringLiteral("　ＩＰアドレス = ") + kModuleAddress +
                 kCrLf + QStringLiteral("読み取りコマンド = :INPUT? BYTE0\r\n・・・読み取り成功\r\n"));
    QCOMPARE(p->Wire(1), std::vector<std::string>{":INPUT? BYTE0\n"});
    QCOMPARE(p->Text("Text6(0)"), "165\r\n");
}

// No module answers: the library waits its 5000 ms on the one network.
void PanelSearchTest::failedSearchLeavesAddressEmpty() {
    auto p = PanelWithBoardOnModule();
    p->SetText("Text2", QString());
    p->SetText("Text4", QStringLiteral("00-20-4A-BF-35-18"));
    p->Click("Command3(1)");
    QCOMPARE(p->Log().text(),
             AddressLine(QString()) + QStringLiteral("MAC ADDRESS =00-20-4A-BF-35-18\r\n") +
                 kVersionLines + kSearchFailed +
                 QStringLiteral("　エラー：-1008：指定ＭＡＣアドレスのデバイスが存在しない。\r\n"
                                "出力コマンド = :OUTPUT BYTE1,0\r\n・・・出力失敗\r\n"
                                "　エラー：-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常\r\n"));
    QCOMPARE(p->Text("Text2"), QString());
    QCOMPARE(p->sim.ConnectionCount(), 0);
}

VELTRIX_QTEST_MAIN(PanelSearchTest)
#include "panel_search_test.moc"
