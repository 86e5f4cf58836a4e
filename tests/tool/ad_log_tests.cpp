// ad log over a simulated AD board: a reading that stalls once is told on
// standard error and the log goes on; every row is counted against the
// board's record of conversions; Ctrl-C ends the log with whole rows only.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "tool_runner.h"

namespace {

using tolvexsim::BoardSimulator;

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "2026-12-22T20:11:20.050Z": ISO-8601 UTC with milliseconds.
bool IsIsoTime(const std::string &text) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
    }
    return true;
}

// Occurrences of `part` in `text`.
long Occurrences(const std::string &text, const std::string &part) {
    long count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

long Count(const std::vector<std::string> &commands, const std::string &command) {
    return std::count(commands.begin(), commands.end(), command);
}

class AdLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start(&error)) << error;
        sim_.WithBoardDevices([](tolvexsim::BoardDevices &devices) {
            devices.SetAdMillivolts(1, 2500);
            devices.SetAdMillivolts(2, -5000);
        });
    }
    void TearDown() override { sim_.Stop(); }

    std::vector<std::string> Line(std::vector<std::string> args) {
        std::vector<std::string> line = {"--port", std::to_string(sim_.port()), "--timeout", "400", "ad", "log",
                                         sim_.address(), "--channels", "1-2"};
        line.insert(line.end(), args.begin(), args.end());
        return line;
    }

    // Every data row: an ISO-8601 UTC time and the two channel values; the
    // times strictly increase (no row twice).
    void ExpectRows(const std::vector<std::string> &rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(IsIsoTime(rows[i].substr(0, 24)) && rows[i].substr(24) == ",2.50000,-5.00000") << rows[i];
            if (i > 0) {
                EXPECT_LT(rows[i - 1].substr(0, 24), rows[i].substr(0, 24));
            }
        }
    }

    BoardSimulator sim_;
};

TEST_F(AdLogTest, AStallIsToldAndTheLogGoesOn) {
    // Reading k uses connections 2k-1 ("r") and 2k ("c"): the status read of
    // the third reading gets no reply.
    tolvexsim::Fault stall;
    stall.kind = tolvexsim::FaultKind::StallAfter;
    stall.count = 0;
    sim_.SetConnectionFault(5, stall);

    const tooltest::Outcome outcome = tooltest::Run(Line({"--every", "100ms", "--count", "6"}));
    EXPECT_EQ(outcome.status, 1) << outcome.err;  // one reading failed
    const std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "time,ch1_V,ch2_V");
    const std::vector<std::string> rows(lines.begin() + 1, lines.end());
    ExpectRows(rows);

    const std::vector<std::string> err = Lines(outcome.err);
    ASSERT_EQ(err.size(), 2u) << outcome.err;
    const std::string prefix = "tolvex ad log: ";
    ASSERT_GT(err[0].size(), prefix.size() + 24);
    EXPECT_TRUE(err[0].rfind(prefix, 0) == 0 && IsIsoTime(err[0].substr(prefix.size(), 24))) << err[0];
    EXPECT_EQ(err[0].substr(prefix.size() + 24),
              " -301 ERR_TIMEOUT_ONREAD: network error: no reply in time");
    EXPECT_EQ(err[1], "tolvex ad log: 5 rows, 1 failed readings");

    EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), std::chrono::seconds(5)));
    const std::vector<std::string> commands = sim_.Commands();
    EXPECT_EQ(Count(commands, "r"), 6);            // six readings began
    EXPECT_EQ(Count(commands, "c"), 5);            // five conversions were answered
    EXPECT_EQ(static_cast<long>(rows.size()), 5);  // one row for each, none twice
}

TEST_F(AdLogTest, JsonLinesForADuration) {
    const tooltest::Outcome outcome = tooltest::Run(Line({"--every", "100ms", "--for", "350ms", "--json", "--quiet"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> lines = Lines(outcome.out);
    EXPECT_EQ(lines.size(), 4u);  // readings at 0, 100, 200 and 300 ms
    for (const std::string &line : lines) {
        EXPECT_TRUE(line.rfind("{\"time\":\"", 0) == 0 && IsIsoTime(line.substr(9, 24)) &&
                    line.substr(33) == "\",\"unit\":\"V\",\"ch1\":2.50000,\"ch2\":-5.00000}")
            << line;
    }
    EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), std::chrono::seconds(5)));
    EXPECT_EQ(Count(sim_.Commands(), "c"), static_cast<long>(lines.size()));
}

TEST_F(AdLogTest, CtrlCEndsTheLogWithWholeRows) {
    if (tooltest::UnderRunner()) GTEST_SKIP() << "a signal to the Wine loader is no console Ctrl-C";
    tooltest::Child child(Line({"--every", "20ms"}));
    ASSERT_TRUE(child.WaitForOutput([](const std::string &out) { return std::count(out.begin(), out.end(), '\n') >= 6; },
                                    std::chrono::seconds(20)));
    child.Signal(SIGINT);
    const tooltest::Outcome outcome = child.Finish(std::chrono::seconds(10));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.back(), '\n');
    const std::vector<std::string> lines = Lines(outcome.out);
    const std::vector<std::string> rows(lines.begin() + 1, lines.end());
    ExpectRows(rows);
    EXPECT_NE(outcome.err.find("rows, 0 failed readings, stopped by Ctrl-C"), std::string::npos) << outcome.err;
    EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), std::chrono::seconds(5)));
    EXPECT_EQ(Count(sim_.Commands(), "c"), static_cast<long>(rows.size()));
}

// Ctrl-C typed on the terminal (a pseudo-terminal of script): on Windows the
// console's Ctrl-C event, here SIGINT from the terminal.
TEST_F(AdLogTest, CtrlCOnTheTerminalEndsTheLog) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script (util-linux) is needed";
    // script runs the line through $SHELL or /bin/sh; exec makes the tool the
    // terminal's foreground process, so no shell between dies of the SIGINT.
    std::string command = "exec";
    for (const std::string &word : tooltest::CommandLine(Line({"--every", "20ms"}))) command += " " + word;
    auto child = tooltest::Child::Raw({"script", "-qec", command, "/dev/null"}, true);
    const bool logging = child->WaitForOutput(
        [](const std::string &out) { return Occurrences(tooltest::TerminalText(out), ",2.50000,") >= 5; },
        std::chrono::seconds(30));
    ASSERT_TRUE(child->Write("\x03"));
    if (!logging) {
        const tooltest::Outcome late = child->Finish(std::chrono::seconds(5));
        FAIL() << "no rows on the terminal: " << late.out << late.err;
    }
    const tooltest::Outcome outcome = child->Finish(std::chrono::seconds(20));
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The terminal's echo of the typed Ctrl-C may fall anywhere in its text.
    std::string text = tooltest::TerminalText(outcome.out);
    for (size_t at; (at = text.find("^C")) != std::string::npos;) text.erase(at, 2);
    std::vector<std::string> rows;
    std::string summary;
    for (const std::string &line : Lines(text)) {
        if (line.find(",2.50000,") != std::string::npos) rows.push_back(line);
        if (line.find("tolvex ad log: ") != std::string::npos) summary = line.substr(line.find("tolvex ad log: "));
    }
    ExpectRows(rows);
    EXPECT_GE(rows.size(), 5u);
    EXPECT_EQ(summary, "tolvex ad log: " + std::to_string(rows.size()) + " rows, 0 failed readings, stopped by Ctrl-C")
        << text;
    EXPECT_TRUE(sim_.WaitForClosedConnections(sim_.ConnectionCount(), std::chrono::seconds(5)));
    EXPECT_EQ(Count(sim_.Commands(), "c"), static_cast<long>(rows.size()));
}

TEST_F(AdLogTest, PlotOfTheLog) {
    const std::string svg = ::testing::TempDir() + "tolvex-plot-" + std::to_string(getpid()) + ".svg";
    const tooltest::Outcome outcome =
        tooltest::Run(Line({"--every", "50ms", "--count", "5", "--quiet", "--plot", svg, "--output", svg + ".csv"}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    std::string text;
    ASSERT_TRUE(tooltest::ReadFile(svg, &text)) << svg;
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '<') - std::count(text.begin(), text.end(), '>'), 0);
    EXPECT_EQ(Occurrences(text, "<polyline"), 2);  // one line per channel
    EXPECT_NE(text.find(">ch1 (V)</text>"), std::string::npos);
    EXPECT_NE(text.find(">ch2 (V)</text>"), std::string::npos);
    EXPECT_NE(text.find("time / s after "), std::string::npos);
    EXPECT_NE(text.find("value / V"), std::string::npos);
    // Five points per line: one for each row.
    for (size_t at = text.find("<polyline"); at != std::string::npos; at = text.find("<polyline", at + 1)) {
        const size_t start = text.find("points=\"", at) + 8;
        const std::string points = text.substr(start, text.find('"', start) - start);
        EXPECT_EQ(std::count(points.begin(), points.end(), ','), 5) << points;
    }
    std::remove(svg.c_str());
    std::remove((svg + ".csv").c_str());
}

}  // namespace
