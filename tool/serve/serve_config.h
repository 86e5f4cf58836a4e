// The config file of `tolvex serve`: the boards, what to poll on each and how
// often, the control token and the names the server answers to.
#ifndef TOLVEX_TOOL_SERVE_CONFIG_H
#define TOLVEX_TOOL_SERVE_CONFIG_H

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvexserve {

inline constexpr int kMinPeriodMs = 100;
inline constexpr int kDefaultPeriodMs = 1000;
inline constexpr int kDefaultWaitLimitMs = 1000;
inline constexpr int kMinTokenLength = 16;

// What one tick reads from a board.
struct PollSet {
    bool digitalInput = true;
    bool digitalOutput = false;  // read-back of the output state
    std::vector<int> ports = {2, 3};
    std::vector<int> adChannels = {1, 2, 3, 4, 5, 6, 7, 8};
    bool da = true;  // read-back of the four DA codes
};

// What the page and the API may write when control is on.
struct OutputSet {
    bool digitalOutput = true;
    std::vector<int> ports = {0, 1};
    std::vector<int> daChannels = {1, 2, 3, 4};
};

struct BoardConfig {
    std::string name;     // [A-Za-z0-9_.-], 1..32 characters, unique
    std::string address;  // device address as the library takes it
    int port = 0;         // board command port; 0: the library's default
    int periodMs = kDefaultPeriodMs;
    int waitLimitMs = kDefaultWaitLimitMs;  // every single wait of a call
    int adRange = 0;                        // the board's AD range, for volts
    PollSet poll;
    OutputSet outputs;
};

struct ServeConfig {
    std::string listen;              // empty: the default (or --listen)
    std::string token;               // empty: none given
    std::vector<std::string> hosts;  // further names of this server for the Host check
    std::vector<BoardConfig> boards;
};

// A config that cannot be used; what() names the file and the place.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `source` names the file in messages.
ServeConfig ParseServeConfig(const std::string &text, const std::string &source);
ServeConfig LoadServeConfig(const std::string &path);

// One board as JSON and back: the first line a worker process reads.
nlohmann::json BoardToJson(const BoardConfig &board);
BoardConfig BoardFromJson(const nlohmann::json &json);

}  // namespace tolvexserve

#endif
