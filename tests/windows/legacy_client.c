/* A caller as legacy applications are written: Tolvex.dll loaded by name,
 * every function looked up by its exported name and called through a
 * standard-call pointer. No import library, no header of the DLL.
 *
 * Exchanges go to the simulators named in the environment (TOLVEX_SIM_BOARD,
 * _SILENT, _CLOSING, _MODULE); this also shows the real 5000 ms limit, unless
 * TOLVEX_LEGACY_SHORT is set. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int(__stdcall *NoArgs)(void);
typedef int(__stdcall *IntArg)(int);
typedef int(__stdcall *VersionByPointer)(char *, int *);
typedef int(__stdcall *VersionByValue)(char *, int);
typedef int(__stdcall *AddressArg)(const char *);
typedef int(__stdcall *AddressInt)(const char *, int);
typedef int(__stdcall *SendRecvStr)(const char *, const char *, int, char *, int *, int);
typedef int(__stdcall *GpioInOuts)(const char *, int, unsigned char *, short *);
typedef int(__stdcall *Input)(const char *, int *, int *);
typedef int(__stdcall *ResultText)(int, int, char *, int);
typedef int(__stdcall *FourInts)(int *, int *, int *, int *);

static const char *const kExports[] = {
    "En_Open", "En_Close", "En_Set_PortNo", "En_Get_PortNo", "En_Get_Dll_Version", "En_SendStr",
    "En_SendRecvStr", "En_SendRecvBytes", "En_Get_IPAddress", "En_Set_IPAddress", "_Kv_Open@0",
    "_Kv_Close@0", "_Kv_Set_PortNo@4", "_Kv_Get_PortNo@0", "_Kv_Get_DllVersion@8",
    "_Kv_Get_Dll_Version@8", "_Kv_Set_IPAddress@12", "_Kv_IO_Set_Do@8", "_Kv_IO_Get_Do@4",
    "_Kv_IO_Get_Di@4", "_Kv_Get_Firm_Version@12", "_Kv_Ranu_AD_Set_OffsetBinary@8",
    "_Kv_Ranu_AD_Set_Range@8", "_Kv_Ranu_AD_Set_ScanSpeed@8", "_Kv_Ranu_AD_Set_ChannelInterval@8",
    "_Kv_Ranu_AD_Set_NumOfSampling@8", "_Kv_Ranu_AD_Set_Cyclic@12", "_Kv_Ranu_AD_Get_Cyclic@12",
    "_Kv_Ranu_AD_Get@12", "_Kv_Ranu_AD_Get_MultiChannel@12", "_Kv_Delo_DA_Set@12",
    "_Kv_Delo_DA_Set_MultiChannel@12", "_Kv_Delo_DA_Get@12", "_Kv_Delo_DA_Get_MultiChannel@12",
    "_Kv_Delo_DA_Set_OffsetBinary@8", "_Gpio_InOuts@16", "_Kv_Output@8", "_Kv_InOut@16",
    "_Kv_Input@12",
    /* The extension API: undecorated, as the En_ names. */
    "Tvx_SetIoTimeout", "Tvx_GetIoTimeout", "Tvx_Scan", "Tvx_ResultName", "Tvx_ResultMessage",
    "Tvx_ParseBlockHeader", "Tvx_CheckAddress", "Tvx_ParseMac", "Tvx_AdCodeToVolts", "Tvx_GetVersion",
    "Tvx_AdStatus", "Tvx_AdReadAll"};

/* Names a caller must not find: the ELF forms and half-decorated ones. */
static const char *const kAbsent[] = {"Kv_Open", "_Kv_Open", "Kv_Open@0", "Gpio_InOuts",
                                      "Kv_Get_DllVersion", "_En_Open@0", "En_Open@0",
                                      "_Tvx_Scan@16", "Tvx_Scan@16"};

static int checks = 0, failures = 0;

static void Check(int ok, const char *what) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAILED: %s\n", what);
    } else {
        printf("ok: %s\n", what);
    }
}

static HMODULE dll;

/* Any function pointer converts to and from this type without a warning. */
typedef void (*Function)(void);

static Function Find(const char *name) { return (Function)GetProcAddress(dll, name); }

#if defined(__i386__)
/* The stack pointer must be where it was after a call through a standard-call
 * pointer: the callee pops its arguments. */
#define STACK_BALANCED(call, result)                             \
    do {                                                         \
        void *before_, *after_;                                  \
        __asm__ volatile("movl %%esp, %0"                        \
                         : "=r"(before_));                       \
        result = call;                                           \
        __asm__ volatile("movl %%esp, %0"                        \
                         : "=r"(after_));                        \
        Check(before_ == after_, "stack balanced after " #call); \
    } while (0)
#else
#define STACK_BALANCED(call, result) result = call
#endif

/* A query to the board that never answers: its result and how long it took, in ms. */
static DWORD SilentQuery(SendRecvStr sendRecv, const char *silent, int *rc) {
    char reply[100];
    int length = (int)sizeof reply;
    DWORD took = GetTickCount();
    *rc = sendRecv(silent, "*IDN?\n", 6, reply, &length, '\n');
    took = GetTickCount() - took;
    printf("silent board: %d after %lu ms\n", *rc, (unsigned long)took);
    return took;
}

int main(void) {
    const char *board = getenv("TOLVEX_SIM_BOARD");
    const char *silent = getenv("TOLVEX_SIM_SILENT");
    const char *closing = getenv("TOLVEX_SIM_CLOSING");
    const char *module = getenv("TOLVEX_SIM_MODULE");
    char text[100];
    int length, rc, i;

    dll = LoadLibraryA("Tolvex.dll");
    if (dll == NULL) {
        printf("FAILED: LoadLibrary(\"Tolvex.dll\"): error %lu\n", GetLastError());
        return 1;
    }
    for (i = 0; i < (int)(sizeof kExports / sizeof kExports[0]); ++i) {
        char what[96];
        snprintf(what, sizeof what, "export %s", kExports[i]);
        Check(Find(kExports[i]) != NULL, what);
    }
    for (i = 0; i < (int)(sizeof kAbsent / sizeof kAbsent[0]); ++i) {
        char what[96];
        snprintf(what, sizeof what, "no export %s", kAbsent[i]);
        Check(Find(kAbsent[i]) == NULL, what);
    }
    Check(Find("En_Get_Dll_Version") == Find("_Kv_Get_DllVersion@8"),
          "En_Get_Dll_Version and _Kv_Get_DllVersion@8 are one entry");
    Check(Find("_Kv_Ranu_AD_Set_OffsetBinary@8") == Find("_Kv_Delo_DA_Set_OffsetBinary@8"),
          "the two offset-binary setters are one entry");

    {
        VersionByPointer version = (VersionByPointer)Find("_Kv_Get_DllVersion@8");
        VersionByValue byValue = (VersionByValue)Find("_Kv_Get_Dll_Version@8");
        IntArg setPort = (IntArg)Find("_Kv_Set_PortNo@4");
        NoArgs getPort = (NoArgs)Find("En_Get_PortNo");
        memset(text, '~', sizeof text);
        length = 100;
        STACK_BALANCED(version(text, &length), rc);
        Check(rc == 0 && length == 25 && strcmp(text, "Tolvex.dll Rev. 3.97.F.02") == 0,
              "version text and its length");
        memset(text, '~', sizeof text);
        STACK_BALANCED(byValue(text, 10), rc);
        Check(rc == 0 && memcmp(text, "Tolvex.dll~", 11) == 0, "version by value, 10 bytes");
        STACK_BALANCED(setPort(0), rc);
        Check(rc == -1005, "port 0 refused with -1005");
        STACK_BALANCED(setPort(10001), rc);
        Check(rc == 0 && getPort() == 10001, "port 10001 set and read back");
    }
    {
        ResultText message = (ResultText)Find("Tvx_ResultMessage");
        FourInts version = (FourInts)Find("Tvx_GetVersion");
        int major = 0, minor = 0, revision = 0, build = 0;
        STACK_BALANCED(message(-301, 1, text, (int)sizeof text), rc);
        Check(rc == 31 && strcmp(text, "network error: no reply in time") == 0, "English text of -301");
        STACK_BALANCED(version(&major, &minor, &revision, &build), rc);
        Check(rc == 0 && major == 3 && minor == 97 && revision == 15 && build == 2, "version numbers 3.97.15.2");
    }

    rc = ((NoArgs)Find("_Kv_Open@0"))();
    printf("open: %d\n", rc);
    Check(rc == 0 || rc == -14, "open gives 0 (or -14 where the loopback is the only adapter)");

    if (board != NULL && silent != NULL && closing != NULL && module != NULL) {
        SendRecvStr sendRecv = (SendRecvStr)Find("En_SendRecvStr");
        AddressArg getDi = (AddressArg)Find("_Kv_IO_Get_Di@4");
        AddressInt setDo = (AddressInt)Find("_Kv_IO_Set_Do@8");
        GpioInOuts gpio = (GpioInOuts)Find("_Gpio_InOuts@16");
        Input input = (Input)Find("_Kv_Input@12");
        unsigned char pins[112];
        short pinsLength = -1;
        int value = -1, status = -1;
        DWORD start;

        if (rc != 0) {
            printf("skipped: exchanges need an open library\n");
        } else {
            length = 100;
            STACK_BALANCED(sendRecv(board, ":INPUT? BYTE0\n", 14, text, &length, '\n'), rc);
            Check(rc == 0 && length == 4 && memcmp(text, "90\r\n", 4) == 0, "text query of input port 2");
            STACK_BALANCED(getDi(board), rc);
            Check(rc == 0xA5, "digital inputs 0xA5");
            STACK_BALANCED(setDo(board, 1), rc);
            Check(rc == 0, "digital output set");
            STACK_BALANCED(gpio(module, 0x05, pins, &pinsLength), rc);
            Check(rc == 0 && pinsLength == 85, "pin exchange gives 85 answer bytes");
            STACK_BALANCED(input(module, &value, &status), rc);
            Check(rc == 0 && value == 0x2A && status == 7, "pin read: value 0x2A, status 7");

            length = 100;
            rc = sendRecv(closing, "*IDN?\n", 6, text, &length, '\n');
            Check(rc == 0 && length == 5 && memcmp(text, "ORMAN", 5) == 0,
                  "a board closing after 5 bytes gives those 5 bytes");

            /* A limit of 300 ms, then open sets the real 5000 ms again. */
            STACK_BALANCED(((IntArg)Find("Tvx_SetIoTimeout"))(300), rc);
            Check(rc == 0, "limit of 300 ms set");
            start = SilentQuery(sendRecv, silent, &rc);
            Check(rc == -301 && start >= 250 && start < 2000, "-301 after about 300 ms");
            rc = ((NoArgs)Find("En_Open"))();
            Check(((NoArgs)Find("Tvx_GetIoTimeout"))() == 5000, "open sets the limit to 5000 ms again");
        }
        if (rc == 0 && getenv("TOLVEX_LEGACY_SHORT") == NULL) {
            start = SilentQuery(sendRecv, silent, &rc);
            Check(rc == -301 && start >= 4900 && start < 8000, "-301 after the real 5000 ms");
        }
    } else {
        printf("skipped: no simulators named in the environment\n");
    }
    Check(((NoArgs)Find("En_Close"))() == 0, "close");
    Check(FreeLibrary(dll) != 0, "FreeLibrary");
    printf("legacy client: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
