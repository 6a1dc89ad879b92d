// JSON-RPC bodies posted to the agent endpoint, through the server's own
// dispatch with the canvas tools registered and no document open; every
// answer is also written out as it would go on the wire. Every argument of a
// tool call is also read as the tools read paths: a path is taken exactly
// when it holds no control character.
#include "fuzz/FuzzTarget.h"
#include "mcp/CoreCanvasTools.h"
#include "mcp/McpArguments.h"
#include "mcp/McpDocumentHost.h"
#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "mcp/McpServer.h"
#include "platform/ManualMainQueue.h"
#include "platform/OutsidePaths.h"

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

class NoDocuments final : public morvex::McpDocumentHost {
  public:
    std::vector<std::shared_ptr<morvex::McpDocument>> openDocuments() override { return {}; }
    std::shared_ptr<morvex::McpDocument> activeDocument() override { return nullptr; }
};

struct Endpoint {
    morvex::ManualMainQueue queue;
    NoDocuments host;
    morvex::McpServer server{queue, host};
    Endpoint() { morvex::registerCoreCanvasTools(server); }
};

void readPathArguments(const std::string& body) {
    auto message = nlohmann::json::parse(body, nullptr, false);
    if (!message.is_object() || !message.contains("params") || !message["params"].is_object()) return;
    const auto& arguments = message["params"].value("arguments", nlohmann::json::object());
    if (!arguments.is_object()) return;
    for (const auto& [key, value] : arguments.items()) {
        auto path = morvex::pathArgument(arguments, key);
        bool refused = value.is_string() && morvex::holdsControlCharacter(value.get<std::string>());
        if (path.has_value() == refused) std::abort();
        auto required = morvex::requiredPathArgument(arguments, key);
        if (required && (refused || required->empty())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Endpoint endpoint;
    morvex::McpHttpRequest request;
    request.method = "POST";
    request.path = "/mcp";
    request.accept = "application/json, text/event-stream";
    request.host = "127.0.0.1:7357";
    request.contentType = "application/json";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    endpoint.server.processHttp(request,
                                [](morvex::McpHttpResponse response) { (void)response.serialize(); });
    endpoint.queue.runPending();
    readPathArguments(request.body);
    return 0;
}
