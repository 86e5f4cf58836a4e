// tolvex-sim: plays an I/O board (and later its network module) on the
// addresses and ports it is given, until SIGINT or SIGTERM.
//
// Each service is one section: its options, how it starts, how it stops.
// A new service adds a section to MakeSections().
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "fault.h"
#include "log.h"

using namespace tolvexsim;

namespace {

struct Option {
    const char *name;      // "--board-port"
    const char *argument;  // nullptr: a flag
    const char *help;
    std::function<bool(const char *value)> apply;  // false: bad value
};

struct Section {
    const char *title;
    std::vector<Option> options;
    std::function<bool(Log &log)> start;  // false: could not start (message printed)
    std::function<void()> stop;
};

struct General {
    std::string address = "127.0.0.1";  // default address of every service
    std::string log_file;
    bool quiet = false;
};

bool ParsePort(const char *text, uint16_t *port) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

bool ParseByte(const char *text, uint8_t *byte) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (!*text || *end || value < 0 || value > 255) return false;
    *byte = static_cast<uint8_t>(value);
    return true;
}

bool Unescape(const char *text, std::string *out) { return UnescapeBytes(text, out); }

// ---- Board service: text commands and single-letter board commands ----
struct BoardSection {
    bool enabled = true;
    std::string address;  // empty: the general address
    uint16_t port = 10001;
    bool sequential = false;
    Fault fault;
    std::vector<std::function<void(BoardSimulator &)>> setup;
    std::unique_ptr<BoardSimulator> sim;
};

Section MakeBoardSection(BoardSection &b, General &g) {
    Section s;
    s.title = "Board service (text commands and single-letter board commands)";
    s.options = {
        {"--no-board", nullptr, "do not start the board service", [&b](const char *) { b.enabled = false; return true; }},
        {"--board-address", "ADDR", "listen address (default: --address)", [&b](const char *v) { b.address = v; return true; }},
        {"--board-port", "PORT", "TCP port (default 10001; 0: ephemeral)", [&b](const char *v) { return ParsePort(v, &b.port); }},
        {"--board-sequential", nullptr, "serve one connection at a time", [&b](const char *) { b.sequential = true; return true; }},
        {"--board-fault", "FAULT",
         "none, refuse, silent, stall:N, delay:MS, drip:MS, close:N, extra[:BYTES], garbage[:BYTES], n",
         [&b](const char *v) { return ParseFault(v, &b.fault); }},
        {"--input2", "VALUE", "value of input port 2 (0-255, default 0)", [&b](const char *v) {
             uint8_t x;
             if (!ParseByte(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetInputPort(2, x); });
             return true;
         }},
        {"--input3", "VALUE", "value of input port 3 (0-255, default 0)", [&b](const char *v) {
             uint8_t x;
             if (!ParseByte(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetInputPort(3, x); });
             return true;
         }},
        {"--idn", "TEXT", "reply of *IDN? without terminator", [&b](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetIdn(x); });
             return true;
         }},
        {"--block-body", "BYTES", "body of the :DATA? block (default HELLO)", [&b](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetBlockBody(x); });
             return true;
         }},
        {"--greeting", "BYTES", "sent once on every new connection", [&b](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetGreeting(x); });
             return true;
         }},
        {"--reply-terminator", "BYTES", "end every text reply with BYTES (default: CR LF, EOT after EOT)",
         [&b](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             b.setup.push_back([x](BoardSimulator &sim) { sim.SetReplyTerminator(x); });
             return true;
         }},
        {"--reply", "CMD=BYTES", "answer the exact command CMD with BYTES (repeatable)", [&b](const char *v) {
             const char *eq = std::strchr(v, '=');
             std::string command, reply;
             if (!eq || !Unescape(std::string(v, eq).c_str(), &command) || !Unescape(eq + 1, &reply)) return false;
             b.setup.push_back([command, reply](BoardSimulator &sim) { sim.SetCannedReply(command, reply); });
             return true;
         }},
    };
    s.start = [&b, &g](Log &log) {
        if (!b.enabled) return true;
        BoardSimulator::Options options;
        options.address = b.address.empty() ? g.address : b.address;
        options.port = b.port;
        options.concurrent = !b.sequential;
        options.log = &log;
        b.sim = std::make_unique<BoardSimulator>(options);
        for (auto &step : b.setup) step(*b.sim);
        b.sim->SetFault(b.fault);
        std::string error;
        if (!b.sim->Start(&error)) {
            std::fprintf(stderr, "tolvex-sim: board service: %s\n", error.c_str());
            return false;
        }
        std::printf("board %s %u fault=%s\n", b.sim->address().c_str(), b.sim->port(), FaultKindName(b.fault.kind));
        std::fflush(stdout);
        return true;
    };
    s.stop = [&b] {
        if (b.sim) b.sim->Stop();
    };
    return s;
}

// ---- Board service: the boards behind the single-letter commands ----
// Options that set the digital I/O, AD and DA boards of the board service.
bool ParseInt(const char *text, long low, long high, long *out) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (!*text || *end || value < low || value > high) return false;
    *out = value;
    return true;
}

// "CH=VALUE" with CH 1..channels; VALUE in low..high (decimal, 0x hex).
bool ParseChannelValue(const char *text, int channels, long low, long high, int *channel, long *value) {
    const char *eq = std::strchr(text, '=');
    long ch = 0;
    if (!eq || !ParseInt(std::string(text, eq).c_str(), 1, channels, &ch)) return false;
    if (!ParseInt(eq + 1, low, high, value)) return false;
    *channel = static_cast<int>(ch);
    return true;
}

Section MakeBoardCommandSection(BoardSection &b) {
    using Step = std::function<void(BoardDevices &)>;
    auto add = [&b](Step step) {
        b.setup.push_back([step](BoardSimulator &sim) {
            sim.WithBoardState([&step](BoardCommandState &state) { step(state.devices); });
        });
        return true;
    };
    Section s;
    s.title = "Board commands (digital I/O, firmware version, AD, DA on the board service)";
    s.options = {
        {"--board-kind", "KIND", "all (default), dio, ad or da: the board whose letters are accepted",
         [add](const char *v) {
             BoardKind kind;
             if (!ParseBoardKind(v, &kind)) return false;
             return add([kind](BoardDevices &d) { d.SetKind(kind); });
         }},
        {"--digital-inputs", "VALUE", "digital input state (0-255, default 0)", [add](const char *v) {
             uint8_t x;
             if (!ParseByte(v, &x)) return false;
             return add([x](BoardDevices &d) { d.SetDigitalInputs(x); });
         }},
        {"--firmware-version", "TEXT", "firmware version text (20 bytes, padded with spaces)",
         [add](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             return add([x](BoardDevices &d) { d.SetFirmwareVersion(x); });
         }},
        {"--ad-reading", "CH=VALUE", "AD channel 1-8 reads VALUE (-32768..32767) per sample (repeatable)",
         [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, -32768, 32767, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdReading(ch, static_cast<int16_t>(x)); });
         }},
        {"--ad-millivolts", "CH=MV", "AD channel 1-8 sees MV millivolts, converted through the range",
         [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, -100000, 100000, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdMillivolts(ch, static_cast<int>(x)); });
         }},
        {"--ad-sum", "CH=SUM", "AD channel 1-8 reports the raw 24-bit SUM (e.g. 0x808000)",
         [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, 0, 0xFFFFFF, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdSum(ch, static_cast<uint32_t>(x)); });
         }},
        {"--ad-range", "N", "AD range 0-3: +-10 V, +-5 V, 0-10 V, 0-5 V (default 0)", [add](const char *v) {
             long x;
             if (!ParseInt(v, 0, 3, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdRange(static_cast<int>(x)); });
         }},
        {"--ad-samples", "N", "AD samples per conversion 0-255 (default 1; 0 only here)", [add](const char *v) {
             long x;
             if (!ParseInt(v, 0, 255, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdSamples(static_cast<int>(x)); });
         }},
        {"--ad-timing-factor", "N", "AD timing factor 0-255, status field 3 (default 1)", [add](const char *v) {
             long x;
             if (!ParseInt(v, 0, 255, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdTimingFactor(static_cast<int>(x)); });
         }},
        {"--ad-offset-binary", "0|1", "AD offset-binary flag (default 0)", [add](const char *v) {
             long x;
             if (!ParseInt(v, 0, 1, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdOffsetBinary(static_cast<int>(x)); });
         }},
        {"--conversion-ms-per-unit", "MS", "conversion time per unit of timing factor x samples (default 0.25)",
         [add](const char *v) {
             char *end = nullptr;
             double x = std::strtod(v, &end);
             if (!*v || *end || x < 0 || x > 1000) return false;
             return add([x](BoardDevices &d) { d.SetConversionMsPerUnit(x); });
         }},
        {"--da-code", "CH=CODE", "DA channel 1-4 starts at output CODE (0-0xFFF)", [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 4, 0, 0xFFF, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetDaCode(ch, static_cast<uint16_t>(x)); });
         }},
    };
    s.start = [](Log &) { return true; };
    s.stop = [] {};
    return s;
}

void PrintHelp(const std::vector<Section> &sections) {
    std::printf(
        "Usage: tolvex-sim [OPTIONS]\n"
        "Plays an I/O board on the given addresses and ports until SIGINT or SIGTERM.\n"
        "Prints one line \"SERVICE ADDRESS PORT fault=KIND\" per service on standard output.\n"
        "BYTES and TEXT values take the escapes \\r \\n \\t \\0 \\\\ \\xHH.\n");
    for (const Section &s : sections) {
        std::printf("\n%s:\n", s.title);
        for (const Option &o : s.options) {
            std::string left = std::string("  ") + o.name + (o.argument ? std::string(" ") + o.argument : "");
            std::printf("%-28s %s\n", left.c_str(), o.help);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    General general;
    BoardSection board;

    std::vector<Section> sections;
    bool help = false;
    Section general_section;
    general_section.title = "General";
    general_section.options = {
        {"--help", nullptr, "show this help and exit", [&help](const char *) { help = true; return true; }},
        {"--address", "ADDR", "default listen address of every service (default 127.0.0.1)",
         [&general](const char *v) { general.address = v; return true; }},
        {"--log", "FILE", "write the log to FILE (default: standard error)",
         [&general](const char *v) { general.log_file = v; return true; }},
        {"--quiet", nullptr, "write no log", [&general](const char *) { general.quiet = true; return true; }},
    };
    general_section.start = [](Log &) { return true; };
    general_section.stop = [] {};
    sections.push_back(general_section);
    sections.push_back(MakeBoardSection(board, general));
    sections.push_back(MakeBoardCommandSection(board));

    for (int i = 1; i < argc; ++i) {
        const Option *found = nullptr;
        for (const Section &s : sections)
            for (const Option &o : s.options)
                if (std::strcmp(argv[i], o.name) == 0) found = &o;
        if (!found) {
            std::fprintf(stderr, "tolvex-sim: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
        const char *value = nullptr;
        if (found->argument) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tolvex-sim: %s needs %s\n", found->name, found->argument);
                return 2;
            }
            value = argv[++i];
        }
        if (!found->apply(value)) {
            std::fprintf(stderr, "tolvex-sim: bad value for %s: %s\n", found->name, value ? value : "");
            return 2;
        }
    }
    if (help) {
        PrintHelp(sections);
        return 0;
    }

    std::FILE *log_stream = general.quiet ? nullptr : stderr;
    if (!general.quiet && !general.log_file.empty()) {
        log_stream = std::fopen(general.log_file.c_str(), "a");
        if (!log_stream) {
            std::fprintf(stderr, "tolvex-sim: cannot open %s: %s\n", general.log_file.c_str(), std::strerror(errno));
            return 1;
        }
    }
    Log log(log_stream);

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    bool ok = true;
    for (Section &s : sections) {
        if (!s.start(log)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        int signal_number = 0;
        sigwait(&signals, &signal_number);
        log.Write(std::string("signal ") + strsignal(signal_number) + ": stopping");
    }
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) it->stop();
    if (log_stream && log_stream != stderr) std::fclose(log_stream);
    return ok ? 0 : 1;
}
