/*
 * Builds JSON-RPC messages from braced lists, which nlohmann::json turns into an object when every
 * element is a pair that starts with a string.
 */
#include "bench/McpRequests.h"

namespace morvex::bench {

nlohmann::json initializeRequest(int id, const char* protocolVersion) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "initialize"},
            {"params",
             {{"protocolVersion", protocolVersion},
              {"capabilities", nlohmann::json::object()},
              {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}};
}

// A default-constructed `arguments` would go out as null, so pass json::object() for none.
nlohmann::json toolCallRequest(int id, const char* name, const nlohmann::json& arguments) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", name}, {"arguments", arguments}}}};
}

} // namespace morvex::bench
