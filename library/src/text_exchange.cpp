// Generic text exchange with a board's command service: send a command,
// collect the reply up to its delimiter, the caller's size, the end of a
// definite-length block ("#", digit count, length digits, body), or the board
// closing the connection.
#include "block_header.h"
#include "link.h"
#include "tolvex.h"
#include "trace.h"

namespace tolvex {
namespace {

// Collects reply bytes into reply[0..size). 0 with *stored set when the reply
// is complete; a primitive's code otherwise (the connection then is gone).
int CollectReply(unsigned char *reply, int size, int delimiter, bool followBlocks, int *stored) {
    const unsigned char endByte = static_cast<unsigned char>(delimiter & 0xFF);
    BlockHeader header;
    int count = 0;
    for (;;) {
        if (header.length > 0 && header.digitsRead >= header.digitCount) {
            // Inside a block's body no byte is looked at: the rest of the
            // block (or of the caller's size) is taken as it arrives.
            const long long blockEnd = header.digitCount + 2 + header.length;
            const int limit = blockEnd < size ? static_cast<int>(blockEnd) : size;
            int got = 0;
            int rc = TcpReceiveAvailable(reply + count, limit - count, &got);
            if (rc != 0) return rc;
            if (got == 0) break;  // the board closed the connection
            count += got;
            if (count >= limit) {
                *stored = count;
                return 0;
            }
            continue;
        }
        int got = 0;
        int rc = TcpReceive(ReceiveBuffer, &got);
        if (rc != 0) return rc;
        if (got == 0) break;  // the board closed the connection
        for (int i = 0; i < got; ++i) {
            const int p = count;
            const unsigned char byte = ReceiveBuffer[i];
            reply[p] = byte;
            ++count;
            if (followBlocks && reply[0] == '#') FollowBlockHeader(&header, p, byte);
            bool complete;
            if (header.length > 0) {
                complete = p >= header.digitCount + 1 + header.length || count >= size;
            } else {
                complete = byte == endByte || count >= size;
            }
            if (complete) {
                *stored = count;
                return 0;
            }
        }
    }
    *stored = count;
    return 0;
}

int SendAndCollect(const char *address, const char *data, int dataLen, unsigned char *reply,
                   int *replyLen, int delimiter, bool followBlocks) {
    if (CheckDeviceAddress(address) != 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    // A reply is collected only into a buffer of at least one byte.
    const bool collect = replyLen != nullptr && *replyLen >= 1;
    if (dataLen < 1 && !collect) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (collect && reply == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;

    int rc = TcpConnect(address, PortNo);
    if (rc != 0) return rc;
    if (dataLen >= 1) {
        rc = TcpSend(data, dataLen);
        if (rc != 0) return rc;
    }
    if (!collect) {
        if (replyLen != nullptr) *replyLen = 0;
        TcpRelease();
        return 0;
    }
    int stored = 0;
    rc = CollectReply(reply, *replyLen, delimiter, followBlocks, &stored);
    if (rc != 0) return rc;
    *replyLen = stored;
    TcpRelease();
    return 0;
}

int SendOnly(const char *address, const char *data, int dataLen) {
    if (CheckDeviceAddress(address) != 0 || data == nullptr || dataLen < 1) {
        return ERR_ILLEGAL_INPUT_PARAMETER;
    }
    int rc = TcpConnect(address, PortNo);
    if (rc == 0) rc = TcpSend(data, dataLen);
    TcpRelease();
    return rc;
}

}  // namespace
}  // namespace tolvex

using namespace tolvex;

TOLVEX_API int TOLVEX_CALL En_SendStr(const char *address, const char *data, int dataLen) {
    trace::TracedCall call("En_SendStr",
                           {trace::Address(address), trace::Bytes("data", data, dataLen),
                            trace::Int("dataLen", dataLen)});
    return call.Return(SendOnly(address, data, dataLen));
}

TOLVEX_API int TOLVEX_CALL En_SendRecvStr(const char *address, const char *data, int dataLen,
                                          char *reply, int *replyLen, int delimiter) {
    trace::TracedCall call(
        "En_SendRecvStr", {trace::Address(address), trace::Bytes("data", data, dataLen),
                           trace::Int("dataLen", dataLen), trace::Buffer("reply", reply),
                           trace::IntAt("replyLen", replyLen), trace::Int("delimiter", delimiter)});
    return call.Return(
        SendAndCollect(address, data, dataLen, reinterpret_cast<unsigned char *>(reply), replyLen,
                       delimiter, false),
        {trace::IntAt("replyLen", replyLen)});
}

TOLVEX_API int TOLVEX_CALL En_SendRecvBytes(const char *address, const char *data, int dataLen,
                                            unsigned char *reply, int *replyLen, int delimiter) {
    trace::TracedCall call(
        "En_SendRecvBytes",
        {trace::Address(address), trace::Bytes("data", data, dataLen),
         trace::Int("dataLen", dataLen), trace::Buffer("reply", reply),
         trace::IntAt("replyLen", replyLen), trace::Int("delimiter", delimiter)});
    return call.Return(SendAndCollect(address, data, dataLen, reply, replyLen, delimiter, true),
                       {trace::IntAt("replyLen", replyLen)});
}
