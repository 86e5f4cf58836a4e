// One export family called again and again over the lossy lab's link
// (scripts/lossy-lab.sh), with the library's real time limit of 5000 ms.
// After every call it checks what a caller relies on: a documented result
// code, the library back at Ready with nothing open, no descriptor more than
// before, and a call no longer than its waits allow. Prints one line:
//
//   family calls succeeded median_ms p99_ms max_ms limit_ms failures problems
//
// (tab-separated; failures as code:count,...; problems "-" when none).
// Exit status 1 when any check failed, 2 on a usage error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

constexpr int T = 5000;         // IoTimeoutMs after every open
constexpr int kSlackMs = 1000;  // scheduling, the host-name free resolve, the neighbour tool

const std::set<int> kConnectCodes = {-100, -101, -102, -103, -104, -105, -106, -107, -108};
const std::set<int> kReadCodes = {-301, -302, -303, -304};

std::set<int> Join(std::initializer_list<std::set<int>> sets, std::initializer_list<int> more) {
    std::set<int> all(more);
    for (const std::set<int> &s : sets) all.insert(s.begin(), s.end());
    return all;
}

struct Family {
    const char *name;
    // The longest a call may last: each wait at most T, plus fixed pauses.
    int limitMs;
    std::set<int> documented;
    std::function<int()> call;
};

struct Options {
    std::string family;
    std::string address;
    std::string mac = "02-10-20-30-40-01";
    int calls = 100;
    int seconds = 600;
};

// A result of 0 or more is success for every family (state bytes are data).
std::vector<Family> Families(const Options &o) {
    const char *a = o.address.c_str();
    const char *mac = o.mac.c_str();
    const std::set<int> tcp = Join({kConnectCodes}, {-1005, -201});
    const std::set<int> board = Join({tcp, kReadCodes}, {-314, -1009});
    // Waits of one board-style exchange: connect, send, one read per 4 reply bytes.
    auto waits = [](int replyBytes) { return 2 + (replyBytes + 3) / 4; };
    return {
        {"text send", T * 2, tcp, [a] { return En_SendStr(a, ":OUTPUT BYTE0,5\n", 16); }},
        {"text query", T * waits(33), Join({tcp, kReadCodes}, {}),
         [a] {
             char reply[100];
             int size = sizeof reply;
             return En_SendRecvStr(a, "*IDN?\n", 6, reply, &size, '\n');
         }},
        {"text block", T * waits(8), Join({tcp, kReadCodes}, {}),
         [a] {
             unsigned char reply[100];
             int size = sizeof reply;
             return En_SendRecvBytes(a, ":DATA?\n", 7, reply, &size, '\n');
         }},
        {"digital I/O", T * waits(7), board, [a] { return Kv_IO_Get_Di(a); }},
        {"firmware", T * waits(25), board,
         [a] {
             char text[32];
             return Kv_Get_Firm_Version(a, text, sizeof text);
         }},
        {"AD reading", T * (waits(12) + waits(53)), Join({board}, {-1002}),
         [a] {
             unsigned short value = 0;
             return Kv_Ranu_AD_Get(a, 1, &value);
         }},
        {"DA setting", T * waits(21), board, [a] { return Kv_Delo_DA_Set(a, 1, 1000); }},
        {"pins", T * (2 + 85), Join({tcp, kReadCodes}, {}),
         [a] {
             int value = 0, status = 0;
             return Kv_Input(a, &value, &status);
         }},
        // One network: 100 ms before the query, 10 ms after it, the replies'
        // wait bounded at 2 x T, 10 ms after the reply compared.
        {"discovery", 120 + 2 * T, {-1005, -100, -1008, -500, -105, -501, -103, -507, -508, -104, -302, -512, -509, -510}, [mac] {
             char ip[16];
             int size = sizeof ip;
             return En_Get_IPAddress(mac, ip, &size);
         }},
        // Probe, connection, two receives (each at most T), 600 ms of pauses;
        // the eight small sends never wait for room.
        {"address assignment", 4 * T + 600, Join({kConnectCodes, kReadCodes}, {-1005, -1007, -200, -201, -300, -400}), [mac, a] { return En_Set_IPAddress(mac, a, 24); }},
    };
}

bool ParseOptions(int argc, char **argv, Options *o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--family") o->family = value;
        else if (key == "--address") o->address = value;
        else if (key == "--mac") o->mac = value;
        else if (key == "--calls") o->calls = std::atoi(value);
        else if (key == "--seconds") o->seconds = std::atoi(value);
        else return false;
    }
    return !o->family.empty() && !o->address.empty() && o->calls > 0 && o->seconds > 0;
}

double Percentile(std::vector<double> sorted, double p) {
    if (sorted.empty()) return 0;
    const std::size_t index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: lossy_client --family NAME --address A [--mac M] [--calls N] [--seconds S]\n");
        return 2;
    }
    const std::vector<Family> families = Families(options);
    const Family *family = nullptr;
    for (const Family &f : families) {
        if (options.family == f.name) family = &f;
    }
    if (family == nullptr) {
        std::fprintf(stderr, "unknown family %s\n", options.family.c_str());
        return 2;
    }
    if (En_Open() != 0) {
        std::fprintf(stderr, "En_Open failed\n");
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(options.seconds);
    std::vector<double> times;
    std::map<int, int> failures;
    std::map<std::string, int> problems;
    int descriptors = -1;
    for (int i = 0; i < options.calls && Clock::now() < end; ++i) {
        const Clock::time_point start = Clock::now();
        const int rc = family->call();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        times.push_back(ms);
        if (rc < 0) ++failures[rc];
        if (rc < 0 && family->documented.count(rc) == 0) ++problems["undocumented code " + std::to_string(rc)];
        if (tolvex::LinkState != tolvex::kReady) ++problems["LinkState not Ready"];
        if (tolvex::LinkSocket != tolvex::platform::kNoSocket || tolvex::LinkEvent != tolvex::platform::kNoEvent) {
            ++problems["socket or event left open"];
        }
        const int now = tolvex_test::OpenDescriptorCount();
        if (descriptors < 0) descriptors = now;  // after the first call: its one-time costs
        if (now > descriptors) ++problems["descriptors left"];
        if (ms > family->limitMs + kSlackMs) ++problems["longer than its waits allow"];
    }

    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    int failed = 0;
    std::string failureText;
    for (const auto &[code, count] : failures) {
        failed += count;
        failureText += (failureText.empty() ? "" : ",") + std::to_string(code) + ":" + std::to_string(count);
    }
    std::string problemText;
    for (const auto &[what, count] : problems) {
        problemText += (problemText.empty() ? "" : ",") + what + " x" + std::to_string(count);
    }
    std::printf("%s\t%zu\t%zu\t%.0f\t%.0f\t%.0f\t%d\t%s\t%s\n", family->name, times.size(),
                times.size() - static_cast<std::size_t>(failed), Percentile(sorted, 0.5), Percentile(sorted, 0.99),
                sorted.empty() ? 0.0 : sorted.back(), family->limitMs, failureText.empty() ? "-" : failureText.c_str(),
                problemText.empty() ? "-" : problemText.c_str());
    En_Close();
    return problems.empty() ? 0 : 1;
}
