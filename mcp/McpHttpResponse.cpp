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
    case 405:
        return "Method Not Allowed";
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
