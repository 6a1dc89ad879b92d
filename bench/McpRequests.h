#pragma once

#include <nlohmann/json.hpp>

namespace morvex::bench {

// The initialize request a benchmark's client opens an MCP session with.
nlohmann::json initializeRequest(int id, const char* protocolVersion);

// A tools/call request of the tool `name` with `arguments`.
nlohmann::json toolCallRequest(int id, const char* name, const nlohmann::json& arguments);

} // namespace morvex::bench
