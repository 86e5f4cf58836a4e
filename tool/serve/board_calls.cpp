#include "board_calls.h"

#include <chrono>
#include <string>

#include "tolvex.h"
#include "tolvex_ext.h"

namespace tolvexserve {
namespace {

long long NowWallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// No board answered (the connection failed or was refused, which shows as a
// failed send, or no reply came in time): every further call of this tick
// would fail or wait as long.
bool BoardUnreachable(int code) {
    return (code <= ERR_TIMEOUT_ONCONNECTION && code >= ERR_UNEXPECTEDEVENT_ONCONNECTION) || code == ERR_SENDERR ||
           code == ERR_TIMEOUT_ONREAD;
}

// The text commands of the ports: outputs 0 and 1, inputs 2 and 3 (BYTE0 and
// BYTE1 of the input side), ended by LF.
std::string PortQuery(int port) {
    return port < 2 ? ":OUTPUT? BYTE" + std::to_string(port) + "\n" : ":INPUT? BYTE" + std::to_string(port - 2) + "\n";
}

// A port's reply: decimal 0..255 before its line end; -1 for anything else.
int ParsePortReply(const char *reply, int length) {
    int value = 0, digits = 0;
    int i = 0;
    for (; i < length && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        value = value * 10 + (reply[i] - '0');
        if (++digits > 3) return -1;
    }
    for (; i < length; ++i)
        if (reply[i] != '\r' && reply[i] != '\n') return -1;
    return digits > 0 && value <= 255 ? value : -1;
}

}  // namespace

template <class F>
int BoardCalls::Call(const char *exportName, std::vector<CallRecord> *calls, F &&f) {
    Tvx_SetIoTimeout(board_.waitLimitMs);  // the AD reading leaves 5000 ms behind
    const auto start = std::chrono::steady_clock::now();
    int code = f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (code == ERR_ILLEGALSTATE_ONCONNECTION) opened_ = false;  // open again before the next call
    calls->push_back({exportName, code < 0 ? code : 0, took.count()});
    return code;
}

bool BoardCalls::Open(std::vector<CallRecord> *calls) {
    if (opened_) return true;
    const int code = Call("En_Open", calls, [] { return En_Open(); });
    if (code != 0) return false;
    if (board_.port != 0) En_Set_PortNo(board_.port);
    opened_ = true;
    return true;
}

TickReport BoardCalls::Tick() {
    TickReport tick;
    tick.wallMs = NowWallMs();
    std::vector<CallRecord> &calls = tick.calls;
    if (!Open(&calls)) return tick;
    const char *address = board_.address.c_str();
    const PollSet &poll = board_.poll;

    if (poll.digitalInput) {
        const int state = Call("Kv_IO_Get_Di", &calls, [&] { return Kv_IO_Get_Di(address); });
        if (state >= 0) tick.digitalInput = state;
        if (BoardUnreachable(state)) return tick;
    }
    if (poll.digitalOutput) {
        const int state = Call("Kv_IO_Get_Do", &calls, [&] { return Kv_IO_Get_Do(address); });
        if (state >= 0) tick.digitalOutput = state;
        if (BoardUnreachable(state)) return tick;
    }
    for (int port : poll.ports) {
        int value = -1;
        const int code = Call("En_SendRecvStr", &calls, [&] {
            const std::string query = PortQuery(port);
            char reply[32] = {};
            int length = sizeof reply - 1;
            const int result = En_SendRecvStr(address, query.data(), static_cast<int>(query.size()), reply, &length, '\n');
            if (result != 0) return result;
            value = ParsePortReply(reply, length);
            return value < 0 ? static_cast<int>(ERR_COMMANDREFUSED) : 0;  // "N", or no number
        });
        if (value >= 0) tick.ports[port] = value;
        if (BoardUnreachable(code)) return tick;
    }
    if (!poll.adChannels.empty()) {
        int codes[8] = {}, status[4] = {};
        const int code = Call("Tvx_AdReadAll", &calls, [&] { return Tvx_AdReadAll(address, codes, status); });
        if (code == 0) {
            for (int channel : poll.adChannels) {
                AdValue value{channel, codes[channel - 1], 0};
                Tvx_AdCodeToVolts(value.code, status[0] != 0 ? 1 : 0, board_.adRange, &value.volts);
                tick.ad.push_back(value);
            }
        }
        if (BoardUnreachable(code)) return tick;
    }
    if (poll.da) {
        unsigned short words[4] = {};
        const int code =
            Call("Kv_Delo_DA_Get_MultiChannel", &calls, [&] { return Kv_Delo_DA_Get_MultiChannel(address, 4, words); });
        if (code == 0) tick.da = std::vector<int>{words[0], words[1], words[2], words[3]};
    }
    return tick;
}

CallRecord BoardCalls::Write(const WriteRequest &request) {
    std::vector<CallRecord> calls;
    if (!Open(&calls)) return calls.back();
    const char *address = board_.address.c_str();
    switch (request.kind) {
        case WriteKind::DigitalOutput:
            Call("Kv_IO_Set_Do", &calls, [&] { return Kv_IO_Set_Do(address, request.value); });
            break;
        case WriteKind::Port:
            Call("En_SendStr", &calls, [&] {
                const std::string command =
                    ":OUTPUT BYTE" + std::to_string(request.target) + "," + std::to_string(request.value) + "\n";
                return En_SendStr(address, command.data(), static_cast<int>(command.size()));
            });
            break;
        case WriteKind::Da:
            Call("Kv_Delo_DA_Set", &calls, [&] { return Kv_Delo_DA_Set(address, request.target, request.value); });
            break;
    }
    return calls.back();
}

}  // namespace tolvexserve
