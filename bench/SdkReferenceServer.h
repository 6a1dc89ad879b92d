#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

typedef struct _GSubprocess GSubprocess;

namespace morvex::bench {

// The official TypeScript SDK's Streamable HTTP server on a loopback port,
// answering the tool list and canvas state of `fixture`
// ({"tools": [...], "stateText": "..."}), as an agent's user would otherwise
// run it. Ends with this.
class SdkReferenceServer {
  public:
    // None when node or the peer's modules are missing (tests/peers/install.sh).
    static std::unique_ptr<SdkReferenceServer> start(const std::filesystem::path& fixture);
    // Another SDK server of the peer: `script` given `input` as its one argument.
    static std::unique_ptr<SdkReferenceServer> start(const char* script, const std::filesystem::path& input);
    ~SdkReferenceServer();
    SdkReferenceServer(const SdkReferenceServer&) = delete;
    SdkReferenceServer& operator=(const SdkReferenceServer&) = delete;

    std::uint16_t port() const { return m_port; }

  private:
    explicit SdkReferenceServer(GSubprocess* process) : m_process(process) {}

    GSubprocess* m_process;
    std::uint16_t m_port = 0;
};

// A script of the MCP client peer (tests/peers/mcp-client).
std::filesystem::path mcpClientPeerScript(const char* name);

} // namespace morvex::bench
