#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace morvex {

// The answer to "initialize": the protocol revision the endpoint speaks,
// tools as its one capability, who it is and how agents should start.
nlohmann::ordered_json initializeResult(std::string_view version);
// How an agent should work with the endpoint, sent with "initialize".
std::string_view serverInstructions();

inline constexpr std::string_view kMcpProtocolVersion = "2025-06-18";
inline constexpr std::string_view kMcpServerName = "morvex-desktop";

} // namespace morvex
