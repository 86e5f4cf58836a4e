// HTTP/1.1 requests and responses of the server: the parse of a request
// head, with its limits, and the text of a response. No sockets here.
#ifndef TOLVEX_TOOL_SERVE_HTTP_MESSAGE_H
#define TOLVEX_TOOL_SERVE_HTTP_MESSAGE_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvexserve {

inline constexpr size_t kMaxRequestHead = 8192;  // request line and headers
inline constexpr size_t kMaxRequestBody = 4096;  // the JSON of a write is far smaller

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // without the query
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    bool keepAlive = true;
    std::string localAddress;  // dotted address the client reached
    unsigned localPort = 0;

    // The value of a header, or nullptr; a header given twice counts as
    // the first (Host, Content-Length and Origin given twice are refused).
    const std::string *Header(const std::string &lowerName) const;
};

// A source of a response body that has no end: the events of /events.
class ResponseStream {
public:
    virtual ~ResponseStream() = default;
    // Appends what is ready to *out (nothing is fine). False: the stream has
    // ended (the connection closes once *out is sent).
    virtual bool Next(std::string *out) = 0;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<ResponseStream> stream;  // set: body first, then the stream until it ends
    bool close = false;                      // close the connection afterwards
};

HttpResponse JsonError(int status, const std::string &message);
const char *StatusText(int status);

// The head of the response and its body (taken from it, not copied: a
// scrape of /metrics is large).
std::string FormatResponse(HttpResponse response, bool keepAlive);

// The outcome of looking at the bytes received so far.
enum class ParseState { NeedMore,
                        Done,
                        Bad };
struct ParseOutcome {
    ParseState state = ParseState::NeedMore;
    size_t consumed = 0;  // bytes of the complete request
    int errorStatus = 0;  // for Bad: 400, 413, 431, 501, 505
    std::string error;
};
// Parses one request from the start of `data`.
ParseOutcome ParseRequest(const std::string &data, HttpRequest *request);

}  // namespace tolvexserve

#endif
