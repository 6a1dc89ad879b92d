#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The agent products Morvex can run, in the order menus list them.
enum class AgentProvider { codex, claude };

inline constexpr AgentProvider kAllAgentProviders[] = {AgentProvider::codex, AgentProvider::claude};

// The raw value, which is also the name people read: "Codex", "Claude Code".
std::string_view displayName(AgentProvider provider);
// The raw value back; any other text is none.
std::optional<AgentProvider> agentProviderNamed(std::string_view rawValue);

// The provider's ACP adapter executable, found on the search list.
std::string_view adapterExecutable(AgentProvider provider);
// The provider's own command-line program.
std::string_view providerProgram(AgentProvider provider);
std::vector<std::string> statusArguments(AgentProvider provider);
std::vector<std::string> loginArguments(AgentProvider provider);
std::vector<std::string> logoutArguments(AgentProvider provider);
// The npm package of the adapter, version pinned.
std::string_view adapterPackage(AgentProvider provider);
// A package installed beside the adapter when the provider program is missing.
std::optional<std::string_view> providerProgramPackage(AgentProvider provider);
// The public project page of the adapter package.
std::string_view setupURL(AgentProvider provider);

} // namespace morvex
