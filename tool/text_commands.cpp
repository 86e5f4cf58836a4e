// send, query, block: any command text to the board's command port.
#include "text_commands.h"

#include <cstdio>
#include <vector>

#include "escapes.h"
#include "output.h"
#include "tolvex.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kSendOptions = {{"--delimiter", true}};
const std::vector<OptionSpec> kQueryOptions = {{"--delimiter", true}, {"--max", true}};
const std::vector<OptionSpec> kBlockOptions = {{"--delimiter", true}, {"--max", true}, {"--output", true}};

long MaxOption(const ParsedArgs &parsed) {
    auto max = parsed.value("--max");
    return max ? ParseInteger(*max, 1, 64L * 1024 * 1024, "--max") : kDefaultReplyMax;
}

// "#", digit count n, n length digits: the body's offset and length. False
// when the reply carries no block header with a length above 0 (the
// library's rule for block mode).
bool BlockHeader(const std::string &reply, size_t *bodyOffset, long long *bodyLength) {
    if (reply.size() < 2 || reply[0] != '#') return false;
    const int digits = reply[1] & 0x0F;
    if (reply.size() < static_cast<size_t>(2 + digits)) return false;
    long long length = 0;
    for (int i = 0; i < digits; ++i) length = length * 10 + (reply[2 + i] & 0x0F);
    if (length <= 0) return false;
    *bodyOffset = static_cast<size_t>(2 + digits);
    *bodyLength = length;
    return true;
}

}  // namespace

Delimiter DelimiterOption(const ParsedArgs &parsed) {
    auto name = parsed.value("--delimiter");
    return ParseDelimiter(name ? *name : "lf");
}

int SendText(const std::string &address, const std::string &command, const Delimiter &delimiter) {
    const std::string data = command + delimiter.text;
    return En_SendStr(address.c_str(), data.data(), static_cast<int>(data.size()));
}

int QueryText(const std::string &address, const std::string &command, const Delimiter &delimiter, long max,
              std::string *reply) {
    const std::string data = command + delimiter.text;
    std::vector<char> buffer(static_cast<size_t>(max));
    int length = static_cast<int>(max);
    const int result = En_SendRecvStr(address.c_str(), data.data(), static_cast<int>(data.size()), buffer.data(),
                                      &length, delimiter.replyByte);
    if (result == 0) reply->assign(buffer.data(), static_cast<size_t>(length));
    return result;
}

std::string WithoutLineEnd(std::string reply) {
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n' || reply.back() == '\x04')) {
        reply.pop_back();
    }
    return reply;
}

int RunSend(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kSendOptions);
    ExpectPositional(parsed, 2, 2, "send ADDR TEXT");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string text = Unescape(parsed.positional[1]);
    const Delimiter delimiter = DelimiterOption(parsed);
    if (!OpenLibrary(context)) return kExitFailure;
    const int result = SendText(address, text, delimiter);
    return result == 0 ? kExitOk : Fail(context, result);
}

int RunQuery(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kQueryOptions);
    ExpectPositional(parsed, 2, 2, "query ADDR TEXT");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string text = Unescape(parsed.positional[1]);
    const Delimiter delimiter = DelimiterOption(parsed);
    const long max = MaxOption(parsed);
    if (!OpenLibrary(context)) return kExitFailure;
    std::string reply;
    const int result = QueryText(address, text, delimiter, max, &reply);
    if (result != 0) return Fail(context, result);
    if (context.json) {
        WriteOut("{\"reply\":" + JsonBytes(reply) + ",\"length\":" + std::to_string(reply.size()) + "}\n");
    } else {
        WriteRaw(stdout, reply);
    }
    return kExitOk;
}

int RunBlock(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kBlockOptions);
    ExpectPositional(parsed, 2, 2, "block ADDR TEXT");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string text = Unescape(parsed.positional[1]) + DelimiterOption(parsed).text;
    const unsigned char replyByte = DelimiterOption(parsed).replyByte;
    const long max = MaxOption(parsed);
    const auto outputPath = parsed.value("--output");
    if (outputPath && outputPath->empty()) throw UsageError("--output needs a file name");
    if (!OpenLibrary(context)) return kExitFailure;

    std::vector<unsigned char> buffer(static_cast<size_t>(max));
    int length = static_cast<int>(max);
    const int result = En_SendRecvBytes(address.c_str(), text.data(), static_cast<int>(text.size()), buffer.data(),
                                        &length, replyByte);
    if (result != 0) return Fail(context, result);
    const std::string reply(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(length));

    size_t offset = 0;
    long long bodyLength = 0;
    std::string body = reply;
    const bool isBlock = BlockHeader(reply, &offset, &bodyLength);
    if (isBlock) {
        if (reply.size() < offset + static_cast<size_t>(bodyLength)) {
            WriteErr("tolvex block: the block of " + std::to_string(bodyLength) + " bytes ends after " +
                     std::to_string(reply.size() - offset) + " (raise --max)\n");
            return kExitFailure;
        }
        body = reply.substr(offset, static_cast<size_t>(bodyLength));
    }
    if (outputPath) {
        std::FILE *file = std::fopen(outputPath->c_str(), "wb");
        if (file == nullptr) {
            WriteErr("tolvex block: cannot write " + *outputPath + "\n");
            return kExitFailure;
        }
        const bool written = std::fwrite(body.data(), 1, body.size(), file) == body.size();
        if (std::fclose(file) != 0 || !written) {
            WriteErr("tolvex block: cannot write " + *outputPath + "\n");
            return kExitFailure;
        }
    }
    if (context.json) {
        std::string line = "{\"block\":" + std::string(isBlock ? "true" : "false") + ",\"length\":" +
                           std::to_string(body.size());
        if (!outputPath) line += ",\"body\":" + JsonBytes(body);
        WriteOut(line + "}\n");
    } else if (!outputPath) {
        WriteRaw(stdout, body);
    }
    return kExitOk;
}

}  // namespace tolvextool
