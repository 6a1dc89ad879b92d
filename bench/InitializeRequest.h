#pragma once

#include <nlohmann/json.hpp>

namespace morvex::bench {

// The initialize request a benchmark's client opens an MCP session with.
nlohmann::json initializeRequest(int id, const char* protocolVersion);

} // namespace morvex::bench
