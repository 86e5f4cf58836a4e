// tolvex trace summary over a trace of known lines: calls, failures by code,
// median and slowest per export, the stop of the trace, lines it cannot read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tool_runner.h"

namespace {

const char kTrace[] =
    "2025-06-01 10:00:00.000 pid=1 tid=1 trace on: \"/x\" by TOLVEX_TRACE, bound 64 MB, Tolvex.dll Rev. 3.97.F.02\n"
    "2025-06-01 10:00:00.001 pid=1 tid=1 En_SendRecvStr address=\"127.0.0.1\" data=\"a => b 0us\\n\" dataLen=11 "
    "=> 0 TOLVEX_OK 100us replyLen=3 | tcp 127.0.0.1:10001 | > \"a => b 0us\\n\" | < \"ok\\n\"\n"
    "2025-06-01 10:00:00.002 pid=1 tid=2 En_SendRecvStr address=\"127.0.0.1\" => 0 TOLVEX_OK 300us\n"
    "2025-06-01 10:00:00.003 pid=1 tid=1 En_SendRecvStr address=\"127.0.0.1\" => 0 TOLVEX_OK 200us\r\n"
    "2025-06-01 10:00:00.004 pid=1 tid=1 En_SendRecvStr address=\"127.0.0.1\" => -301 ERR_TIMEOUT_ONREAD 5000us\n"
    "2025-06-01 10:00:00.005 pid=1 tid=1 Kv_IO_Get_Di address=\"127.0.0.1\" => 90 150us | tcp 127.0.0.1:10001\n"
    "2025-06-01 10:00:00.006 pid=1 tid=1 Kv_IO_Get_Di address=\"127.0.0.1\" => -304 ERR_UNEXPECTEDEVENT_ONREAD 10us\n"
    "a line of something else\n"
    "2025-06-01 10:00:00.007 pid=1 tid=1 Kv_IO_Get_Di address=\"127.0.0.1\" => -30\n"
    "2025-06-01 11:00:00.000 pid=2 tid=7 trace stopped: cannot write \"/x\": No space left on device (errno 28)\n";

TEST(TraceSummary, PerExportCallsFailuresMedianAndSlowest) {
    const std::string path = ::testing::TempDir() + "tolvex-summary-" + std::to_string(getpid()) + ".trace";
    std::ofstream(path, std::ios::binary) << kTrace;
    tooltest::Outcome outcome = tooltest::Run({"trace", "summary", path});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              path +
                  ": 6 calls by 1 process, 2025-06-01 10:00:00.001 to 2025-06-01 10:00:00.006\n"
                  "export                          calls  failed  median us  slowest us  failures by code\n"
                  "En_SendRecvStr                      4       1        200        5000  -301 ERR_TIMEOUT_ONREAD x1\n"
                  "Kv_IO_Get_Di                        2       1         10         150  -304 ERR_UNEXPECTEDEVENT_ONREAD x1\n"
                  "2025-06-01 11:00:00.000 trace stopped: cannot write \"/x\": No space left on device (errno 28)\n"
                  "lines that are no trace lines: 2\n");

    outcome = tooltest::Run({"--json", "trace", "summary", path, path});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("{\"calls\":12,\"processes\":1,", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("{\"name\":\"En_SendRecvStr\",\"calls\":8,\"failed\":2,\"median_us\":200,"
                               "\"slowest_us\":5000,\"failures\":{\"-301\":2}}"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\"unparsed\":4}"), std::string::npos) << outcome.out;

    EXPECT_EQ(tooltest::Run({"trace", "summary", path + ".none"}).status, 1);
    EXPECT_EQ(tooltest::Run({"trace", "summary"}).status, 2);
    EXPECT_EQ(tooltest::Run({"trace"}).status, 2);
    std::remove(path.c_str());
}

}  // namespace
