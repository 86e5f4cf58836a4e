#include "http_message.h"

#include <nlohmann/json.hpp>

namespace tolvexserve {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    for (const char *p = "!#$%&'*+-.^_`|~"; *p; ++p)
        if (*p == c) return true;
    return false;
}

std::string Trim(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

ParseOutcome Bad(int status, std::string error) {
    ParseOutcome outcome;
    outcome.state = ParseState::Bad;
    outcome.errorStatus = status;
    outcome.error = std::move(error);
    return outcome;
}

bool HasToken(const std::string &value, const char *token) {
    std::string lower;
    for (char c : value) lower += Lower(c);
    size_t start = 0;
    while (start <= lower.size()) {
        size_t comma = lower.find(',', start);
        if (comma == std::string::npos) comma = lower.size();
        if (Trim(lower.substr(start, comma - start)) == token) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

const std::string *HttpRequest::Header(const std::string &lowerName) const {
    for (const auto &[name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

const char *StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 421: return "Misdirected Request";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

HttpResponse JsonError(int status, const std::string &message) {
    HttpResponse response;
    response.status = status;
    response.body = nlohmann::json{{"error", message}}.dump() + "\n";
    return response;
}

std::string FormatResponse(HttpResponse response, bool keepAlive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + StatusText(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    bool cacheGiven = false;
    for (const auto &[name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        if (name == "Cache-Control") cacheGiven = true;
    }
    if (!cacheGiven) head += "Cache-Control: no-store\r\n";
    if (response.stream) {
        head += "Connection: close\r\n\r\n";  // the body ends when the connection does
    } else {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += keepAlive && !response.close ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    }
    std::string out = std::move(response.body);
    out.insert(0, head);
    return out;
}

ParseOutcome ParseRequest(const std::string &data, HttpRequest *request) {
    const size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        if (data.size() > kMaxRequestHead) return Bad(431, "the request head is larger than 8192 bytes");
        return {};
    }
    if (headEnd + 4 > kMaxRequestHead) return Bad(431, "the request head is larger than 8192 bytes");

    HttpRequest parsed;
    size_t lineStart = 0;
    size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = space1 == std::string::npos ? std::string::npos : requestLine.find(' ', space1 + 1);
    if (space2 == std::string::npos || requestLine.find(' ', space2 + 1) != std::string::npos)
        return Bad(400, "malformed request line");
    parsed.method = requestLine.substr(0, space1);
    parsed.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = requestLine.substr(space2 + 1);
    if (parsed.method.empty()) return Bad(400, "malformed request line");
    for (char c : parsed.method)
        if (!IsTokenCharacter(c)) return Bad(400, "malformed method");
    if (parsed.target.empty() || parsed.target[0] != '/') return Bad(400, "the target must be a path");
    for (char c : parsed.target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return Bad(400, "malformed target");
    if (version == "HTTP/1.1")
        parsed.keepAlive = true;
    else if (version == "HTTP/1.0")
        parsed.keepAlive = false;
    else
        return Bad(505, "only HTTP/1.0 and HTTP/1.1 are served");
    parsed.path = parsed.target.substr(0, parsed.target.find('?'));

    lineStart = lineEnd + 2;
    while (lineStart < headEnd + 2) {
        lineEnd = data.find("\r\n", lineStart);
        const std::string line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') return Bad(400, "folded header lines are not accepted");
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return Bad(400, "malformed header line");
        std::string name;
        for (size_t i = 0; i < colon; ++i) {
            if (!IsTokenCharacter(line[i])) return Bad(400, "malformed header name");
            name += Lower(line[i]);
        }
        std::string value = Trim(line.substr(colon + 1));
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return Bad(400, "control characters in a header value");
        if ((name == "host" || name == "content-length" || name == "origin") && parsed.Header(name))
            return Bad(400, "header " + name + " given twice");
        parsed.headers.emplace_back(std::move(name), std::move(value));
    }

    if (const std::string *connection = parsed.Header("connection")) {
        if (HasToken(*connection, "close")) parsed.keepAlive = false;
        if (HasToken(*connection, "keep-alive")) parsed.keepAlive = true;
    }
    if (parsed.Header("transfer-encoding")) return Bad(501, "request bodies in chunks are not accepted");
    size_t bodyLength = 0;
    if (const std::string *length = parsed.Header("content-length")) {
        if (length->empty() || length->size() > 9) return Bad(length->size() > 9 ? 413 : 400, "bad Content-Length");
        for (char c : *length) {
            if (c < '0' || c > '9') return Bad(400, "bad Content-Length");
            bodyLength = bodyLength * 10 + static_cast<size_t>(c - '0');
        }
        if (bodyLength > kMaxRequestBody) return Bad(413, "the request body is larger than 4096 bytes");
    }
    const size_t bodyStart = headEnd + 4;
    if (data.size() < bodyStart + bodyLength) return {};
    parsed.body = data.substr(bodyStart, bodyLength);
    *request = std::move(parsed);
    ParseOutcome outcome;
    outcome.state = ParseState::Done;
    outcome.consumed = bodyStart + bodyLength;
    return outcome;
}

}  // namespace tolvexserve
