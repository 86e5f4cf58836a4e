#include "serve_config.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace tolvexserve {
namespace {

using nlohmann::json;

// Checks of one JSON value at a named place ("boards[1].period_ms").
class Place {
public:
    Place(std::string source, std::string path) : source_(std::move(source)), path_(std::move(path)) {}
    Place operator[](const std::string &key) const { return {source_, path_.empty() ? key : path_ + "." + key}; }
    Place operator[](size_t index) const { return {source_, path_ + "[" + std::to_string(index) + "]"}; }

    [[noreturn]] void Fail(const std::string &what) const {
        throw ConfigError(source_ + ": " + (path_.empty() ? "the top level" : path_) + ": " + what);
    }

    void ExpectObject(const json &value, std::initializer_list<const char *> keys) const {
        if (!value.is_object()) Fail("must be an object");
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (std::none_of(keys.begin(), keys.end(), [&](const char *k) { return it.key() == k; }))
                (*this)[it.key()].Fail("unknown key");
        }
    }
    std::string Text(const json &value, size_t maxLength) const {
        if (!value.is_string()) Fail("must be a text");
        const std::string text = value.get<std::string>();
        if (text.empty() || text.size() > maxLength)
            Fail("must hold 1 to " + std::to_string(maxLength) + " characters");
        return text;
    }
    int Integer(const json &value, long long low, long long high) const {
        if (!value.is_number_integer()) Fail("must be a whole number");
        const long long n = value.get<long long>();
        if (n < low || n > high)
            Fail("must be " + std::to_string(low) + " to " + std::to_string(high) + " (is " + std::to_string(n) + ")");
        return static_cast<int>(n);
    }
    bool Flag(const json &value) const {
        if (!value.is_boolean()) Fail("must be true or false");
        return value.get<bool>();
    }
    // A list of distinct whole numbers low..high, in ascending order afterwards.
    std::vector<int> Numbers(const json &value, int low, int high) const {
        if (!value.is_array()) Fail("must be a list");
        std::vector<int> numbers;
        for (size_t i = 0; i < value.size(); ++i) {
            const int n = (*this)[i].Integer(value[i], low, high);
            if (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) (*this)[i].Fail("is listed twice");
            numbers.push_back(n);
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

private:
    std::string source_;
    std::string path_;
};

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Printable ASCII without blanks: what a board address, a token or a host
// name may hold before the library or the Host check looks at it.
bool IsPlainText(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

PollSet ParsePoll(const json &value, const Place &at) {
    at.ExpectObject(value, {"digital_input", "digital_output", "ports", "ad_channels", "da"});
    PollSet poll;
    if (value.contains("digital_input")) poll.digitalInput = at["digital_input"].Flag(value["digital_input"]);
    if (value.contains("digital_output")) poll.digitalOutput = at["digital_output"].Flag(value["digital_output"]);
    if (value.contains("ports")) poll.ports = at["ports"].Numbers(value["ports"], 0, 3);
    if (value.contains("ad_channels")) poll.adChannels = at["ad_channels"].Numbers(value["ad_channels"], 1, 8);
    if (value.contains("da")) poll.da = at["da"].Flag(value["da"]);
    return poll;
}

OutputSet ParseOutputs(const json &value, const Place &at) {
    at.ExpectObject(value, {"digital_output", "ports", "da_channels"});
    OutputSet outputs;
    if (value.contains("digital_output")) outputs.digitalOutput = at["digital_output"].Flag(value["digital_output"]);
    if (value.contains("ports")) outputs.ports = at["ports"].Numbers(value["ports"], 0, 1);
    if (value.contains("da_channels")) outputs.daChannels = at["da_channels"].Numbers(value["da_channels"], 1, 4);
    return outputs;
}

BoardConfig ParseBoard(const json &value, const Place &at) {
    at.ExpectObject(value,
                    {"name", "address", "port", "period_ms", "wait_limit_ms", "ad_range", "poll", "outputs"});
    BoardConfig board;
    if (!value.contains("name")) at.Fail("needs a \"name\"");
    if (!value.contains("address")) at.Fail("needs an \"address\"");
    board.name = at["name"].Text(value["name"], 32);
    if (!std::all_of(board.name.begin(), board.name.end(), IsNameCharacter))
        at["name"].Fail("may hold only A-Z, a-z, 0-9, \"_\", \"-\" and \".\"");
    board.address = at["address"].Text(value["address"], 64);
    if (!IsPlainText(board.address)) at["address"].Fail("must be printable ASCII without blanks");
    if (value.contains("port")) board.port = at["port"].Integer(value["port"], 1, 65535);
    if (value.contains("period_ms")) board.periodMs = at["period_ms"].Integer(value["period_ms"], kMinPeriodMs, 3600000);
    if (value.contains("wait_limit_ms"))
        board.waitLimitMs = at["wait_limit_ms"].Integer(value["wait_limit_ms"], 1, 60000);
    if (value.contains("ad_range")) board.adRange = at["ad_range"].Integer(value["ad_range"], 0, 3);
    if (value.contains("poll")) board.poll = ParsePoll(value["poll"], at["poll"]);
    if (value.contains("outputs")) board.outputs = ParseOutputs(value["outputs"], at["outputs"]);
    return board;
}

json Parse(const std::string &text, const std::string &source) {
    try {
        return json::parse(text);
    } catch (const json::parse_error &error) {
        // byte is the 1-based offset just past the fault: tell line and column.
        const size_t offset = error.byte == 0 ? 0 : std::min(error.byte - 1, text.size());
        size_t line = 1, column = 1;
        for (size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // "[json.exception.parse_error.101] parse error at line 3, column 18: syntax error ..."
        std::string what = error.what();
        const size_t at = what.find("column ");
        const size_t colon = what.find(": ", at == std::string::npos ? 0 : at);
        if (colon != std::string::npos) what = what.substr(colon + 2);
        throw ConfigError(source + ":" + std::to_string(line) + ":" + std::to_string(column) +
                          ": not valid JSON: " + what);
    }
}

}  // namespace

ServeConfig ParseServeConfig(const std::string &text, const std::string &source) {
    const json root = Parse(text, source);
    const Place top(source, "");
    top.ExpectObject(root, {"listen", "token", "hosts", "boards"});
    ServeConfig config;
    if (root.contains("listen")) config.listen = top["listen"].Text(root["listen"], 64);
    if (root.contains("token")) {
        config.token = top["token"].Text(root["token"], 256);
        if (config.token.size() < static_cast<size_t>(kMinTokenLength) || !IsPlainText(config.token))
            top["token"].Fail("must hold at least " + std::to_string(kMinTokenLength) +
                              " printable ASCII characters without blanks");
    }
    if (root.contains("hosts")) {
        const json &hosts = root["hosts"];
        if (!hosts.is_array()) top["hosts"].Fail("must be a list");
        for (size_t i = 0; i < hosts.size(); ++i) {
            const std::string host = top["hosts"][i].Text(hosts[i], 253);
            if (!IsPlainText(host)) top["hosts"][i].Fail("must be printable ASCII without blanks");
            config.hosts.push_back(host);
        }
    }
    if (!root.contains("boards")) top.Fail("needs \"boards\", a list of boards");
    const json &boards = root["boards"];
    if (!boards.is_array() || boards.empty()) top["boards"].Fail("must be a list of at least one board");
    std::set<std::string> names;
    for (size_t i = 0; i < boards.size(); ++i) {
        BoardConfig board = ParseBoard(boards[i], top["boards"][i]);
        if (!names.insert(board.name).second) top["boards"][i]["name"].Fail("\"" + board.name + "\" is taken by an earlier board");
        config.boards.push_back(std::move(board));
    }
    return config;
}

ServeConfig LoadServeConfig(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseServeConfig(text.str(), path);
}

json BoardToJson(const BoardConfig &board) {
    json value = {{"name", board.name},
                  {"address", board.address},
                  {"period_ms", board.periodMs},
                  {"wait_limit_ms", board.waitLimitMs},
                  {"ad_range", board.adRange},
                  {"poll",
                   {{"digital_input", board.poll.digitalInput},
                    {"digital_output", board.poll.digitalOutput},
                    {"ports", board.poll.ports},
                    {"ad_channels", board.poll.adChannels},
                    {"da", board.poll.da}}},
                  {"outputs",
                   {{"digital_output", board.outputs.digitalOutput},
                    {"ports", board.outputs.ports},
                    {"da_channels", board.outputs.daChannels}}}};
    if (board.port != 0) value["port"] = board.port;
    return value;
}

BoardConfig BoardFromJson(const json &value) { return ParseBoard(value, Place("the board", "")); }

}  // namespace tolvexserve
