/*
 * Writes two small shell launchers into a fresh temporary folder and puts that folder ahead of the
 * old PATH, so a lookup of either name finds them before an installed program.
 */
#include "tests/app/AgentPeerOnPath.h"

#include "tests/agent/AgentTestSupport.h"
#include "tests/support/SourceTree.h"

#include <cstdlib>

namespace morvex::test {

const std::filesystem::path& AgentPeerOnPath::peerFolder() {
    static const std::filesystem::path folder = sourcePath("tests/peers/acp-agent");
    return folder;
}

bool AgentPeerOnPath::peerInstalled() {
    return std::filesystem::exists(peerFolder() / "node_modules/@agentclientprotocol/sdk");
}

AgentPeerOnPath::AgentPeerOnPath() {
    char folder[] = "/tmp/morvex-agent-peer-XXXXXX";
    if (!mkdtemp(folder)) return;
    m_bin = folder;
    // With exec, node takes over the shell's process, so signals and pipes meant for the launcher
    // reach the agent script itself.
    writeExecutable(m_bin / "claude-agent-acp",
                    "#!/bin/sh\nexec node \"" + (peerFolder() / "agent.js").string() + "\"\n");
    writeExecutable(m_bin / "claude", "#!/bin/sh\nexit 0\n");
    const char* path = std::getenv("PATH");
    m_savedPath = path ? path : "";
    setenv("PATH", (m_bin.string() + ":" + m_savedPath).c_str(), 1);
}

AgentPeerOnPath::~AgentPeerOnPath() {
    setenv("PATH", m_savedPath.c_str(), 1);
    std::error_code ignored;
    if (!m_bin.empty()) std::filesystem::remove_all(m_bin, ignored);
}

} // namespace morvex::test
