// The line of one call: stamp, export, arguments, then as the call goes the
// wire steps, and at its return the result, its name, the duration and the
// outputs. A line looks like
//
//   2025-06-01 14:03:22.481 pid=4242 tid=4243 En_SendRecvStr address="127.0.0.1"
//   data=":INPUT? BYTE0\n" dataLen=14 reply=0x7ffd5e2c replyLen=100 delimiter=10
//   => 0 TOLVEX_OK 412us replyLen=4 | tcp 127.0.0.1:10001 | > ":INPUT? BYTE0\n" | < "90\r\n"
//
// (on one line). Consecutive bytes of one direction form one wire step, shown
// up to 256 bytes and then "+N" for the N bytes not shown.
#include "trace.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "result_names.h"
#include "tolvex.h"
#include "tolvex_ext.h"
#include "trace_file.h"
#include "trace_text.h"

namespace tolvex::trace {

bool recording = false;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLineCapacity = 48 * 1024;
constexpr int kWireCapacity = 32 * 1024;
// The most one more wire step can take: " | >udp " + address, port, the
// quoted bytes and the count of the rest.
constexpr int kStepRoom = 4 * kShownBytes + 64;
constexpr int kShownValues = 16;  // of an array argument

char lineBuffer[kLineCapacity];
char wireBuffer[kWireCapacity];
LineText line(lineBuffer, kLineCapacity);
LineText wire(wireBuffer, kWireCapacity);
Clock::time_point started;

// The stream step being written: bytes of one direction in a row.
enum class Step { None,
                  Sent,
                  Received };
Step openStep = Step::None;
bool openStepOmitted = false;  // no room was left for it
int openShown = 0;
long long openHidden = 0;
int omittedSteps = 0;
long long omittedBytes = 0;

void CloseStep() {
    if (openStep != Step::None && !openStepOmitted) {
        wire.AddChar('"');
        if (openHidden > 0) {
            wire.AddChar('+');
            wire.AddDecimal(openHidden);
        }
    }
    openStep = Step::None;
    openStepOmitted = false;
    openShown = 0;
    openHidden = 0;
}

// Room for one more step, or it is counted as not shown.
bool RoomForStep(long long bytes) {
    if (wire.room() >= kStepRoom) return true;
    ++omittedSteps;
    omittedBytes += bytes;
    return false;
}

// Quoted bytes, cut after kShownBytes with "+N" for the rest.
void AddQuoted(LineText &text, const void *bytes, int count) {
    const int shown = count < kShownBytes ? count : kShownBytes;
    text.AddChar('"');
    text.AddEscaped(bytes, shown);
    text.AddChar('"');
    if (count > shown) {
        text.AddChar('+');
        text.AddDecimal(count - shown);
    }
}

void AddStreamBytes(Step step, const void *bytes, int count) {
    if (openStep != step) {
        CloseStep();
        openStep = step;
        openStepOmitted = !RoomForStep(count);
        if (openStepOmitted) return;
        wire.Add(step == Step::Sent ? " | > \"" : " | < \"");
    } else if (openStepOmitted) {
        omittedBytes += count;
        return;
    }
    int shown = kShownBytes - openShown;
    if (shown > count) shown = count;
    wire.AddEscaped(bytes, shown);
    openShown += shown;
    openHidden += count - shown;
}

template <typename T>
void AddValues(LineText &text, const T *values, int count) {
    if (values == nullptr) {
        text.Add("NULL");
        return;
    }
    text.AddChar('[');
    const int shown = count < kShownValues ? count : kShownValues;
    for (int i = 0; i < shown; ++i) {
        if (i > 0) text.AddChar(',');
        text.AddDecimal(values[i]);
    }
    if (count > shown) text.Add(",...");
    text.AddChar(']');
}

template <typename T>
void AddCell(LineText &text, const T *cell) {
    if (cell == nullptr) {
        text.Add("NULL");
    } else {
        text.AddDecimal(*cell);
    }
}

void AddField(LineText &text, const Field &field) {
    text.AddChar(' ');
    text.Add(field.name);
    text.AddChar('=');
    switch (field.kind) {
        case Field::Kind::Int: text.AddDecimal(field.count); break;
        case Field::Kind::Text: {
            if (field.data == nullptr) {
                text.Add("NULL");
                break;
            }
            const char *chars = static_cast<const char *>(field.data);
            int length = 0;
            while (length < field.count && chars[length] != '\0') ++length;
            const int shown = length < kShownBytes ? length : kShownBytes;
            text.AddChar('"');
            text.AddEscaped(chars, shown);
            text.AddChar('"');
            if (length == field.count || length > shown) text.Add("...");
            break;
        }
        case Field::Kind::Bytes:
            if (field.data == nullptr && field.count > 0) {
                text.Add("NULL");
            } else {
                AddQuoted(text, field.data, field.count > 0 ? field.count : 0);
            }
            break;
        case Field::Kind::Buffer:
            if (field.data == nullptr) {
                text.Add("NULL");
            } else {
                text.AddHex(reinterpret_cast<std::uintptr_t>(field.data));
            }
            break;
        case Field::Kind::IntAt: AddCell(text, static_cast<const int *>(field.data)); break;
        case Field::Kind::ShortAt: AddCell(text, static_cast<const short *>(field.data)); break;
        case Field::Kind::UShortAt:
            AddCell(text, static_cast<const unsigned short *>(field.data));
            break;
        case Field::Kind::Shorts:
            AddValues(text, static_cast<const short *>(field.data), field.count);
            break;
        case Field::Kind::UShorts:
            AddValues(text, static_cast<const unsigned short *>(field.data), field.count);
            break;
        case Field::Kind::Ints:
            AddValues(text, static_cast<const int *>(field.data), field.count);
            break;
        case Field::Kind::MacBytes: {
            static const char kDigits[] = "0123456789ABCDEF";
            const auto *mac = static_cast<const unsigned char *>(field.data);
            if (mac == nullptr) {
                text.Add("NULL");
                break;
            }
            for (int i = 0; i < 6; ++i) {
                if (i > 0) text.AddChar('-');
                text.AddChar(kDigits[mac[i] >> 4]);
                text.AddChar(kDigits[mac[i] & 0xF]);
            }
            break;
        }
        case Field::Kind::DoubleAt: {
            const auto *cell = static_cast<const double *>(field.data);
            if (cell == nullptr) {
                text.Add("NULL");
                break;
            }
            char number[40];
            const int n = std::snprintf(number, sizeof number, "%.6g", *cell);
            text.Add(number, n > 0 && n < static_cast<int>(sizeof number) ? n : 0);
            break;
        }
        case Field::Kind::Texts: {
            const char *rows = static_cast<const char *>(field.data);
            text.AddChar('[');
            for (int row = 0; row < field.count && rows[row * field.rowSize] != '\0'; ++row) {
                if (row > 0) text.AddChar(',');
                const char *entry = rows + row * field.rowSize;
                int length = 0;
                while (length < field.rowSize && entry[length] != '\0') ++length;
                text.AddEscaped(entry, length);
            }
            text.AddChar(']');
            break;
        }
    }
}

void Begin(const char *exportName, std::initializer_list<Field> arguments) {
    line.Clear();
    wire.Clear();
    openStep = Step::None;
    openStepOmitted = false;
    openShown = 0;
    openHidden = 0;
    omittedSteps = 0;
    omittedBytes = 0;
    line.AddStamp();
    line.AddChar(' ');
    line.Add(exportName);
    for (const Field &field : arguments) AddField(line, field);
    started = Clock::now();
    recording = true;
}

void Finish(int result, std::initializer_list<Field> outputs) {
    recording = false;
    CloseStep();
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    line.Add(" => ");
    line.AddDecimal(result);
    if (result <= 0) {
        const char *name = ResultCodeName(result);
        line.AddChar(' ');
        line.Add(name != nullptr ? name : "UNKNOWN");
    }
    line.AddChar(' ');
    line.AddDecimal(micros);
    line.Add("us");
    if (result >= 0) {
        for (const Field &field : outputs) AddField(line, field);
    }
    line.Add(wire.data(), wire.length());
    if (omittedSteps > 0) {
        line.Add(" | not shown: ");
        line.AddDecimal(omittedSteps);
        line.Add(" steps, ");
        line.AddDecimal(omittedBytes);
        line.Add(" bytes");
    }
    line.EndLine();
    WriteLine(line.data(), line.length());
}

}  // namespace

void RecordConnect(std::uint32_t address, int port) {
    CloseStep();
    if (!RoomForStep(0)) return;
    wire.Add(" | tcp ");
    wire.AddAddress(address);
    wire.AddChar(':');
    wire.AddDecimal(port & 0xFFFF);
}

void RecordSent(const void *bytes, int count) {
    if (count > 0) AddStreamBytes(Step::Sent, bytes, count);
}

void RecordReceived(const void *bytes, int count) {
    if (count > 0) {
        AddStreamBytes(Step::Received, bytes, count);
        return;
    }
    CloseStep();
    if (RoomForStep(0)) wire.Add(" | eof");
}

void RecordDatagramSent(std::uint32_t address, int port, const void *bytes, int count) {
    CloseStep();
    if (!RoomForStep(count)) return;
    wire.Add(" | >udp ");
    wire.AddAddress(address);
    wire.AddChar(':');
    wire.AddDecimal(port & 0xFFFF);
    wire.AddChar(' ');
    AddQuoted(wire, bytes, count);
}

void RecordDatagramReceived(std::uint32_t source, const void *bytes, int count) {
    CloseStep();
    if (!RoomForStep(count > 0 ? count : 0)) return;
    if (count < 0) {
        wire.Add(" | <udp failed");
        return;
    }
    wire.Add(" | <udp ");
    wire.AddAddress(source);
    wire.AddChar(' ');
    AddQuoted(wire, bytes, count);
}

TracedCall::TracedCall(const char *exportName, std::initializer_list<Field> arguments)
    : traced_(false) {
    EnsureConfigured();
    if (!on) return;
    traced_ = true;
    Begin(exportName, arguments);
}

int TracedCall::Return(int result, std::initializer_list<Field> outputs) {
    if (traced_) Finish(result, outputs);
    return result;
}

int SwitchTrace(const char *path) {
    const Clock::time_point called = Clock::now();
    const int result = SwitchFile(path);
    if (on) {
        Begin("Tvx_SetTrace", {Text("path", path)});
        started = called;
        Finish(result, {});
    }
    return result;
}

}  // namespace tolvex::trace

TOLVEX_API int TOLVEX_CALL Tvx_SetTrace(const char *path) {
    const tolvex::CallGuard guard;
    return tolvex::trace::SwitchTrace(path);
}
