// send, query, block: any command text to the board's command port.
#include "text_commands.h"

#include <cstdio>
#include <vector>

#include "escapes.h"
#include "output.h"
#include "texts.h"
#include "tolvex_ext.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kSendOptions = {{"--delimiter", true}};
const std::vector<OptionSpec> kQueryOptions = {{"--delimiter", true}, {"--max", true}, {"--raw", false}};
const std::vector<OptionSpec> kBlockOptions = {{"--delimiter", true}, {"--max", true}, {"--output", true}};

long MaxOption(const ParsedArgs &parsed) {
    auto max = parsed.value("--max");
    return max ? ParseInteger(*max, 1, 64L * 1024 * 1024, "--max") : kDefaultReplyMax;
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

std::string WithoutLineEnd(std::string reply, unsigned char delimiter) {
    if (reply.empty() || static_cast<unsigned char>(reply.back()) != delimiter) return reply;
    reply.pop_back();
    if (delimiter == '\n' && !reply.empty() && reply.back() == '\r') reply.pop_back();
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
    const bool raw = parsed.has("--raw");
    if (!OpenLibrary(context)) return kExitFailure;
    std::string reply;
    const int result = QueryText(address, text, delimiter, max, &reply);
    if (result != 0) return Fail(context, result);
    if (!raw) reply = WithoutLineEnd(reply, delimiter.replyByte);
    if (context.json) {
        WriteOut("{\"reply\":" + JsonBytes(reply) + ",\"length\":" + std::to_string(reply.size()) + "}\n");
    } else {
        WriteRaw(stdout, raw ? reply : reply + "\n");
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
    if (outputPath && outputPath->empty()) throw UsageError(Text(TextId::NeedsFileName, {"--output"}));
    if (!OpenLibrary(context)) return kExitFailure;

    std::vector<unsigned char> buffer(static_cast<size_t>(max));
    int length = static_cast<int>(max);
    const int result = En_SendRecvBytes(address.c_str(), text.data(), static_cast<int>(text.size()), buffer.data(),
                                        &length, replyByte);
    if (result != 0) return Fail(context, result);
    const std::string reply(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(length));

    // The header by the library's rule: a definite block's body is its
    // length's bytes, an indefinite one's ("#0") runs to the line end.
    int offset = 0;
    int bodyLength = 0;
    std::string body = reply;
    const bool isBlock = Tvx_ParseBlockHeader(reply.data(), length, &offset, &bodyLength) == 0;
    if (isBlock && bodyLength < 0) {
        body = WithoutLineEnd(reply.substr(static_cast<size_t>(offset)), replyByte);
    } else if (isBlock) {
        if (reply.size() < static_cast<size_t>(offset) + static_cast<size_t>(bodyLength)) {
            WriteErr("tolvex block: " +
                     Text(TextId::BlockEndsShort, {std::to_string(bodyLength),
                                                   std::to_string(reply.size() - static_cast<size_t>(offset))}) +
                     "\n");
            return kExitFailure;
        }
        body = reply.substr(static_cast<size_t>(offset), static_cast<size_t>(bodyLength));
    }
    if (outputPath) {
        std::FILE *file = std::fopen(outputPath->c_str(), "wb");
        if (file == nullptr) {
            WriteErr("tolvex block: " + Text(TextId::CannotWrite, {*outputPath}) + "\n");
            return kExitFailure;
        }
        const bool written = std::fwrite(body.data(), 1, body.size(), file) == body.size();
        if (std::fclose(file) != 0 || !written) {
            WriteErr("tolvex block: " + Text(TextId::CannotWrite, {*outputPath}) + "\n");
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
