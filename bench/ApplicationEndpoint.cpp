/*
 * Sends one JSON-RPC request to the local port and throws std::runtime_error when the answer holds
 * no result. A tool call goes through callEndpoint as the method tools/call, and toolJson then
 * parses the text of the first content item.
 */
#include "bench/ApplicationEndpoint.h"

#include "platform/JsonWriter.h"
#include "tests/mcp/LoopbackClient.h"

#include <chrono>
#include <stdexcept>

namespace morvex::bench {

namespace {

constexpr std::uint16_t kPort = 7357;
constexpr auto kAnswerLimit = std::chrono::seconds(300);

} // namespace

EndpointAnswer callEndpoint(const std::string& method, const nlohmann::json& params) {
    using Clock = std::chrono::steady_clock;
    nlohmann::json request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
    auto started = Clock::now();
    auto bytes = test::exchangeBytes(
        kPort, {.pieces = {test::mcpPostRequest(kPort, request.dump())}, .limit = kAnswerLimit});
    EndpointAnswer answer;
    // Stopped before the answer is parsed, so parsing does not count as latency.
    answer.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    auto response = test::parseResponse(bytes);
    if (!response || response->status != 200) throw std::runtime_error("no answer: " + bytes);
    auto body = parseJson(response->body);
    // A JSON-RPC error can arrive with status 200, carrying no result member.
    if (!body || !body->contains("result")) throw std::runtime_error("no result: " + response->body);
    answer.result = (*body)["result"];
    return answer;
}

EndpointAnswer callEndpointTool(const std::string& name, const nlohmann::json& arguments) {
    auto answer = callEndpoint("tools/call", {{"name", name}, {"arguments", arguments}});
    // MCP reports a tool's own failure inside a normal result, which callEndpoint lets through.
    if (answer.result.value("isError", false))
        throw std::runtime_error(name + " failed: " + answer.result.dump());
    return answer;
}

nlohmann::json toolJson(const EndpointAnswer& answer) {
    auto parsed = parseJson(answer.result["content"][0].value("text", std::string()));
    if (!parsed) throw std::runtime_error("the tool did not answer JSON");
    return *parsed;
}

} // namespace morvex::bench
