#include "mcp/McpHttpResponse.h"

#include "platform/JsonWriter.h"

namespace morvex {

std::string_view McpHttpResponse::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 400:
        return "Bad Request";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

std::string McpHttpResponse::serialize() const {
    std::string content;
    if (body) {
        if (auto text = writeJson(*body)) content = std::move(*text);
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    head += "Content-Type: application/json\r\n";
    if (sessionID) head += "Mcp-Session-Id: " + *sessionID + "\r\n";
    head += "Content-Length: " + std::to_string(content.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head + content;
}

} // namespace morvex
