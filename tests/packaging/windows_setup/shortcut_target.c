/* Prints what a shortcut (.lnk) opens, as the shell reads it, on one line:
 *   target=PATH arguments=TEXT directory=PATH
 * (UTF-8). Exit status 0 when the shortcut could be read.
 *
 *   shortcut_target FILE.lnk */
#define COBJMACROS
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

static void PrintUtf8(const char *name, const wchar_t *text) {
    char utf8[4 * MAX_PATH];
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL)) utf8[0] = '\0';
    printf("%s=%s", name, utf8);
}

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        printf("usage: shortcut_target FILE.lnk\n");
        return 2;
    }
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    wchar_t target[MAX_PATH] = L"", arguments[1024] = L"", directory[MAX_PATH] = L"";
    if (FAILED(CoInitialize(NULL)) ||
        FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link)) ||
        FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file)) ||
        FAILED(IPersistFile_Load(file, argv[1], STGM_READ)) ||
        FAILED(IShellLinkW_GetPath(link, target, MAX_PATH, NULL, SLGP_RAWPATH)) ||
        FAILED(IShellLinkW_GetArguments(link, arguments, 1024)) ||
        FAILED(IShellLinkW_GetWorkingDirectory(link, directory, MAX_PATH))) {
        printf("cannot read the shortcut\n");
        return 1;
    }
    PrintUtf8("target", target);
    PrintUtf8(" arguments", arguments);
    PrintUtf8(" directory", directory);
    printf("\n");
    IPersistFile_Release(file);
    IShellLinkW_Release(link);
    CoUninitialize();
    return 0;
}
