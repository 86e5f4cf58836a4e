// A program that calls the shipped library as any caller does, for the trace
// tests: started with TOLVEX_TRACE (or without it), it makes a known series
// of calls against the simulated board and prints each result, so that a
// test can compare runs with and without a trace.
//
//   trace_client calls BOARD PORT ROUNDS      rounds of the calls below; one line per call
//   trace_client threads BOARD PORT THREADS CALLS
//                                             THREADS threads, CALLS calls each; prints the count
//   trace_client ports COUNT                  En_Set_PortNo(1..COUNT), no traffic; prints the failures
//
// "begin" and "end" go to standard output around the calls, written directly.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tolvex.h"
#include "tolvex_ext.h"

namespace {

void Mark(const char *text) {
    std::fflush(stdout);
    if (write(STDOUT_FILENO, text, std::strlen(text)) < 0) std::exit(3);
}

std::string Hex(const void *bytes, int count) {
    std::string text;
    char pair[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<const unsigned char *>(bytes)[i]);
        text += pair;
    }
    return text;
}

void Round(const char *board, int port) {
    char reply[128];
    int size = 0;
    std::printf("En_Open %d\n", En_Open());
    std::printf("En_Set_PortNo %d\n", En_Set_PortNo(port));
    size = sizeof reply;
    int rc = En_SendRecvStr(board, "*IDN?\n", 6, reply, &size, '\n');
    std::printf("En_SendRecvStr %d %s\n", rc, rc == 0 ? Hex(reply, size).c_str() : "");
    std::printf("En_SendStr %d\n", En_SendStr(board, ":OUTPUT BYTE0,5\n", 16));
    std::printf("Kv_IO_Get_Di %d\n", Kv_IO_Get_Di(board));
    unsigned short codes[4] = {};
    rc = Kv_Delo_DA_Get_MultiChannel(board, 4, codes);
    std::printf("Kv_Delo_DA_Get_MultiChannel %d %s\n", rc, Hex(codes, sizeof codes).c_str());
    size = sizeof reply;
    rc = En_SendRecvBytes(board, ":DATA?\n", 7, reinterpret_cast<unsigned char *>(reply), &size, '\n');
    std::printf("En_SendRecvBytes %d %s\n", rc, rc == 0 ? Hex(reply, size).c_str() : "");
    size = sizeof reply;
    rc = En_Get_Dll_Version(reply, &size);
    std::printf("En_Get_Dll_Version %d %s\n", rc, reply);
    std::printf("En_SendStr(refused address) %d\n", En_SendStr("board-1", "*RST\n", 5));
    std::printf("En_Set_PortNo(0) %d\n", En_Set_PortNo(0));
    std::printf("En_Set_PortNo(1) %d\n", En_Set_PortNo(1));  // nothing listens there
    std::printf("Kv_IO_Get_Do(port 1) %d\n", Kv_IO_Get_Do(board));
    std::printf("En_Close %d\n", En_Close());
}

void Worker(const char *board, int calls, int *failures) {
    // Longer than a line's cut of 256 bytes, and than a pipe's atomic write.
    std::string data;
    while (data.size() < 300) data += ":OUTPUT BYTE0,5\n";
    for (int i = 0; i < calls; ++i) {
        int rc = 0;
        switch (i % 3) {
            case 0: rc = Kv_IO_Get_Di(board); break;
            case 1: rc = En_SendStr(board, data.data(), static_cast<int>(data.size())); break;
            default: rc = En_Get_PortNo() > 0 ? 0 : -1; break;
        }
        if (rc < 0) ++*failures;
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "calls" && argc == 5) {
        Mark("begin\n");
        for (int r = 0; r < std::atoi(argv[4]); ++r) Round(argv[2], std::atoi(argv[3]));
        Mark("end\n");
        return 0;
    }
    if (mode == "threads" && argc == 6) {
        const int threads = std::atoi(argv[4]), calls = std::atoi(argv[5]);
        En_Open();
        En_Set_PortNo(std::atoi(argv[3]));
        std::vector<int> failures(static_cast<std::size_t>(threads), 0);
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back(Worker, argv[2], calls, &failures[static_cast<std::size_t>(t)]);
        for (std::thread &t : running) t.join();
        int failed = 0;
        for (int f : failures) failed += f;
        std::printf("calls %d failed %d\n", threads * calls + 2, failed);
        return 0;
    }
    if (mode == "ports" && argc == 3) {
        int failed = 0;
        for (int port = 1; port <= std::atoi(argv[2]); ++port) failed += En_Set_PortNo(port) != 0;
        std::printf("failed %d\n", failed);
        return 0;
    }
    std::fprintf(stderr, "usage: trace_client calls|threads|ports ...\n");
    return 2;
}
