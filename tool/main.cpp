// tolvex: every board operation from the command line.
//
//   tolvex [--port N] [--timeout MS] [--trace FILE] [--json] [--quiet] [--lang ja|en] COMMAND ARGS...
//
// Exit status: 0 success, 1 a library call failed (one line on standard
// error with its code, name and message), 2 a usage error (nothing sent).
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "help.h"
#include "language.h"
#include "output.h"
#include "texts.h"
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
    {"serve", RunServe},
    {"trace", RunTrace},
};

// --trace FILE: the library's call trace from the first call on. False after
// telling why it cannot be.
bool StartTrace(const std::string &path) {
    const int rc = Tvx_SetTrace(path.c_str());
    if (rc == 0) return true;
    WriteErr("tolvex: " + Text(TextId::CannotTrace, {path, ResultLine(rc)}) + "\n");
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

// True when argv[*i] is the global option `name` ("--port 10002" or
// "--port=10002"); its value in *value, *i past it.
bool GlobalOption(int argc, char **argv, int *i, const char *name, std::string *value) {
    const std::string arg = argv[*i];
    const size_t length = std::strlen(name);
    if (arg.compare(0, length, name) != 0) return false;
    if (arg.size() > length && arg[length] == '=') {
        *value = arg.substr(length + 1);
        return true;
    }
    if (arg.size() != length) return false;
    if (*i + 1 >= argc) throw UsageError(Text(TextId::OptionNeedsValue, {name}));
    *value = argv[++*i];
    return true;
}

// --lang before everything else, so that every message of the run is in its language.
void ChooseLanguage(int argc, char **argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string value;
        if (!GlobalOption(argc, argv, &i, "--lang", &value)) continue;
        const std::optional<Language> language = ParseLanguage(value);
        if (!language) throw UsageError(Text(TextId::LanguageWrong, {value}));
        SetLanguage(*language);
    }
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
        std::string value;
        if (optionsEnded) {
            rest.push_back(arg);
        } else if (arg == "--") {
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
        } else if (GlobalOption(argc, argv, &i, "--port", &value)) {
            context.port = static_cast<int>(ParseInteger(value, 1, 65535, "--port"));
        } else if (GlobalOption(argc, argv, &i, "--timeout", &value)) {
            context.timeoutMs = static_cast<int>(ParseInteger(value, 1, 3600000, "--timeout"));
        } else if (GlobalOption(argc, argv, &i, "--lang", &value)) {
            // taken by ChooseLanguage
        } else if (GlobalOption(argc, argv, &i, "--trace", &value)) {
            if (value.empty()) throw UsageError(Text(TextId::NeedsFileName, {"--trace"}));
            context.tracePath = value;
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
    throw UsageError(Text(TextId::UnknownCommand, {context.command}));
}

}  // namespace
}  // namespace tolvextool

int main(int argc, char **argv) {
    using namespace tolvextool;
    InitOutput();
    SetLanguage(UserLanguage());
    try {
        ChooseLanguage(argc, argv);
        const int status = Run(argc, argv);
        FlushOut();
        return status;
    } catch (const UsageError &error) {
        WriteErr(std::string("tolvex: ") + error.what() + "\n");
        return kExitUsage;
    }
}
