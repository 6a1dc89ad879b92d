#pragma once

#include <filesystem>
#include <string>

namespace morvex::test {

// The ACP agent of tests/peers (tests/peers/install.sh), built on the
// official SDK, put first on the search path as the Claude Code adapter for
// the life of the object; a base of a fixture, so it is in place before the
// application starts and reads the path.
class AgentPeerOnPath {
  protected:
    AgentPeerOnPath();
    ~AgentPeerOnPath();
    AgentPeerOnPath(const AgentPeerOnPath&) = delete;
    AgentPeerOnPath& operator=(const AgentPeerOnPath&) = delete;

    static const std::filesystem::path& peerFolder();
    // Whether tests/peers/install.sh has installed the peer's packages.
    static bool peerInstalled();

    std::filesystem::path m_bin;
    std::string m_savedPath;
};

} // namespace morvex::test
