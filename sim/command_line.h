// The command line of tolvex-sim: one section of options per service (its
// options, how it starts, how it stops). Every number an option takes is
// read by ParseNumber (numbers.h): decimal, or hexadecimal after "0x".
#ifndef TOLVEX_SIM_COMMAND_LINE_H
#define TOLVEX_SIM_COMMAND_LINE_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvexsim {

class Log;

struct Option {
    const char *name;      // "--board-port"
    const char *argument;  // nullptr: a flag
    const char *help;
    std::function<bool(const char *value)> apply;  // false: bad value
};

struct Section {
    const char *title;
    std::vector<Option> options;
    // Options of this section that --control-stdin takes while the program
    // runs (the listener's own options never are).
    std::vector<std::string> runtimeOptions;
    std::function<bool(Log &log)> start;  // false: could not start (message printed)
    std::function<void()> stop;
    // Optional: waits (at most the limit) until its connections have ended.
    std::function<void(std::chrono::milliseconds)> settle;
};

// Every service of the program, set up from the command line. A new service
// adds a section in the constructor.
class ProgramServices {
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices &) = delete;
    ProgramServices &operator=(const ProgramServices &) = delete;

    enum class ParseResult { Run,
                             Help,
                             Bad };
    // Applies every option; Bad after a message on standard error.
    ParseResult Parse(int argc, char **argv);
    void PrintHelp() const;

    const std::string &logFile() const;  // empty: standard error
    bool quiet() const;
    // --control-stdin: board options arrive on standard input while running.
    bool controlStdin() const;
    // --run: the program to run once every service has started; empty: none.
    const std::vector<std::string> &runCommand() const;

    // Starts the sections in order; false (message printed) when one cannot
    // start. Stop() stops every section, in reverse order (more than once is
    // harmless).
    bool Start(Log &log);
    void Stop();
    // Lets every service finish the connections it has taken or that wait
    // for it (at most `limit` each): before a stop at the end of --run.
    void Settle(std::chrono::milliseconds limit);

    // One line of --control-stdin: board options as on the command line
    // ("--input2 0x5A --ad-millivolts 1=2500"), applied to the running board
    // service all together, or none of them (false, *error says why).
    bool ApplyControl(const std::string &line, std::string *error);

private:
    struct Settings;
    std::unique_ptr<Settings> settings_;
    std::vector<Section> sections_;
};

}  // namespace tolvexsim

#endif
