// tolvex-sim: plays an I/O board and its network module on the addresses and
// ports it is given, until SIGINT or SIGTERM. The options are in
// command_line.cpp.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "log.h"

using namespace tolvexsim;

int main(int argc, char **argv) {
    ProgramServices services;
    switch (services.Parse(argc, argv)) {
    case ProgramServices::ParseResult::Bad: return 2;
    case ProgramServices::ParseResult::Help: services.PrintHelp(); return 0;
    case ProgramServices::ParseResult::Run: break;
    }

    std::FILE *logStream = services.quiet() ? nullptr : stderr;
    if (!services.quiet() && !services.logFile().empty()) {
        logStream = std::fopen(services.logFile().c_str(), "a");
        if (!logStream) {
            std::fprintf(stderr, "tolvex-sim: cannot open %s: %s\n", services.logFile().c_str(), std::strerror(errno));
            return 1;
        }
    }
    Log log(logStream);

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const bool ok = services.Start(log);
    if (ok) {
        int signalNumber = 0;
        sigwait(&signals, &signalNumber);
        log.Write(std::string("signal ") + strsignal(signalNumber) + ": stopping");
    }
    services.Stop();
    if (logStream && logStream != stderr) std::fclose(logStream);
    return ok ? 0 : 1;
}
