// Takes the README's picture of the panel: the window over the real library,
// against a board simulator in this process (input port 2 reads 165), after
// ＤＬＬ オープン, Ｐｏｒｔ２ 読み取り and コマンド送信 (*IDN?). Each click returns when
// its call has ended (blocking window); the picture is the window's own
// rendering, menu bar included, without the frame.
//
//   panel_screenshot [--lang ja|en] OUTPUT.png      (the window's language; ja by default)
//
// Fails without a picture when the log lacks any of the three answers (a
// library that does not open here says -100: it needs a network adapter
// besides loopback).
#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <optional>
#include <string>

#include "board_simulator.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace {

// The board's default command port, as a user's panel shows it.
constexpr char kAddress[] = "127.0.57.1";
constexpr uint16_t kPort = 10001;

int Fail(const QString &what) {
    fprintf(stderr, "panel_screenshot: %s\n", qPrintable(what));
    return 1;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    std::optional<veltrix::core::Language> language = veltrix::core::Language::Japanese;
    if (argc == 4 && std::string(argv[1]) == "--lang") language = veltrix::core::LanguageFromCode(argv[2]);
    if ((argc != 2 && argc != 4) || (argc == 4 && std::string(argv[1]) != "--lang") || !language) {
        fputs("usage: panel_screenshot [--lang ja|en] OUTPUT.png\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[argc - 1]);

    tolvexsim::BoardSimulator::Options simOptions;
    simOptions.address = kAddress;
    simOptions.port = kPort;
    tolvexsim::BoardSimulator sim(simOptions);
    sim.SetInputPort(2, 165);
    std::string error;
    if (!sim.Start(&error)) return Fail(QStringLiteral("simulator: ") + QString::fromStdString(error));

    veltrix::DLL_Tolvex dll(QStringLiteral(TOLVEX_LIBRARY_FILE));
    veltrix::WindowOptions options;
    options.address = QString::fromLatin1(kAddress);
    options.port = sim.port();
    options.responsive = false;
    options.language = *language;
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return Fail(QStringLiteral("the window was not shown"));

    for (const char *name : {"Command6", "Command1(0)", "Command5"}) {
        auto *button = window.findChild<QPushButton *>(QString::fromLatin1(name));
        if (!button) return Fail(QStringLiteral("no button ") + QString::fromLatin1(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    const QString log = window.Log().text();
    const QString port2 = window.findChild<QLineEdit *>(QStringLiteral("Text6(0)"))->text();
    if (!log.contains(QStringLiteral("Tolvex.dll Rev.")) || port2.trimmed() != QStringLiteral("165") ||
        !log.contains(QString::fromLatin1(tolvexsim::BoardSimulator::kDefaultIdn)))
        return Fail(QStringLiteral("the calls did not all succeed (port 2 box: %1)%2; log:\n%3")
                        .arg(port2,
                             log.contains(QStringLiteral("-100"))
                                 ? QStringLiteral(", no network adapter besides loopback?")
                                 : QString(),
                             log));

    // Whatever the clicks left queued (layout, scroll bar) before the window renders itself.
    QCoreApplication::processEvents();
    QImage picture = window.grab().toImage();
    // The default style draws in grays only: a gray PNG is a third of the size.
    picture = picture.convertToFormat(picture.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (!picture.save(output, "PNG", 0)) return Fail(QStringLiteral("cannot write ") + output);
    return 0;
}
