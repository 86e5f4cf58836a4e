/* A caller of the installed library: opens it, reads its version (text and,
 * through the extension API, numbers), asks a board for its identity (text
 * exchange, En_ name) and for its digital inputs (board command, Kv_ name) and
 * prints one line:
 *   version=TEXT numbers=M.m.R.B idn=TEXT inputs=N
 * Usage: consumer [ADDRESS] (default 127.0.0.1). Exit status 0 when every call
 * succeeded. */
#include <stdio.h>
#include <string.h>

#include <tolvex_ext.h>

int main(int argc, char **argv) {
    const char *address = argc > 1 ? argv[1] : "127.0.0.1";
    char version[64];
    int versionLen = (int)sizeof version;
    char reply[100];
    int replyLen = (int)sizeof reply - 1;
    int rc, inputs, major = 0, minor = 0, revision = 0, build = 0;

    rc = En_Open();
    if (rc != 0) {
        printf("En_Open: %d\n", rc);
        return 1;
    }
    rc = En_Get_Dll_Version(version, &versionLen);
    if (rc != 0) {
        printf("En_Get_Dll_Version: %d\n", rc);
        return 1;
    }
    rc = Tvx_GetVersion(&major, &minor, &revision, &build);
    if (rc != 0) {
        printf("Tvx_GetVersion: %d\n", rc);
        return 1;
    }
    rc = En_SendRecvStr(address, "*IDN?\n", 6, reply, &replyLen, '\n');
    if (rc != 0) {
        printf("En_SendRecvStr: %d\n", rc);
        return 1;
    }
    while (replyLen > 0 && (reply[replyLen - 1] == '\n' || reply[replyLen - 1] == '\r')) replyLen--;
    reply[replyLen] = '\0';
    inputs = Kv_IO_Get_Di(address);
    En_Close();
    printf("version=%s numbers=%d.%d.%d.%d idn=%s inputs=%d\n", version, major, minor, revision, build, reply,
           inputs);
    return inputs >= 0 ? 0 : 1;
}
