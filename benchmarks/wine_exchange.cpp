// The library's Winsock backend on the same families as the native
// benchmark, for a run under Wine against bench_board on loopback
// (wine-exchange.sh builds it with MinGW-w64 against the library of the
// windows preset).
//
//   wine_exchange.exe ADDRESS ROUNDS BATCH_SECONDS FAMILY=PORT...
// prints "FAMILY median_us lowest_us highest_us" (medians of the rounds'
// median call times).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link.h"
#include "tolvex.h"

namespace {

const char *address = "127.0.0.1";
constexpr int kReplyRoom = 10 * 1000 * 1000 + 64;
unsigned char replyArea[kReplyRoom];

int Call(const std::string &family) {
    if (family.rfind("query", 0) == 0) {
        char reply[100];
        int size = sizeof reply;
        return En_SendRecvStr(address, "*IDN?\n", 6, reply, &size, '\n');
    }
    if (family.rfind("block", 0) == 0) {
        int size = kReplyRoom;
        return En_SendRecvBytes(address, ":DATA?\n", 7, replyArea, &size, '\n');
    }
    if (family == "di") return Kv_IO_Get_Di(address);
    if (family == "ad") {
        unsigned short value;
        return Kv_Ranu_AD_Get(address, 1, &value);
    }
    return -1;
}

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) return 2;
    address = argv[1];
    const int rounds = std::atoi(argv[2]);
    const double batch = std::atof(argv[3]);
    En_Open();
    tolvex::LinkState = tolvex::kReady;  // whatever adapters Wine lists
    struct Family {
        std::string name;
        int port;
        std::vector<double> medians;
    };
    std::vector<Family> families;
    for (int i = 4; i < argc; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (eq == nullptr) return 2;
        families.push_back({std::string(argv[i], static_cast<size_t>(eq - argv[i])), std::atoi(eq + 1), {}});
    }
    int failures = 0;
    for (int r = 0; r < rounds; ++r) {
        for (Family &f : families) {
            En_Set_PortNo(f.port);
            std::vector<double> times;
            const double start = Now();
            while (times.empty() || Now() - start < batch) {
                const double t0 = Now();
                if (Call(f.name) < 0) ++failures;
                times.push_back((Now() - t0) * 1e6);
            }
            f.medians.push_back(Median(times));
        }
    }
    for (const Family &f : families) {
        std::printf("%s %.1f %.1f %.1f\n", f.name.c_str(), Median(f.medians),
                    *std::min_element(f.medians.begin(), f.medians.end()),
                    *std::max_element(f.medians.begin(), f.medians.end()));
    }
    std::printf("failures %d\n", failures);
    return failures == 0 ? 0 : 1;
}
