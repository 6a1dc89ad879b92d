#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace morvex {

// Where the guide tells agents to find the endpoint.
inline constexpr std::string_view kMcpEndpointURL = "http://127.0.0.1:7357/mcp";

// What a plain GET on the endpoint answers: how an agent without an MCP
// client of its own connects, with a complete command-line client in
// Python 3 and a one-shot command that fetches this guide and runs it. The
// same for every document and session.
nlohmann::ordered_json connectionGuide();

} // namespace morvex
