#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvex::bench {

// An MCP client's HTTP/1.1 connection as agents' HTTP stacks keep it: the
// same connection for the next request while the server keeps it open, a
// new one when the server closed it (as Morvex's endpoint does after every
// answer). For one thread.
class KeepAliveClient {
  public:
    struct Reply {
        // 0 when no answer could be read.
        int status = 0;
        std::string body;
        std::optional<std::string> session;
    };

    explicit KeepAliveClient(std::uint16_t port) : m_port(port) {}
    ~KeepAliveClient();
    KeepAliveClient(const KeepAliveClient&) = delete;
    KeepAliveClient& operator=(const KeepAliveClient&) = delete;

    // One JSON-RPC POST to "/mcp", read whole whether its body is sized,
    // chunked or ended by the close.
    Reply post(const std::string& body, const std::optional<std::string>& session);

  private:
    bool connect();
    void disconnect();
    // Reads until `m_buffer` holds `size` bytes; false when the connection ended first.
    bool fill(std::size_t size);
    std::optional<std::string> chunkedBody(std::size_t from);

    std::uint16_t m_port;
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace morvex::bench
