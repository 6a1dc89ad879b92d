#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace morvex::bench {

// One answer of the running application's MCP endpoint on 127.0.0.1:7357.
struct EndpointAnswer {
    nlohmann::json result;
    // From connecting to the last byte of the answer.
    double milliseconds = 0;
};

// One JSON-RPC request on a connection of its own, as an agent sends it;
// throws when the endpoint does not answer with a result.
EndpointAnswer callEndpoint(const std::string& method, const nlohmann::json& params);

// A tool call on the tab in front; throws when the tool fails.
EndpointAnswer callEndpointTool(const std::string& name, const nlohmann::json& arguments);

// The JSON a tool answered with as its text; throws when it is not JSON.
nlohmann::json toolJson(const EndpointAnswer& answer);

} // namespace morvex::bench
