// A small command-line client of the shipped library's network module
// exports, for the namespace harness script. One command per run; prints the
// result code and what the call returned, one line.
//
//   module_client discover MAC            -> RESULT ADDRESS LENGTH
//   module_client assign MAC ADDRESS BITS -> RESULT
//   module_client input ADDRESS           -> RESULT VALUE STATUS
//   module_client output ADDRESS VALUE    -> RESULT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tolvex.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: module_client discover|assign|input|output ...\n");
        return 2;
    }
    const int opened = En_Open();
    if (opened != 0) {
        std::printf("%d open\n", opened);
        return 1;
    }
    const char *command = argv[1];
    if (std::strcmp(command, "discover") == 0 && argc == 3) {
        char address[16] = {};
        int length = sizeof address;
        const int result = En_Get_IPAddress(argv[2], address, &length);
        std::printf("%d %s %d\n", result, result == 0 ? address : "-", result == 0 ? length : 0);
    } else if (std::strcmp(command, "assign") == 0 && argc == 5) {
        std::printf("%d\n", Kv_Set_IPAddress(argv[2], argv[3], std::atoi(argv[4])));
    } else if (std::strcmp(command, "input") == 0 && argc == 3) {
        int value = -1, status = -1;
        const int result = Kv_Input(argv[2], &value, &status);
        std::printf("%d %d %d\n", result, value, status);
    } else if (std::strcmp(command, "output") == 0 && argc == 4) {
        std::printf("%d\n", Kv_Output(argv[2], std::atoi(argv[3])));
    } else {
        std::fprintf(stderr, "module_client: bad command\n");
        En_Close();
        return 2;
    }
    En_Close();
    return 0;
}
