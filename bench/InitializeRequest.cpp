/*
 * Builds the JSON-RPC body as a JSON value, leaving serialising and sending to the caller.
 */
#include "bench/InitializeRequest.h"

namespace morvex::bench {

nlohmann::json initializeRequest(int id, const char* protocolVersion) {
    // An empty brace pair would become null, so the capabilities name an object explicitly.
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "initialize"},
            {"params",
             {{"protocolVersion", protocolVersion},
              {"capabilities", nlohmann::json::object()},
              {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}};
}

} // namespace morvex::bench
