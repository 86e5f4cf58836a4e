// tolvex query against the table of replies and their texts
// (tests/support/reply_endings.tsv), which the Python package's tests read
// too: the same reply gives the same text through both.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "reply_endings.h"
#include "tool_runner.h"

namespace {

const std::vector<reply_endings::Row> &Rows() {
    static const std::vector<reply_endings::Row> rows = reply_endings::Read(TOLVEX_REPLY_ENDINGS);
    return rows;
}

class ReplyEnding : public ::testing::TestWithParam<reply_endings::Row> {};

TEST(ReplyEndingTable, IsRead) { EXPECT_GE(Rows().size(), 10u) << TOLVEX_REPLY_ENDINGS; }

TEST_P(ReplyEnding, QueryPrintsTheText) {
    const reply_endings::Row &row = GetParam();
    tolvexsim::BoardSimulator sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    sim.SetCannedReply(":ENDING?", row.reply);
    const tooltest::Outcome outcome =
        tooltest::Run({"--port", std::to_string(sim.port()), "--timeout", "1000", "query", sim.address(), ":ENDING?",
                       "--delimiter", row.delimiter});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, row.text + "\n");
    EXPECT_TRUE(sim.WaitForClosedConnections(1, std::chrono::seconds(5)));
    sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyEnding, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<reply_endings::Row> &info) { return info.param.name; });

}  // namespace
