#include "help.h"

#include "output.h"
#include "texts.h"
#include "tool.h"

namespace tolvextool {
namespace {

struct Page {
    const char *command;
    const char *sub;  // "" for a command without subcommands
    const char *usage;
    const char *text;
    const char *example;
};

const Page kPages[] = {
    {"send", "", "send ADDR TEXT [--delimiter lf|cr|crlf|eot]",
     "Sends TEXT and the delimiter to the board's command port; reads nothing.\n"
     "TEXT takes the escapes \\r \\n \\t \\\\ \\xNN.",
     "tolvex send 192.168.16.100 \":OUTPUT BYTE1,170\""},
    {"query", "", "query ADDR TEXT [--delimiter lf|cr|crlf|eot] [--max BYTES] [--raw]",
     "Sends TEXT and the delimiter, then writes the reply's text and a newline to\n"
     "standard output: the reply without its line end (the delimiter's last byte\n"
     "and, for LF, one CR before it), as Board.query of the Python package gives\n"
     "it. --raw writes the reply as received instead. The reply ends at the\n"
     "delimiter's last byte, after --max bytes (default 65536) or when the board\n"
     "closes. --json gives {\"reply\":...,\"length\":N}, each byte one character.",
     "tolvex query 192.168.16.100 \"*IDN?\""},
    {"block", "", "block ADDR TEXT [--delimiter D] [--max BYTES] [--output FILE]",
     "Sends TEXT and collects a block reply (#, digit count, length, body; or #0\n"
     "and a body up to the line end). The body is written raw to standard output\n"
     "or FILE; a reply without a block header is written whole.",
     "tolvex block 192.168.16.100 \":DATA?\" --output data.bin"},
    {"port", "", "port ADDR PORT [VALUE] [--delimiter D]",
     "Ports 0 and 1 are outputs: with VALUE (0-255) writes \":OUTPUT BYTEn,VALUE\",\n"
     "without reads back \":OUTPUT? BYTEn\". Ports 2 and 3 are inputs (\":INPUT? BYTE0\"\n"
     "and \":INPUT? BYTE1\"). A reading prints the board's reply without its line end.",
     "tolvex port 192.168.16.100 1 170"},
    {"word", "", "word ADDR out [VALUE] | word ADDR in  [--delimiter D]",
     "Ports 0 and 1 as one word: \"out VALUE\" (0-65535) writes \":OUTPUT WORD0,VALUE\",\n"
     "\"out\" reads \":OUTPUT? WORD0\", \"in\" reads ports 2 and 3 (\":INPUT? WORD0\").",
     "tolvex word 192.168.16.100 out 65535"},
    {"bit", "", "bit ADDR BITpn [0|1] [--delimiter D]",
     "Bit n (0-7) of output port p (0 or 1): with a state writes \":OUT BITpn,s\",\n"
     "without reads \":OUT? BITpn\".",
     "tolvex bit 192.168.16.100 BIT13 1"},
    {"do", "", "do ADDR [0|1]",
     "The digital output of the board's single-letter commands: with a value sets\n"
     "it (\"o\"), without prints the output state byte 0-255.",
     "tolvex do 192.168.16.100 1"},
    {"di", "", "di ADDR", "Prints the digital input state byte 0-255 (\"i\").", "tolvex di 192.168.16.100"},
    {"firmware", "", "firmware ADDR", "Prints the board's 20-character firmware version text (\"v\").",
     "tolvex firmware 192.168.16.100"},
    {"ad", "settings", "ad settings ADDR",
     "Prints the AD board's status (offset binary, scan speed, timing factor,\n"
     "samples) and its cyclic setting.",
     "tolvex ad settings 192.168.16.100"},
    {"ad", "set",
     "ad set ADDR [--offset-binary 0|1] [--range 0-3] [--scan-speed 0-255]\n"
     "             [--interval 1-255] [--samples 1-255] [--cyclic A,B]",
     "Sends each setting given, in this order. Ranges: 0 +-10 V, 1 +-5 V, 2 0-10 V,\n"
     "3 0-5 V. --cyclic takes two digits 0-15.",
     "tolvex ad set 192.168.16.100 --range 1 --samples 16"},
    {"ad", "read", "ad read ADDR [CHANNELS] [--raw] [--range 0-3]",
     "Reads the channels (default 1-8; \"1-4\", \"1,3,8\") once. Values are volts for\n"
     "the range given (default 0, +-10 V: the board does not report its range);\n"
     "--raw gives the converter's codes (signed, or 0-65535 in offset binary).",
     "tolvex ad read 192.168.16.100 1-4"},
    {"ad", "log",
     "ad log ADDR [--channels C] --every DURATION [--count N | --for DURATION]\n"
     "            [--output FILE] [--raw] [--range 0-3] [--plot FILE.svg]",
     "Reads the channels every DURATION (500ms, 2s, 1m) and writes one row per\n"
     "reading: CSV with an ISO-8601 UTC time column, or JSON lines with --json;\n"
     "each row is flushed at once. Without --count or --for it runs until Ctrl-C,\n"
     "which ends it after the row in progress (exit 0). A failed reading is told on\n"
     "standard error and gives no row; the log goes on, and the exit status is 1.\n"
     "--plot writes an SVG line chart of the log when it ends.",
     "tolvex ad log 192.168.16.100 --channels 1-8 --every 500ms --for 10m --plot ad.svg"},
    {"da", "set", "da set ADDR CHANNEL VALUE | da set ADDR all V1 [V2 [V3 [V4]]]",
     "Sets one output (channel 1-4) or the first outputs, values -2048..4095 (12-bit\n"
     "codes; negative values are two's complement).",
     "tolvex da set 192.168.16.100 all 0 4095 -1 2048"},
    {"da", "get", "da get ADDR [CHANNEL]", "Prints the code of one output, or of all four.",
     "tolvex da get 192.168.16.100 2"},
    {"da", "offset-binary", "da offset-binary ADDR 0|1", "Sets the DA board's offset-binary mode (\"f\").",
     "tolvex da offset-binary 192.168.16.100 1"},
    {"find", "", "find MAC [--attempts N]",
     "Finds the IP address of the network module with this MAC on every local\n"
     "network (discovery query, UDP 30718; one query per network). With --attempts\n"
     "N (1-100, default 1) the search is made again after no answer, at most N\n"
     "times in all: a lost query or answer is made up for.",
     "tolvex find 00-20-4A-BF-35-18 --attempts 3"},
    {"assign", "", "assign MAC IP [--bits N]",
     "Gives the module with this MAC the address IP (on the PC's first network);\n"
     "--bits 0-32 (default 8) goes to the module with it. Makes a permanent\n"
     "neighbour (ARP) entry on this PC.",
     "tolvex assign 00-20-4A-BF-35-18 192.168.16.100 --bits 8"},
    {"pins", "out", "pins ADDR out VALUE", "Clocks the 7 low bits of VALUE (0-127) out through the module's pins.",
     "tolvex pins 192.168.16.100 out 0x2A"},
    {"pins", "inout", "pins ADDR inout VALUE", "Clocks VALUE (0-127) out and prints the device's value and status.",
     "tolvex pins 192.168.16.100 inout 5"},
    {"pins", "in", "pins ADDR in", "Clocks zeros out and prints the device's value and status.",
     "tolvex pins 192.168.16.100 in"},
    {"pins", "raw", "pins ADDR raw VALUE", "As out, and prints the module's 85 answer bytes in hexadecimal.",
     "tolvex pins 192.168.16.100 raw 5"},
    {"scan", "", "scan [--wait MS]",
     "Sends the discovery query on every local network (loopback and point-to-point\n"
     "adapters left out) and lists every module that answers within MS (default\n"
     "2000): MAC, IP address, the broadcast address of its network; each once.\n"
     "Standard error says how many (and how many more found no room).",
     "tolvex scan --wait 3000 --json"},
    {"trace", "summary", "trace summary FILE...",
     "Reads call traces (the library's TOLVEX_TRACE or --trace files; FILE.1 and\n"
     "FILE together for a bounded one) and prints per export the calls, the\n"
     "failures, the median and the slowest duration in microseconds, and any stop\n"
     "of the trace. Sends nothing. --json gives one object.",
     "tolvex trace summary bench.trace.1 bench.trace"},
    {"serve", "", "serve --config FILE [--listen ADDRESS:PORT] [--allow-control]",
     "Polls the boards of FILE (JSON: a name and address per board, what to poll,\n"
     "a period of at least 100 ms) in one worker process per board, and serves\n"
     "them on ADDRESS:PORT (default 127.0.0.1:8400): the page at /, its events at\n"
     "/events, the JSON API under /api/boards, Prometheus metrics at /metrics.\n"
     "Writes (digital output, ports 0 and 1, DA) only with --allow-control and\n"
     "the token it prints (or the config's \"token\"), in the X-Tolvex-Token\n"
     "header. A malformed FILE is a usage error naming the place. Runs until\n"
     "Ctrl-C. docs/serve.md has the config format, the API and the security.",
     "tolvex serve --config bench.json --allow-control"},
};

const char kGlobal[] =
    "Global options (anywhere before \"--\"):\n"
    "  --port N      the board's command port (default 10001)\n"
    "  --timeout MS  the limit of each wait of the library, 1-3600000 (default 5000)\n"
    "  --trace FILE  the library's call trace: one line per call appended to FILE\n"
    "  --json        JSON output (one object per line)\n"
    "  --quiet       no notes on standard error; errors are still told\n"
    "  --lang ja|en  the language of messages (default: the user's, Japanese or English)\n"
    "  --version     the tool's and the library's version\n"
    "  --help        this text; COMMAND --help for one command\n"
    "Exit status: 0 success, 1 a call failed, 2 a usage error (nothing sent).\n";

void PrintPage(const Page &page) {
    WriteOut(std::string("usage: tolvex ") + page.usage + "\n\n" + page.text + "\n\nexample:\n  " + page.example +
             "\n");
}

}  // namespace

int PrintHelp(const std::string &command, const std::string &sub) {
    if (command.empty()) {
        std::string text = "tolvex " TOLVEX_TOOL_VERSION
                           ": every board operation from the command line.\n\n"
                           "usage: tolvex [global options] COMMAND ARGS...\n\nCommands:\n";
        for (const Page &page : kPages) {
            const std::string usage = page.usage;
            text += "  " + usage.substr(0, usage.find('\n')) + "\n";  // the first line; COMMAND --help has all
        }
        WriteOut(text + "\n" + kGlobal);
        return kExitOk;
    }
    bool known = false;
    bool printed = false;
    for (const Page &page : kPages) {
        if (command != page.command) continue;
        known = true;
        if (sub.empty() || sub == page.sub || page.sub[0] == '\0') {
            if (printed) WriteOut("\n");
            PrintPage(page);
            printed = true;
        }
    }
    if (!known) {
        WriteErr("tolvex: " + Text(TextId::UnknownCommand, {command}) + "\n");
        return kExitUsage;
    }
    if (!printed) return PrintHelp(command, "");
    WriteOut(std::string("\n") + kGlobal);
    return kExitOk;
}

}  // namespace tolvextool
