/* A program with no Tolvex.dll beside it, as an old test program on a PC
 * with the setup's "Tolvex.dll for all programs": it loads the DLL by name
 * (the system folder of its own bitness is where Windows finds it), asks a
 * board through it and prints one line:
 *   module=PATH machine=x86|x64 version=TEXT idn=TEXT
 * (a 32-bit program on 64-bit Windows sees SysWOW64 as system32: the
 * machine type of the loaded module tells which file it is)
 * Exit status 0 when every call succeeded.
 *
 *   dll_by_name ADDRESS        the board at ADDRESS (its text service, port 10001)
 *   dll_by_name --hold FILE    loads FILE, prints "held" and keeps it loaded
 *                              until a line (or the end) comes on standard input */
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef int(__stdcall *NoArgs)(void);
typedef int(__stdcall *VersionByPointer)(char *, int *);
typedef int(__stdcall *SendRecvStr)(const char *, const char *, int, char *, int *, int);

/* Any function pointer converts to and from this type without a warning. */
typedef void (*Function)(void);

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--hold") == 0) {
        char line[16];
        if (!LoadLibraryA(argv[2])) {
            printf("LoadLibrary %s: error %lu\n", argv[2], GetLastError());
            return 1;
        }
        printf("held\n");
        fflush(stdout);
        if (!fgets(line, sizeof line, stdin)) line[0] = '\0';
        return 0;
    }
    if (argc != 2) {
        printf("usage: dll_by_name ADDRESS | --hold FILE\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA("Tolvex.dll");
    if (!dll) {
        printf("LoadLibrary Tolvex.dll: error %lu\n", GetLastError());
        return 1;
    }
    char path[MAX_PATH] = "";
    GetModuleFileNameA(dll, path, sizeof path);
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)dll;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)((const char *)dll + dos->e_lfanew);
    const WORD machine = nt->FileHeader.Machine;
    const char *machineName = machine == IMAGE_FILE_MACHINE_I386    ? "x86"
                              : machine == IMAGE_FILE_MACHINE_AMD64 ? "x64"
                                                                    : "other";
    NoArgs open = (NoArgs)(Function)GetProcAddress(dll, "En_Open");
    VersionByPointer version = (VersionByPointer)(Function)GetProcAddress(dll, "En_Get_Dll_Version");
    SendRecvStr sendRecv = (SendRecvStr)(Function)GetProcAddress(dll, "En_SendRecvStr");
    if (!open || !version || !sendRecv) {
        printf("module=%s lacks En_Open, En_Get_Dll_Version or En_SendRecvStr\n", path);
        return 1;
    }
    char text[64] = "";
    int textLen = (int)sizeof text - 1;
    char reply[100] = "";
    int replyLen = (int)sizeof reply - 1;
    int rc = open();
    if (rc != 0) {
        printf("module=%s En_Open: %d\n", path, rc);
        return 1;
    }
    rc = version(text, &textLen);
    if (rc != 0) {
        printf("module=%s En_Get_Dll_Version: %d\n", path, rc);
        return 1;
    }
    rc = sendRecv(argv[1], "*IDN?\n", 6, reply, &replyLen, '\n');
    if (rc != 0) {
        printf("module=%s En_SendRecvStr: %d\n", path, rc);
        return 1;
    }
    while (replyLen > 0 && (reply[replyLen - 1] == '\n' || reply[replyLen - 1] == '\r')) replyLen--;
    reply[replyLen] = '\0';
    printf("module=%s machine=%s version=%s idn=%s\n", path, machineName, text, reply);
    return 0;
}
