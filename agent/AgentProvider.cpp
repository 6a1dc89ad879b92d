/*
 * Maps each provider to the fixed names, arguments and packages used to run, install and sign in
 * to it. The views returned here point to string literals, so they stay valid for the whole run.
 */
#include "agent/AgentProvider.h"

namespace morvex {

std::string_view displayName(AgentProvider provider) {
    // Saved threads store this text and agentProviderNamed() looks it up again, so changing it
    // makes threads saved earlier unreadable.
    return provider == AgentProvider::codex ? "Codex" : "Claude Code";
}

std::optional<AgentProvider> agentProviderNamed(std::string_view rawValue) {
    // The match is exact: "Codex" is found, while the program name "codex" is not.
    for (auto provider : kAllAgentProviders)
        if (displayName(provider) == rawValue) return provider;
    return std::nullopt;
}

std::string_view adapterExecutable(AgentProvider provider) {
    return provider == AgentProvider::codex ? "codex-acp" : "claude-agent-acp";
}

std::string_view providerProgram(AgentProvider provider) {
    return provider == AgentProvider::codex ? "codex" : "claude";
}

std::vector<std::string> statusArguments(AgentProvider provider) {
    if (provider == AgentProvider::codex) return {"login", "status"};
    return {"auth", "status"};
}

std::vector<std::string> loginArguments(AgentProvider provider) {
    if (provider == AgentProvider::codex) return {"login"};
    return {"auth", "login"};
}

std::vector<std::string> logoutArguments(AgentProvider provider) {
    if (provider == AgentProvider::codex) return {"logout"};
    return {"auth", "logout"};
}

std::string_view adapterPackage(AgentProvider provider) {
    // This text goes to npm as one argument. The package name before the version also appears in
    // setupURL(), so the two must change together.
    return provider == AgentProvider::codex ? "@agentclientprotocol/codex-acp@2.10.0"
                                            : "@zed-industries/claude-agent-acp@0.23.1";
}

std::optional<std::string_view> providerProgramPackage(AgentProvider provider) {
    // The value is the same whether or not the program is present; the installer checks that
    // before adding the package.
    if (provider == AgentProvider::claude) return "@anthropic-ai/claude-code";
    return std::nullopt;
}

std::string_view setupURL(AgentProvider provider) {
    return provider == AgentProvider::codex
               ? "https://www.npmjs.com/package/@agentclientprotocol/codex-acp"
               : "https://www.npmjs.com/package/@zed-industries/claude-agent-acp";
}

} // namespace morvex
