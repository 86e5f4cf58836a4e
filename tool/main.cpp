// tolvex: every board operation from the command line.
//
//   tolvex [--port N] [--timeout MS] [--trace FILE] [--json] [--quiet] COMMAND ARGS...
//
// Exit status: 0 success, 1 a library call failed (one line on standard
// error with its code, name and message), 2 a usage error (nothing sent).
#include <cstring>
#include <string>
#include <vector>

#include "help.h"
#include "output.h"
#include "tolvex_ext.h"
#include "tool.h"

namespace tolvextool {

bool OpenLibrary(const Context &context) {
    const int opened = En_Open();
    if (opened != 0) {
        Fail(context, opened);
        return false;
    }
    if (context.port != 0) En_Set_PortNo(context.port);
    PrepareCall(context);
    return true;
}

void PrepareCall(const Context &context) {
    if (context.timeoutMs != 0) Tvx_SetIoTimeout(context.timeoutMs);
}

int Fail(const Context &context, int code) {
    WriteErr("tolvex " + context.command + ": " + ResultLine(code) + "\n");
    return kExitFailure;
}

namespace {

struct Command {
    const char *name;
    int (*run)(Context &, const std::vector<std::string> &);
};

const Command kCommands[] = {
    {"send", RunSend},
    {"query", RunQuery},
    {"block", RunBlock},
    {"port", RunPort},
    {"word", RunWord},
    {"bit", RunBit},
    {"do", RunDo},
    {"di", RunDi},
    {"firmware", RunFirmware},
    {"ad", RunAd},
    {"da", RunDa},
    {"find", RunFind},
    {"assign", RunAssign},
    {"pins", RunPins},
    {"scan", RunScan},
    {"trace", RunTrace},
};

// --trace FILE: the library's call trace from the first call on. False after
// telling why it cannot be.
bool StartTrace(const std::string &path) {
    const int rc = Tvx_SetTrace(path.c_str());
    if (rc == 0) return true;
    WriteErr("tolvex: cannot trace to " + path + ": " + ResultLine(rc) + "\n");
    return false;
}

int PrintVersion(const Context &context) {
    char text[64] = {};
    int length = sizeof text - 1;
    En_Get_Dll_Version(text, &length);
    if (context.json) {
        WriteOut("{\"tool\":\"" TOLVEX_TOOL_VERSION "\",\"library\":\"" + std::string(text) + "\"}\n");
    } else {
        WriteOut("tolvex " TOLVEX_TOOL_VERSION " (" + std::string(text) + ")\n");
    }
    return kExitOk;
}

int Run(int argc, char **argv) {
    Context context;
    std::vector<std::string> rest;
    bool help = false;
    bool version = false;
    // Global options anywhere before "--"; everything else goes to the subcommand.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded) {
            rest.push_back(arg);
            continue;
        }
        auto valueOf = [&](const char *name) -> std::string {
            if (arg.size() > std::strlen(name) && arg[std::strlen(name)] == '=') return arg.substr(std::strlen(name) + 1);
            if (i + 1 >= argc) throw UsageError(std::string("option ") + name + " needs a value");
            return argv[++i];
        };
        auto is = [&](const char *name) {
            return arg == name || (arg.rfind(name, 0) == 0 && arg.size() > std::strlen(name) && arg[std::strlen(name)] == '=');
        };
        if (arg == "--") {
            optionsEnded = true;
            rest.push_back(arg);
        } else if (arg == "--json") {
            context.json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            context.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (is("--port")) {
            context.port = static_cast<int>(ParseInteger(valueOf("--port"), 1, 65535, "--port"));
        } else if (is("--timeout")) {
            context.timeoutMs = static_cast<int>(ParseInteger(valueOf("--timeout"), 1, 3600000, "--timeout"));
        } else if (is("--trace")) {
            context.tracePath = valueOf("--trace");
            if (context.tracePath.empty()) throw UsageError("option --trace needs a file");
        } else {
            rest.push_back(arg);
        }
    }
    if (!context.tracePath.empty() && !help &&
        !(rest.size() > 0 && (rest[0] == "help" || rest[0] == "trace")) &&
        !StartTrace(context.tracePath)) {
        return kExitFailure;
    }
    if (version) return PrintVersion(context);
    if (rest.empty() || rest[0] == "help") {
        if (rest.size() >= 2) return PrintHelp(rest[1], rest.size() >= 3 ? rest[2] : "");
        if (help || !rest.empty()) return PrintHelp("", "");
        PrintHelp("", "");
        return kExitUsage;
    }
    context.command = rest[0];
    const std::vector<std::string> args(rest.begin() + 1, rest.end());
    if (help) return PrintHelp(context.command, args.empty() ? "" : args[0]);
    for (const Command &command : kCommands) {
        if (context.command == command.name) return command.run(context, args);
    }
    throw UsageError("unknown command \"" + context.command + "\" (tolvex --help lists them)");
}

}  // namespace
}  // namespace tolvextool

int main(int argc, char **argv) {
    using namespace tolvextool;
    InitOutput();
    try {
        const int status = Run(argc, argv);
        FlushOut();
        return status;
    } catch (const UsageError &error) {
        WriteErr(std::string("tolvex: ") + error.what() + "\n");
        return kExitUsage;
    }
}
