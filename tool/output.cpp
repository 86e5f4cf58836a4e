#include "output.h"

#include <clocale>
#include <cstring>

#include "texts.h"
#include "tolvex_ext.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <iconv.h>
#include <langinfo.h>
#endif

namespace tolvextool {
namespace {

#ifdef _WIN32
// The console behind a standard stream, or nullptr when it is redirected.
HANDLE ConsoleOf(std::FILE *stream) {
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

void WriteText(std::FILE *stream, const std::string &text) {
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        WriteRaw(stream, text);  // redirected: UTF-8
        return;
    }
    std::fflush(stream);
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
#else
bool localeIsUtf8 = true;

void WriteText(std::FILE *stream, const std::string &text) {
    if (localeIsUtf8) {
        WriteRaw(stream, text);
        return;
    }
    iconv_t converter = iconv_open((std::string(nl_langinfo(CODESET)) + "//TRANSLIT").c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        WriteRaw(stream, text);
        return;
    }
    std::string in = text;
    std::string out(text.size() * 4 + 16, '\0');
    char *inPtr = &in[0];
    size_t inLeft = in.size();
    char *outPtr = &out[0];
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (outLeft == 0) break;
            *outPtr++ = '?';  // a character the locale cannot show
            --outLeft;
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(converter);
    out.resize(out.size() - outLeft);
    WriteRaw(stream, out);
}
#endif

}  // namespace

void InitOutput() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    // The C locale ("ANSI_X3.4-1968") is taken as UTF-8: it says nothing of the terminal.
    localeIsUtf8 = codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
                   std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
#endif
}

void WriteOut(const std::string &text) { WriteText(stdout, text); }
void WriteErr(const std::string &text) {
    std::fflush(stdout);
    WriteText(stderr, text);
    std::fflush(stderr);
}

void WriteRaw(std::FILE *stream, const std::string &bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void FlushOut() { std::fflush(stdout); }

std::string ResultName(int code) {
    char name[64];
    return Tvx_ResultName(code, name, sizeof name) >= 0 ? name : "UNKNOWN";
}

std::string ResultMessage(int code) {
    const bool japanese = CurrentLanguage() == Language::Japanese;
    char message[256];
    if (Tvx_ResultMessage(code, japanese ? 0 : 1, message, sizeof message) >= 0) return message;
    return japanese ? TOLVEX_UNDEFINED_ERROR_MESSAGE : TOLVEX_UNDEFINED_ERROR_TEXT_EN;
}

std::string ResultLine(int code) {
    return Text(TextId::ResultLine, {std::to_string(code), ResultName(code), ResultMessage(code)});
}

}  // namespace tolvextool
