// tolvex-sim: plays an I/O board and its network module on the addresses and
// ports it is given, until it is told to stop (SIGINT or SIGTERM; Ctrl+C on
// Windows) or the program of --run ends. The options are in command_line.cpp.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "command_line.h"
#include "log.h"
#include "os.h"

using namespace tolvexsim;

namespace {

// Shared with the thread that runs the program of --run, which may outlive main.
std::atomic<bool> programEnded{false};
std::atomic<int> programStatus{0};

// --control-stdin: the reader thread may still wait for a line when main
// returns, so it reaches the services only while the gate is open. Never
// freed: the thread is never joined.
struct ControlGate {
    std::mutex mutex;
    ProgramServices *services = nullptr;
};
ControlGate *const controlGate = new ControlGate;

void ReadControlLines() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::lock_guard<std::mutex> lock(controlGate->mutex);
        if (!controlGate->services) return;
        std::string error;
        if (controlGate->services->ApplyControl(line, &error))
            std::fputs("ok\n", stdout);
        else
            std::fprintf(stdout, "bad: %s\n", error.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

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
            std::fprintf(stderr, "tolvex-sim: cannot open %s: %s\n", services.logFile().c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    Log log(logStream);

    os::PrepareStop();  // before any thread starts
    const bool ok = services.Start(log);
    int status = ok ? 0 : 1;
    if (ok && services.controlStdin()) {
        {
            std::lock_guard<std::mutex> lock(controlGate->mutex);
            controlGate->services = &services;
        }
        std::thread(ReadControlLines).detach();
    }
    if (ok) {
        std::thread runner;
        if (!services.runCommand().empty()) {
            const std::vector<std::string> command = services.runCommand();
            log.Write("running " + command[0]);
            runner = std::thread([command] {
                std::string error;
                const int rc = os::RunProgram(command, &error);
                if (rc < 0) std::fprintf(stderr, "tolvex-sim: --run: %s\n", error.c_str());
                programStatus = rc < 0 ? 1 : rc;
                programEnded = true;
                os::RequestStop();
            });
        }
        const std::string reason = os::WaitForStop();
        if (runner.joinable()) {
            if (programEnded) {
                runner.join();
                status = programStatus;
                // The program's last connections are closed but may not be
                // read yet: serve them to their end, so the log holds them.
                services.Settle(std::chrono::seconds(2));
                log.Write(services.runCommand()[0] + " ended with " + std::to_string(status) +
                          ": stopping");
            } else {
                runner.detach();  // the program goes on without the simulator
                log.Write(reason + ": stopping");
            }
        } else {
            log.Write(reason + ": stopping");
        }
    }
    {
        std::lock_guard<std::mutex> lock(controlGate->mutex);
        controlGate->services = nullptr;
    }
    services.Stop();
    if (logStream && logStream != stderr) std::fclose(logStream);
    return status;
}
