/* The consumer for an MSVC-style link against Tolvex.lib: no C runtime, only
 * kernel32, so that it links with lld-link and nothing of MinGW. Prints the
 * same line as consumer.c for the board at 127.0.0.1. */
#include <tolvex_ext.h>

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static char line[256];
static int used;

static void Put(const char *text, int length) {
    for (int i = 0; (length < 0 ? text[i] != '\0' : i < length) && used < (int)sizeof line; ++i)
        line[used++] = text[i];
}

static void PutNumber(int value) {
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Put("-", 1);
    while (n > 0) Put(&digits[--n], 1);
}

static void Finish(unsigned code) {
    unsigned long written;
    Put("\n", 1);
    WriteFile(GetStdHandle((unsigned long)-11), line, (unsigned long)used, &written, 0);
    ExitProcess(code);
}

void __stdcall Start(void) {
    static const char address[] = "127.0.0.1";
    char version[64];
    int versionLen = (int)sizeof version;
    char reply[100];
    int replyLen = (int)sizeof reply;
    int numbers[4] = {0, 0, 0, 0};
    int rc = En_Open();
    if (rc != 0) {
        Put("En_Open: ", -1);
        PutNumber(rc);
        Finish(1);
    }
    rc = En_Get_Dll_Version(version, &versionLen);
    if (rc == 0) rc = Tvx_GetVersion(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    if (rc == 0) rc = En_SendRecvStr(address, "*IDN?\n", 6, reply, &replyLen, '\n');
    if (rc != 0) {
        Put("call failed: ", -1);
        PutNumber(rc);
        Finish(1);
    }
    while (replyLen > 0 && (reply[replyLen - 1] == '\n' || reply[replyLen - 1] == '\r')) replyLen--;
    int inputs = Kv_IO_Get_Di(address);
    En_Close();
    Put("version=", -1);
    Put(version, versionLen);
    Put(" numbers=", -1);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) Put(".", 1);
        PutNumber(numbers[i]);
    }
    Put(" idn=", -1);
    Put(reply, replyLen);
    Put(" inputs=", -1);
    PutNumber(inputs);
    Finish(inputs >= 0 ? 0 : 1);
}
