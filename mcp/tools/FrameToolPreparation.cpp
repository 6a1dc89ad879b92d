/*
 * Carries a tool call to the page of one HTML frame and brings the answer back.
 * prepareFrameRequest() finds the frame and copies the arguments, sendFrameRequest() hands that
 * copy to a FrameAgentRequest, and canvasFrameAgentRequest() supplies one that reaches the tab's
 * canvas. pageAnsweredFrameTool() joins the steps into a handler. The frame must be found before
 * anything is sent, and errors reach the caller through its completion.
 */
#include "mcp/tools/FrameToolPreparation.h"

#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"

namespace morvex {

namespace {

// Shared by a missing request function and a tab without a canvas, so the agent sees the same text
// and code for both.
constexpr std::string_view kNoCanvasMessage =
    "This Morvex window cannot look into HTML frames right now. No changes were applied.";

} // namespace

McpResult<CanvasNode> requiredHTMLFrame(McpDocument& document, const nlohmann::json& arguments) {
    auto text = TRY(requiredString(arguments, "itemId"));
    auto id = Uuid::parse(text);
    auto item = id ? itemOnCurrentPage(document.model(), *id) : std::nullopt;
    if (!item || !htmlContent(*item)) return mcpFail("itemId must identify an HTML frame");
    return std::move(*item);
}

McpResult<PreparedFrameRequest> prepareFrameRequest(McpDocument& document, const nlohmann::json& arguments,
                                                    std::optional<std::string_view> operation) {
    // Braced initializers run left to right, so an unknown frame returns before the arguments are
    // copied.
    PreparedFrameRequest prepared{TRY(requiredHTMLFrame(document, arguments)), arguments};
    if (operation) prepared.request["operation"] = std::string(*operation);
    return prepared;
}

void sendFrameRequest(const FrameAgentRequest& send, McpDocument& document,
                      const PreparedFrameRequest& prepared,
                      std::function<void(McpResult<std::string>)> done) {
    // Calling an empty std::function would throw, so this case is answered first.
    if (!send)
        return done(std::unexpected(
            McpError(Error{std::string(kNoCanvasMessage), std::string(kFeatureUnsupportedErrorCode)})));
    send(document, prepared.item.id, prepared.request, [done = std::move(done)](Result<std::string> answer) {
        if (!answer) return done(std::unexpected(McpError(answer.error())));
        done(std::move(*answer));
    });
}

FrameAgentRequest canvasFrameAgentRequest() {
    return [](McpDocument& document, const Uuid& itemID, const nlohmann::json& request,
              std::function<void(Result<std::string>)> done) {
        // Looked up on every call, so one function serves all documents and follows a canvas that
        // comes or goes.
        auto canvas = document.canvasCore();
        if (!canvas)
            return done(fail(std::string(kNoCanvasMessage), std::string(kFeatureUnsupportedErrorCode)));
        canvas->frameAgentRequest(itemID, request, std::move(done));
    };
}

McpToolHandler pageAnsweredFrameTool(FrameAgentRequest send, std::string operation) {
    return
        [send = std::move(send), operation = std::move(operation)](McpToolCall call, McpToolCompletion done) {
            auto prepared = prepareFrameRequest(*call.document, call.arguments, operation);
            if (!prepared) return done(std::unexpected(std::move(prepared).error()));
            // The call owns the document; it stays alive until the page answers.
            auto document = call.document;
            // `prepared` ends when this handler returns, so a sender that answers later must keep
            // its own copy of what it needs from it.
            sendFrameRequest(send, *document, *prepared,
                             [document, done = std::move(done)](McpResult<std::string> answer) {
                                 done(std::move(answer));
                             });
        };
}

} // namespace morvex
