// Veltrix_v3: the test panel of an I/O board.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>

#include "tolvex_binding.h"
#include "veltrix_window.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrix_v3"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test panel of an Ethernet I/O board"));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Board address shown in the IP address box."),
                                     QStringLiteral("ip"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Command port of the board, set in the library "
                                                 "when it is first used."),
                                  QStringLiteral("number"));
    const QCommandLineOption library(QStringLiteral("library"),
                                     QStringLiteral("The library file to load instead of "
                                                    "searching for Tolvex."),
                                     QStringLiteral("file"));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("Language of the window and its log: ja (the "
                                                 "default) or en."),
                                  QStringLiteral("ja|en"));
    const QCommandLineOption blocking(QStringLiteral("blocking"),
                                      QStringLiteral("Run each library call in the window's thread: "
                                                     "the window does not respond until it returns."));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Append the library's call trace to this file "
                                                  "(as TOLVEX_TRACE does)."),
                                   QStringLiteral("file"));
    parser.addOption(blocking);
    parser.addOption(trace);
    parser.addOption(address);
    parser.addOption(port);
    parser.addOption(library);
    parser.addOption(lang);
    parser.process(app);

    // The library reads it at its first call, which comes after this.
    if (parser.isSet(trace)) qputenv("TOLVEX_TRACE", QFile::encodeName(parser.value(trace)));

    veltrix::WindowOptions options;
    options.responsive = !parser.isSet(blocking);
    if (parser.isSet(address)) options.address = parser.value(address);
    if (parser.isSet(port)) {
        bool ok = false;
        const int value = parser.value(port).toInt(&ok);
        if (!ok || value < 1) {
            fputs("Veltrix_v3: --port needs a positive number\n", stderr);
            return 2;
        }
        options.port = value;
    }
    if (parser.isSet(lang)) {
        const auto language = veltrix::core::LanguageFromCode(parser.value(lang).toStdString());
        if (!language) {
            fputs("Veltrix_v3: --lang takes ja or en\n", stderr);
            return 2;
        }
        options.language = *language;
    }

    veltrix::DLL_Tolvex dll(parser.value(library));
    veltrix::VeltrixWindow window(dll, options);
    window.show();
    return app.exec();
}
