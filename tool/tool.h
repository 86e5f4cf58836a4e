// Shared pieces of the tolvex command-line tool: the run context, usage
// errors and the calls every subcommand family makes.
#ifndef TOLVEX_TOOL_TOOL_H
#define TOLVEX_TOOL_TOOL_H

#include <string>
#include <vector>

#include "arguments.h"
#include "usage_error.h"

namespace tolvextool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Global options, valid before or after the subcommand.
struct Context {
    bool json = false;
    bool quiet = false;
    int port = 0;           // 0: the library's default
    int timeoutMs = 0;      // 0: the library's default
    std::string tracePath;  // --trace: the library's call trace into this file
    std::string command;    // subcommand name, for messages
};

// Opens the library and applies --port. False after printing the failure.
bool OpenLibrary(const Context &context);
// Applies --timeout before a call (an AD reading leaves the limit at 5000 ms).
void PrepareCall(const Context &context);
// Prints the failure line of a library result code; returns kExitFailure.
int Fail(const Context &context, int code);

// Subcommand families. Each takes the arguments after its name, global
// options removed, and returns the exit status.
int RunSend(Context &context, const std::vector<std::string> &args);
int RunQuery(Context &context, const std::vector<std::string> &args);
int RunBlock(Context &context, const std::vector<std::string> &args);
int RunPort(Context &context, const std::vector<std::string> &args);
int RunWord(Context &context, const std::vector<std::string> &args);
int RunBit(Context &context, const std::vector<std::string> &args);
int RunDo(Context &context, const std::vector<std::string> &args);
int RunDi(Context &context, const std::vector<std::string> &args);
int RunFirmware(Context &context, const std::vector<std::string> &args);
int RunAd(Context &context, const std::vector<std::string> &args);
int RunAdLog(Context &context, const ParsedArgs &parsed);
const std::vector<OptionSpec> &AdLogOptions();
int RunDa(Context &context, const std::vector<std::string> &args);
int RunFind(Context &context, const std::vector<std::string> &args);
int RunAssign(Context &context, const std::vector<std::string> &args);
int RunPins(Context &context, const std::vector<std::string> &args);
int RunScan(Context &context, const std::vector<std::string> &args);
int RunTrace(Context &context, const std::vector<std::string> &args);
int RunServe(Context &context, const std::vector<std::string> &args);

}  // namespace tolvextool

#endif
