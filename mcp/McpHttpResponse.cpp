/*
 * Writes an answer as HTTP/1.1 bytes in a single string. The content is settled before the head is
 * written, because Content-Length has to state its size ahead of it.
 */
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
    case 415:
        return "Unsupported Media Type";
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
    std::string written;
    // writtenBody wins when both are set, and then no JSON is written. If writing fails, `written`
    // stays empty and the answer goes out with Content-Length 0.
    if (body && !writtenBody) {
        if (auto text = writeJson(*body)) written = std::move(*text);
    }
    const std::string& content = writtenBody ? *writtenBody : written;
    std::string wire;
    wire.reserve(160 + content.size());
    wire += "HTTP/1.1 ";
    wire += std::to_string(status);
    wire += ' ';
    wire += reasonPhrase(status);
    wire += "\r\nContent-Type: application/json\r\n";
    if (sessionID) {
        wire += "Mcp-Session-Id: ";
        wire += *sessionID;
        wire += "\r\n";
    }
    wire += "Content-Length: ";
    // The size is in bytes, as Content-Length requires: an "é" in UTF-8 counts as two.
    wire += std::to_string(content.size());
    wire += "\r\nConnection: close\r\n\r\n";
    wire += content;
    return wire;
}

} // namespace morvex
