/* Stands in for the system's arp in the backend tests: records how it was
 * started instead of touching any neighbour table.
 *
 * It waits (at most 10 s) until the file named by TOLVEX_ARP_GO exists, so a
 * caller that waited for it would be seen, then appends one line to the file
 * named by TOLVEX_ARP_LOG:
 *   PROGRAM|COMMAND LINE|hidden=0/1|go=0/1 */
#include <windows.h>

#include <stdio.h>

int main(void) {
    char program[MAX_PATH] = "";
    char go[MAX_PATH] = "";
    char log[MAX_PATH] = "";
    STARTUPINFOA startup;
    int hidden, seen = 0, i;
    FILE *out;

    GetModuleFileNameA(NULL, program, sizeof program);
    GetStartupInfoA(&startup);
    hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
    if (!GetEnvironmentVariableA("TOLVEX_ARP_LOG", log, sizeof log)) return 2;
    if (GetEnvironmentVariableA("TOLVEX_ARP_GO", go, sizeof go)) {
        for (i = 0; i < 500 && !seen; ++i) {
            seen = GetFileAttributesA(go) != INVALID_FILE_ATTRIBUTES;
            if (!seen) Sleep(20);
        }
    }
    out = fopen(log, "a");
    if (out == NULL) return 3;
    fprintf(out, "%s|%s|hidden=%d|go=%d\n", program, GetCommandLineA(), hidden, seen);
    fclose(out);
    return 0;
}
