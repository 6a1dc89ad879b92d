// JSON-RPC bodies posted to the agent endpoint, through the server's own
// dispatch with the canvas tools registered and no document open; every
// answer is also written out as it would go on the wire.
#include "fuzz/FuzzTarget.h"
#include "mcp/CoreCanvasTools.h"
#include "mcp/McpDocumentHost.h"
#include "mcp/McpHttpRequest.h"
#include "mcp/McpHttpResponse.h"
#include "mcp/McpServer.h"
#include "platform/ManualMainQueue.h"

#include <memory>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Endpoint endpoint;
    morvex::McpHttpRequest request;
    request.method = "POST";
    request.path = "/mcp";
    request.accept = "application/json, text/event-stream";
    request.host = "127.0.0.1:7357";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    endpoint.server.processHttp(request,
                                [](morvex::McpHttpResponse response) { (void)response.serialize(); });
    endpoint.queue.runPending();
    return 0;
}
