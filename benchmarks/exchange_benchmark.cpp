// The client side of the exchange benchmark: one export family at a time,
// called through the library or by one of two raw socket clients that put
// the same bytes on the wire, against the boards of bench_board (another
// process, so that only the client is measured and counted).
//
// Clients:
//   library  the export
//   traced   the export with the call trace on (Tvx_SetTrace to --trace-file,
//            default /tmp/tolvex-bench-PID.trace; removed at the end)
//   raw      a plain blocking socket: connect, send, recv up to 64 KiB at a
//            time until the reply is complete, shutdown, close
//   rule     the library's read rule by hand: non-blocking socket, a poll
//            before the connect completes and before every read, reads of
//            at most 4 bytes
//
// Modes (the boards' ports come from bench_board's output, NAME=PORT):
//   exchange_benchmark --address A [--module M] --ports idn33=P,... worker
//       reads "FAMILY CLIENT MAXCALLS MAXSECONDS" lines on standard input and
//       answers each with "calls failures median_us mean_us allocs_per_call"
//   ... calls FAMILY CLIENT N       N calls, nothing printed (for strace)
//   ... sustain FAMILY SECONDS      library calls for SECONDS; prints
//       "calls failures first_failure_s last_code" and one count per second
//   ... alternate FAMILY N          N rounds of one call per client, call by
//       call; prints each client's 10th, 50th and 90th percentile (no rule
//       client for the blocks)
//   ... families                    the family names, one a line
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "link.h"
#include "tolvex.h"
#include "tolvex_ext.h"

namespace {

std::string boardAddress = "127.0.0.1";
std::string traceFile;
std::string moduleAddress;
std::map<std::string, int> ports;

constexpr int kReplyRoom = 10 * 1000 * 1000 + 64;
unsigned char replyArea[kReplyRoom];

// ---- how a reply ends -----------------------------------------------------

enum class End { None,
                 Delimiter,
                 Length,
                 Block };

struct Reply {
    End end;
    int value;  // the delimiter byte, or the length
};

// Complete when the rule says so for the `total` bytes in `reply`.
bool Complete(const Reply &r, const unsigned char *reply, int total) {
    switch (r.end) {
        case End::None: return true;
        case End::Delimiter: return total > 0 && std::memchr(reply, r.value, static_cast<size_t>(total)) != nullptr;
        case End::Length: return total >= r.value;
        case End::Block: {
            if (total < 2) return false;
            const int n = reply[1] & 0x0F;
            if (total < 2 + n) return false;
            long long length = 0;
            for (int i = 0; i < n; ++i) length = length * 10 + (reply[2 + i] & 0x0F);
            return total >= 2 + n + length;
        }
    }
    return true;
}

// ---- the two raw clients -------------------------------------------------

sockaddr_in Peer(const std::string &address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = inet_addr(address.c_str());
    return sa;
}

int RawExchange(const std::string &address, int port, const std::string &request, const Reply &reply) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    sockaddr_in sa = Peer(address, port);
    int rc = -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        int total = 0;
        while (!Complete(reply, replyArea, total)) {
            const int room = std::min(kReplyRoom - total, 64 * 1024);
            const ssize_t n = recv(fd, replyArea + total, static_cast<size_t>(room), 0);
            if (n <= 0) break;
            total += static_cast<int>(n);
        }
        if (Complete(reply, replyArea, total)) rc = 0;
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return rc;
}

bool WaitFor(int fd, short events) {
    pollfd watch{fd, events, 0};
    return poll(&watch, 1, 5000) == 1;
}

int RuleExchange(const std::string &address, int port, const std::string &request, const Reply &reply) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    sockaddr_in sa = Peer(address, port);
    int rc = -1;
    const int started = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    if ((started == 0 || errno == EINPROGRESS) && WaitFor(fd, POLLOUT) &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        int total = 0;
        while (!Complete(reply, replyArea, total) && total + 4 <= kReplyRoom && WaitFor(fd, POLLIN)) {
            const ssize_t n = recv(fd, replyArea + total, 4, 0);
            if (n <= 0) break;
            total += static_cast<int>(n);
        }
        if (Complete(reply, replyArea, total)) rc = 0;
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return rc;
}

// ---- the families --------------------------------------------------------

struct Exchange {
    std::string request;
    Reply reply;
};

struct Family {
    const char *name;
    const char *board;  // bench_board's name of the board it talks to ("pins": the module)
    int (*library)();
    std::vector<Exchange> exchanges;  // what the raw clients do, one connection each
};

const char *Board() { return boardAddress.c_str(); }

int TextQuery() {
    char reply[100];
    int size = sizeof reply;
    return En_SendRecvStr(Board(), "*IDN?\n", 6, reply, &size, '\n');
}

int BlockQuery() {
    int size = kReplyRoom;
    return En_SendRecvBytes(Board(), ":DATA?\n", 7, replyArea, &size, '\n');
}

std::string PinReadPacket() {
    const unsigned char pins[20] = {2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 1, 0};
    std::string packet;
    for (unsigned char p : pins) {
        const unsigned char entry[9] = {0x1B, 0x03, 0, 0, 0, p, 0, 0, 0};
        packet.append(reinterpret_cast<const char *>(entry), sizeof entry);
    }
    return packet;
}

const Reply kLf{End::Delimiter, '\n'};
const Reply kCr{End::Delimiter, '\r'};
const Reply kBlock{End::Block, 0};

const std::vector<Family> &Families() {
    static const std::vector<Family> families = {
        {"send", "idn33", [] { return En_SendStr(Board(), ":OUTPUT BYTE0,5\n", 16); }, {{":OUTPUT BYTE0,5\n", {End::None, 0}}}},
        {"query33", "idn33", TextQuery, {{"*IDN?\n", kLf}}},
        {"query94", "idn94", TextQuery, {{"*IDN?\n", kLf}}},
        {"block100k", "block100k", BlockQuery, {{":DATA?\n", kBlock}}},
        {"block1m", "block1m", BlockQuery, {{":DATA?\n", kBlock}}},
        {"block10m", "block10m", BlockQuery, {{":DATA?\n", kBlock}}},
        {"di", "idn33", [] { return Kv_IO_Get_Di(Board()); }, {{"i\r", kCr}}},
        {"firmware", "idn33", [] {
             char text[32];
             return Kv_Get_Firm_Version(Board(), text, sizeof text);
         },
         {{"v\r", kCr}}},
        {"ad", "idn33", [] {
             unsigned short value;
             return Kv_Ranu_AD_Get(Board(), 1, &value);
         },
         {{"r\r", {End::Length, 12}}, {"c\r", kCr}}},
        {"da_get", "idn33", [] {
             unsigned short code;
             return Kv_Delo_DA_Get(Board(), 1, &code);
         },
         {{"d\r", kCr}}},
        {"da_set", "idn33", [] { return Kv_Delo_DA_Set(Board(), 1, 1000); }, {{"t0003E8\r", kCr}}},
        {"pins", "pins", [] {
             int value, status;
             return Kv_Input(moduleAddress.c_str(), &value, &status);
         },
         {{PinReadPacket(), {End::Length, 100}}}},
    };
    return families;
}

const Family *Find(const std::string &name) {
    for (const Family &f : Families()) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// One call of `client` for family `f`: 0 (or a value >= 0) on success.
int Call(const Family &f, const std::string &client) {
    if (client == "library" || client == "traced") return f.library();
    const bool pins = std::strcmp(f.board, "pins") == 0;
    const std::string &address = pins ? moduleAddress : boardAddress;
    const int port = pins ? 30704 : ports[f.board];
    for (const Exchange &e : f.exchanges) {
        const int rc = client == "raw" ? RawExchange(address, port, e.request, e.reply)
                                       : RuleExchange(address, port, e.request, e.reply);
        if (rc != 0) return rc;
    }
    return 0;
}

void Prepare(const Family &f) {
    if (std::strcmp(f.board, "pins") != 0) En_Set_PortNo(ports[f.board]);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The trace on for the calls of the client "traced", off for every other.
void TraceFor(const std::string &client) {
    if (Tvx_SetTrace(client == "traced" ? traceFile.c_str() : nullptr) != 0) {
        std::fprintf(stderr, "exchange_benchmark: cannot trace to %s\n", traceFile.c_str());
        std::exit(1);
    }
}

void RemoveTrace() {
    Tvx_SetTrace(nullptr);
    std::remove(traceFile.c_str());
    std::remove((traceFile + ".1").c_str());
}

void Worker() {
    char line[256];
    std::vector<double> times;
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        char family[64], client[64];
        long maxCalls = 0;
        double maxSeconds = 0;
        if (std::sscanf(line, "%63s %63s %ld %lf", family, client, &maxCalls, &maxSeconds) != 4) break;
        const Family *f = Find(family);
        if (f == nullptr) {
            std::printf("error unknown family\n");
            std::fflush(stdout);
            continue;
        }
        Prepare(*f);
        TraceFor(client);
        times.clear();
        long failures = 0;
        unsigned long long allocations = 0;
        const auto start = std::chrono::steady_clock::now();
        while (static_cast<long>(times.size()) < maxCalls &&
               Seconds(std::chrono::steady_clock::now() - start) < maxSeconds) {
            const unsigned long long before = alloccount::ThisThread();
            const auto t0 = std::chrono::steady_clock::now();
            const int rc = Call(*f, client);
            const auto t1 = std::chrono::steady_clock::now();
            allocations += alloccount::ThisThread() - before;
            if (rc < 0) ++failures;
            times.push_back(Seconds(t1 - t0) * 1e6);
        }
        double mean = 0;
        for (double t : times) mean += t;
        mean /= times.empty() ? 1 : static_cast<double>(times.size());
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        std::printf("%zu %ld %.3f %.3f %.3f\n", times.size(), failures, median, mean,
                    times.empty() ? 0.0 : static_cast<double>(allocations) / static_cast<double>(times.size()));
        std::fflush(stdout);
    }
}

void Sustain(const Family &f, double seconds) {
    Prepare(f);
    long calls = 0, failures = 0;
    int lastCode = 0;
    double firstFailure = -1;
    std::vector<long> perSecond(static_cast<size_t>(seconds) + 1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double t = Seconds(std::chrono::steady_clock::now() - start);
        if (t >= seconds || calls + failures >= 100000000L) break;
        const int rc = f.library();
        if (rc < 0) {
            ++failures;
            lastCode = rc;
            if (firstFailure < 0) firstFailure = t;
            usleep(1000);  // a failing connect returns at once: no busy loop
        } else {
            ++calls;
            const size_t slot = static_cast<size_t>(t);
            if (slot < perSecond.size()) ++perSecond[slot];
        }
    }
    std::printf("%ld %ld %.3f %d\n", calls, failures, firstFailure, lastCode);
    for (size_t i = 0; i + 1 < perSecond.size(); ++i) std::printf("%ld ", perSecond[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        const std::string option = argv[i];
        if (option == "--address") boardAddress = argv[i + 1];
        if (option == "--module") moduleAddress = argv[i + 1];
        if (option == "--trace-file") traceFile = argv[i + 1];
        if (option == "--ports") {
            std::string list = argv[i + 1];
            size_t at = 0;
            while (at < list.size()) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                const std::string item = list.substr(at, comma - at);
                const size_t eq = item.find('=');
                if (eq != std::string::npos) ports[item.substr(0, eq)] = std::atoi(item.c_str() + eq + 1);
                at = comma + 1;
            }
        }
    }
    if (i >= argc) {
        std::fprintf(stderr,
                     "usage: exchange_benchmark [--address A] [--module M] [--ports N=P,...] "
                     "[--trace-file F] worker | calls FAMILY CLIENT N | sustain FAMILY SECONDS | "
                     "families\n");
        return 2;
    }
    const std::string mode = argv[i];
    if (mode == "families") {
        for (const Family &f : Families()) std::printf("%s\n", f.name);
        return 0;
    }
    if (traceFile.empty()) traceFile = "/tmp/tolvex-bench-" + std::to_string(getpid()) + ".trace";
    En_Open();
    tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
    if (mode == "worker") {
        Worker();
        RemoveTrace();
        return 0;
    }
    if (mode == "calls" && i + 3 < argc) {
        const Family *f = Find(argv[i + 1]);
        if (f == nullptr) return 2;
        Prepare(*f);
        const long n = std::atol(argv[i + 3]);
        TraceFor(argv[i + 2]);
        int failures = 0;
        for (long k = 0; k < n; ++k) {
            if (Call(*f, argv[i + 2]) < 0) ++failures;
        }
        RemoveTrace();
        return failures == 0 ? 0 : 1;
    }
    if (mode == "alternate" && i + 2 < argc) {
        const Family *f = Find(argv[i + 1]);
        if (f == nullptr) return 2;
        Prepare(*f);
        std::vector<double> t[3];
        const char *clients[3] = {"library", "raw", "rule"};
        const int clientCount = std::strncmp(f->name, "block", 5) == 0 ? 2 : 3;  // rule: seconds per block
        for (long k = 0; k < std::atol(argv[i + 2]); ++k) {
            for (int c = 0; c < clientCount; ++c) {
                const auto t0 = std::chrono::steady_clock::now();
                Call(*f, clients[c]);
                t[c].push_back(Seconds(std::chrono::steady_clock::now() - t0) * 1e6);
            }
        }
        for (int c = 0; c < clientCount; ++c) {
            std::sort(t[c].begin(), t[c].end());
            const size_t n = t[c].size();
            std::printf("%s p10 %.1f p50 %.1f p90 %.1f\n", clients[c], t[c][n / 10], t[c][n / 2], t[c][n * 9 / 10]);
        }
        return 0;
    }
    if (mode == "sustain" && i + 2 < argc) {
        const Family *f = Find(argv[i + 1]);
        if (f == nullptr) return 2;
        Sustain(*f, std::atof(argv[i + 2]));
        return 0;
    }
    return 2;
}
