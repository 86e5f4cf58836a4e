#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "board_simulator.h"
#include "fault.h"
#include "log.h"
#include "module_discovery.h"
#include "module_pins.h"
#include "module_setup.h"
#include "numbers.h"

namespace tolvexsim {

namespace {

struct General {
    std::string address = "127.0.0.1";  // default address of every service
    std::string logFile;
    bool quiet = false;
    bool controlStdin = false;
    std::vector<std::string> run;  // --run PROGRAM ARGS...
};

// Port 0 is accepted and asks for an ephemeral port. On failure the output keeps its earlier
// value, which is the default if the option wasn't given before.
bool ParsePort(const char *text, uint16_t *port) {
    long value = 0;
    if (!ParseNumber(text, 0, 65535, &value)) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// The range check comes before the narrowing cast, so 256 is rejected instead of wrapping to 0.
bool ParseByte(const char *text, uint8_t *byte) {
    long value = 0;
    if (!ParseNumber(text, 0, 255, &value)) return false;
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
    // Steps queued while parsing, when the simulator doesn't exist yet. They run in command-line
    // order, so for a repeated option such as --input2 the last value wins.
    // MakeBoardCommandSection adds to the same queue.
    std::vector<std::function<void(BoardSimulator &)>> setup;
    // Null until the section is started with the service enabled.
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
        {"--reply-terminator", "BYTES", "end every text reply with BYTES (default: CR LF, EOT after EOT)", [&b](const char *v) {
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
    s.runtimeOptions = {"--board-fault", "--input2", "--input3", "--idn",
                        "--block-body", "--greeting", "--reply-terminator", "--reply"};
    s.start = [&b, &g](Log &log) {
        if (!b.enabled) return true;
        BoardSimulator::Options options;
        options.address = b.address.empty() ? g.address : b.address;
        options.port = b.port;
        options.concurrent = !b.sequential;
        options.log = &log;
        options.record = false;  // the log holds what was received; memory stays flat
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
    s.settle = [&b](std::chrono::milliseconds limit) {
        if (b.sim) b.sim->WaitUntilIdle(limit);
    };
    return s;
}

// ---- Board service: the boards behind the single-letter commands ----
// Options that set the digital I/O, AD and DA boards of the board service.
// "CH=VALUE" with CH 1..channels; VALUE in low..high (decimal, 0x hex).
bool ParseChannelValue(const char *text, int channels, long low, long high, int *channel, long *value) {
    const char *eq = std::strchr(text, '=');
    long ch = 0;
    // The null check must come first, as the length of the channel text is computed from eq.
    if (!eq || !ParseNumber(std::string_view(text, static_cast<size_t>(eq - text)), 1, channels, &ch)) return false;
    if (!ParseNumber(eq + 1, low, high, value)) return false;
    *channel = static_cast<int>(ch);
    return true;
}

Section MakeBoardCommandSection(BoardSection &b) {
    using Step = std::function<void(BoardDevices &)>;
    auto add = [&b](Step step) {
        b.setup.push_back([step](BoardSimulator &sim) {
            sim.WithBoardDevices([&step](BoardDevices &devices) { step(devices); });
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
        {"--firmware-version", "TEXT", "firmware version text (20 bytes, padded with spaces)", [add](const char *v) {
             std::string x;
             if (!Unescape(v, &x)) return false;
             return add([x](BoardDevices &d) { d.SetFirmwareVersion(x); });
         }},
        {"--ad-reading", "CH=VALUE", "AD channel 1-8 reads VALUE (-32768..32767) per sample (repeatable)", [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, -32768, 32767, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdReading(ch, static_cast<int16_t>(x)); });
         }},
        {"--ad-millivolts", "CH=MV", "AD channel 1-8 sees MV millivolts, converted through the range", [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, -100000, 100000, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdMillivolts(ch, static_cast<int>(x)); });
         }},
        {"--ad-sum", "CH=SUM", "AD channel 1-8 reports the raw 24-bit SUM (e.g. 0x808000)", [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 8, 0, 0xFFFFFF, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetAdSum(ch, static_cast<uint32_t>(x)); });
         }},
        {"--ad-range", "N", "AD range 0-3: +-10 V, +-5 V, 0-10 V, 0-5 V (default 0)", [add](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 3, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdRange(static_cast<int>(x)); });
         }},
        {"--ad-samples", "N", "AD samples per conversion 0-255 (default 1; 0 only here)", [add](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 255, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdSamples(static_cast<int>(x)); });
         }},
        {"--ad-timing-factor", "N", "AD timing factor 0-255, status field 3 (default 1)", [add](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 255, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdTimingFactor(static_cast<int>(x)); });
         }},
        {"--ad-offset-binary", "0|1", "AD offset-binary flag (default 0)", [add](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 1, &x)) return false;
             return add([x](BoardDevices &d) { d.SetAdOffsetBinary(static_cast<int>(x)); });
         }},
        {"--conversion-ms-per-unit", "MS", "conversion time per unit of timing factor x samples (default 0.25)", [add](const char *v) {
             double x = 0;
             if (!ParseFraction(v, 1000, &x)) return false;
             return add([x](BoardDevices &d) { d.SetConversionMsPerUnit(x); });
         }},
        {"--da-code", "CH=CODE", "DA channel 1-4 starts at output CODE (0-0xFFF)", [add](const char *v) {
             int ch;
             long x;
             if (!ParseChannelValue(v, 4, 0, 0xFFF, &ch, &x)) return false;
             return add([ch, x](BoardDevices &d) { d.SetDaCode(ch, static_cast<uint16_t>(x)); });
         }},
    };
    for (const Option &o : s.options) s.runtimeOptions.push_back(o.name);
    s.start = [](Log &) { return true; };
    s.stop = [] {};
    return s;
}

// ---- Network module: discovery responder, setup service, pin service ----
struct ModuleSection {
    bool enabled = false;
    std::string address;           // setup and pin services; empty: the general address
    std::string discoveryAddress;  // empty: the module address (0.0.0.0 hears broadcasts)
    uint16_t discoveryPort = 30718;
    uint16_t setupPort = 9999;
    uint16_t pinsPort = 30704;
    SimulatedModule module;  // the module itself; its reply address is the module address
    bool macGiven = false;
    std::vector<SimulatedModule> others;  // more modules on the same network
    SetupService::Options setup;
    PinService::Options pins;
    std::unique_ptr<DiscoveryResponder> discovery;
    std::unique_ptr<SetupService> setupService;
    std::unique_ptr<PinService> pinService;
};

Section MakeModuleSection(ModuleSection &m, General &g) {
    Section s;
    s.title = "Network module (discovery UDP 30718, setup TCP 9999, pins TCP 30704; off unless --module)";
    s.options = {
        {"--module", nullptr, "start the network module services", [&m](const char *) { m.enabled = true; return true; }},
        {"--module-address", "ADDR", "listen address of setup and pins, source of the reply (default: --address)",
         [&m](const char *v) { m.address = v; return true; }},
        {"--module-discovery-address", "ADDR",
         "listen address of discovery (default: --module-address; "
         "0.0.0.0 hears broadcasts)",
         [&m](const char *v) { m.discoveryAddress = v; return true; }},
        {"--module-mac", "MAC", "MAC in the discovery reply (default 02-10-20-30-40-01)", [&m](const char *v) {
             m.macGiven = true;
             return ParseMac(v, &m.module.mac);
         }},
        {"--module-reply-length", "N", "discovery reply length (default 30)", [&m](const char *v) {
             long x;
             if (!ParseNumber(v, 1, 1400, &x)) return false;
             m.module.replyLength = static_cast<int>(x);
             return true;
         }},
        {"--module-silent", nullptr, "hear discovery queries, never answer", [&m](const char *) { m.module.silent = true; return true; }},
        {"--module-unanswered", "N", "leave the first N discovery queries unanswered, as if lost", [&m](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 1000000, &x)) return false;
             m.module.unansweredQueries = static_cast<int>(x);
             return true;
         }},
        {"--module-other", "ADDR=MAC", "one more module answering from ADDR (repeatable, in answer order)", [&m](const char *v) {
             const char *eq = std::strchr(v, '=');
             SimulatedModule other;
             if (!eq || !ParseMac(eq + 1, &other.mac)) return false;
             other.address = std::string(v, eq);
             m.others.push_back(other);
             return true;
         }},
        {"--discovery-port", "PORT", "UDP port of discovery (default 30718)", [&m](const char *v) { return ParsePort(v, &m.discoveryPort); }},
        {"--setup-port", "PORT", "TCP port of the setup service (default 9999)", [&m](const char *v) { return ParsePort(v, &m.setupPort); }},
        {"--setup-fault", "FAULT", "none, silent (send nothing), close-after:N (records)", [&m](const char *v) {
             long x;
             if (std::strcmp(v, "none") == 0) return true;
             if (std::strcmp(v, "silent") == 0) {
                 m.setup.silent = true;
                 return true;
             }
             if (std::strncmp(v, "close-after:", 12) == 0 && ParseNumber(v + 12, 0, 5, &x)) {
                 m.setup.closeAfterRecords = static_cast<int>(x);
                 return true;
             }
             return false;
         }},
        {"--pins-port", "PORT", "TCP port of the pin service (default 30704)", [&m](const char *v) { return ParsePort(v, &m.pinsPort); }},
        {"--pins-value", "VALUE", "value the serial device behind the pins gives (0-127)", [&m](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 127, &x)) return false;
             m.pins.deviceValue = static_cast<int>(x);
             return true;
         }},
        {"--pins-status", "CODE", "status the device gives: 0, 1, 7, 31 or 127 (default 0)", [&m](const char *v) {
             long x;
             if (!ParseNumber(v, 0, 127, &x)) return false;
             m.pins.statusNibble = StatusNibbleFor(static_cast<int>(x));
             return true;
         }},
        {"--pins-fault", "FAULT", "none, short:N (N answer bytes, then silence), extra:N (N bytes more)", [&m](const char *v) {
             long x;
             if (std::strcmp(v, "none") == 0) return true;
             if (std::strncmp(v, "short:", 6) == 0 && ParseNumber(v + 6, 0, 100, &x)) {
                 m.pins.answerLimit = static_cast<int>(x);
                 return true;
             }
             if (std::strncmp(v, "extra:", 6) == 0 && ParseNumber(v + 6, 1, 1000, &x)) {
                 m.pins.extraBytes = static_cast<int>(x);
                 return true;
             }
             return false;
         }},
    };
    s.start = [&m, &g](Log &log) {
        if (!m.enabled) return true;
        const std::string address = m.address.empty() ? g.address : m.address;
        if (!m.macGiven) ParseMac("02-10-20-30-40-01", &m.module.mac);
        m.module.address = address;
        DiscoveryResponder::Options d;
        d.listenAddress = m.discoveryAddress.empty() ? address : m.discoveryAddress;
        d.port = m.discoveryPort;
        d.log = &log;
        d.record = false;  // the log holds what was received; memory stays flat
        m.discovery = std::make_unique<DiscoveryResponder>(d);
        m.discovery->AddModule(m.module);
        for (const SimulatedModule &other : m.others) m.discovery->AddModule(other);
        m.setup.endpoint = {address, m.setupPort};
        m.setup.log = &log;
        m.setup.record = false;
        m.setupService = std::make_unique<SetupService>(m.setup);
        m.pins.endpoint = {address, m.pinsPort};
        m.pins.log = &log;
        m.pins.record = false;
        m.pinService = std::make_unique<PinService>(m.pins);
        std::string error;
        if (!m.discovery->Start(&error) || !m.setupService->Start(&error) || !m.pinService->Start(&error)) {
            std::fprintf(stderr, "tolvex-sim: network module: %s\n", error.c_str());
            return false;
        }
        std::printf("module-discovery %s %u mac=%s\n", d.listenAddress.c_str(), m.discovery->port(),
                    FormatMac(m.module.mac).c_str());
        std::printf("module-setup %s %u\n", address.c_str(), m.setupService->server().port());
        std::printf("module-pins %s %u\n", address.c_str(), m.pinService->server().port());
        std::fflush(stdout);
        return true;
    };
    s.stop = [&m] {
        if (m.pinService) m.pinService->Stop();
        if (m.setupService) m.setupService->Stop();
        if (m.discovery) m.discovery->Stop();
    };
    s.settle = [&m](std::chrono::milliseconds limit) {
        if (m.pinService) m.pinService->server().WaitUntilIdle(limit);
        if (m.setupService) m.setupService->server().WaitUntilIdle(limit);
    };
    return s;
}

}  // namespace

// Held through a pointer so that its address stays fixed: the option functions in the sections
// keep references into it.
struct ProgramServices::Settings {
    General general;
    BoardSection board;
    ModuleSection module;
    bool help = false;
};

ProgramServices::ProgramServices() : settings_(std::make_unique<Settings>()) {
    General &general = settings_->general;
    bool &help = settings_->help;
    Section generalSection;
    generalSection.title = "General";
    generalSection.options = {
        {"--help", nullptr, "show this help and exit", [&help](const char *) { help = true; return true; }},
        {"--address", "ADDR", "default listen address of every service (default 127.0.0.1)",
         [&general](const char *v) { general.address = v; return true; }},
        {"--log", "FILE", "write the log to FILE (default: standard error)",
         [&general](const char *v) { general.logFile = v; return true; }},
        {"--quiet", nullptr, "write no log", [&general](const char *) { general.quiet = true; return true; }},
        {"--control-stdin", nullptr,
         "while running, read board options from standard input, one line of them at a time "
         "(\"--input2 0x5A --ad-millivolts 1=2500\"); answers \"ok\" or \"bad: REASON\" on standard output",
         [&general](const char *) { general.controlStdin = true; return true; }},
        {"--run", "PROGRAM [ARGS...]",
         "last option: once every service listens, run PROGRAM with the rest of the command line as its "
         "arguments; stop when it ends and exit with its status",
         [](const char *) { return false; }},  // taken by Parse()
    };
    generalSection.start = [](Log &) { return true; };
    generalSection.stop = [] {};
    sections_.push_back(generalSection);
    sections_.push_back(MakeBoardSection(settings_->board, general));
    sections_.push_back(MakeBoardCommandSection(settings_->board));
    sections_.push_back(MakeModuleSection(settings_->module, general));
}

// Runs the stop functions even if Start was never called, which is why they check their pointers
// first.
ProgramServices::~ProgramServices() { Stop(); }

// Applies options from left to right, starting after the program name. On Bad, the options before
// the faulty one have already changed the settings.
ProgramServices::ParseResult ProgramServices::Parse(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        // Checked ahead of the table because --run takes the rest of the line and not a single
        // value.
        if (std::strcmp(argv[i], "--run") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tolvex-sim: --run needs PROGRAM\n");
                return ParseResult::Bad;
            }
            // What follows is copied without being interpreted: "--quiet --run prog --help" runs
            // prog with "--help" and doesn't show this program's help.
            settings_->general.run.assign(argv + i + 1, argv + argc);
            break;
        }
        const Option *found = nullptr;
        // The whole argument must equal the name, so "--board-port=5" is unknown and the value has
        // to be a separate argument. The pointer stays valid because the sections don't change
        // during parsing.
        for (const Section &s : sections_)
            for (const Option &o : s.options)
                if (std::strcmp(argv[i], o.name) == 0) found = &o;
        if (!found) {
            std::fprintf(stderr, "tolvex-sim: unknown option %s (see --help)\n", argv[i]);
            return ParseResult::Bad;
        }
        const char *value = nullptr;
        if (found->argument) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tolvex-sim: %s needs %s\n", found->name, found->argument);
                return ParseResult::Bad;
            }
            // The next argument is taken whatever it looks like: in "--greeting --quiet" the text
            // "--quiet" is the greeting, not an option.
            value = argv[++i];
        }
        // For an option without an argument value is null, and its function ignores the parameter.
        if (!found->apply(value)) {
            std::fprintf(stderr, "tolvex-sim: bad value for %s: %s\n", found->name, value ? value : "");
            return ParseResult::Bad;
        }
    }
    // Help is reported only once the line has parsed, so an error elsewhere in it gives Bad even
    // with --help present.
    return settings_->help ? ParseResult::Help : ParseResult::Run;
}

const std::string &ProgramServices::logFile() const { return settings_->general.logFile; }
bool ProgramServices::quiet() const { return settings_->general.quiet; }
bool ProgramServices::controlStdin() const { return settings_->general.controlStdin; }
const std::vector<std::string> &ProgramServices::runCommand() const { return settings_->general.run; }

// Gives up at the first section that fails and leaves the earlier ones running; Stop or the
// destructor ends them.
bool ProgramServices::Start(Log &log) {
    for (Section &s : sections_) {
        if (!s.start(log)) return false;
    }
    return true;
}

bool ProgramServices::ApplyControl(const std::string &line, std::string *error) {
    BoardSection &board = settings_->board;
    if (!board.sim) {
        *error = "no board service runs";
        return false;
    }
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    const size_t stepsBefore = board.setup.size();
    const Fault faultBefore = board.fault;
    bool faultGiven = false;
    auto undo = [&](std::string why) {
        board.setup.resize(stepsBefore);
        board.fault = faultBefore;
        *error = std::move(why);
        return false;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const Option *found = nullptr;
        for (const Section &s : sections_) {
            for (const Option &o : s.options) {
                if (words[i] != o.name) continue;
                for (const std::string &name : s.runtimeOptions)
                    if (name == o.name) found = &o;
            }
        }
        if (!found) return undo("not an option of the running board: " + words[i]);
        const char *value = nullptr;
        if (found->argument) {
            if (i + 1 >= words.size()) return undo(words[i] + " needs " + found->argument);
            value = words[++i].c_str();
        }
        if (!found->apply(value)) return undo("bad value for " + std::string(found->name) + ": " + (value ? value : ""));
        if (std::strcmp(found->name, "--board-fault") == 0) faultGiven = true;
    }
    for (size_t k = stepsBefore; k < board.setup.size(); ++k) board.setup[k](*board.sim);
    if (faultGiven && !board.sim->SetFault(board.fault, error)) return false;
    return true;
}

void ProgramServices::Settle(std::chrono::milliseconds limit) {
    for (Section &s : sections_) {
        if (s.settle) s.settle(limit);
    }
}

// Calls each section's stop, including those that Start never reached.
void ProgramServices::Stop() {
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) it->stop();
}

void ProgramServices::PrintHelp() const {
    std::printf(
        "Usage: tolvex-sim [OPTIONS] [--run PROGRAM ARGS...]\n"
        "Plays an I/O board (and, with --module, its network module) on the given addresses\n"
        "and ports until SIGINT or SIGTERM (Ctrl+C on Windows), or until the program of --run ends.\n"
        "Prints one line per service on standard output (\"board ADDRESS PORT fault=KIND\").\n"
        "Numbers are decimal, or hexadecimal after 0x (a leading zero is decimal).\n"
        "BYTES and TEXT values take the escapes \\r \\n \\t \\0 \\\\ \\xHH.\n");
    for (const Section &s : sections_) {
        std::printf("\n%s:\n", s.title);
        for (const Option &o : s.options) {
            std::string left = std::string("  ") + o.name + (o.argument ? std::string(" ") + o.argument : "");
            // A name too long for the column puts its text on the next line.
            if (left.size() >= 28) std::printf("%s\n%-28s %s\n", left.c_str(), "", o.help);
            else std::printf("%-28s %s\n", left.c_str(), o.help);
        }
    }
}

}  // namespace tolvexsim
