/*
 * Registers a tool that publishes a canvas to the web through a chain of callbacks. A call must
 * carry its authorization and belong to a workspace; if it names an expected token, the current
 * share is fetched and compared before anything is published. A shared run then carries the call
 * and its completion from step to step, and each branch ends by answering that completion.
 */
#include "mcp/tools/WebPublishTool.h"

#include "canvas/PausedHTMLForPublishing.h"
#include "document/CanvasModel.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceWebCanvas.h"

namespace morvex {

namespace {

constexpr std::string_view kNeedsAuthorization =
    "Publishing requires publish:true and explicit user authorization to share this canvas.";
constexpr std::string_view kNotInWorkspace = "Save this canvas to a workspace before publishing.";
constexpr std::string_view kUnexpectedLink = "The publication does not match the expected share link.";

// Only the JSON value true: publishing shows the canvas to people outside
// this computer, so no loosely read stand-in counts.
bool publishIsAuthorized(const nlohmann::json& arguments) {
    auto value = arguments.find("publish");
    // The type is tested first because get<bool> throws on a value that is not a boolean.
    return value != arguments.end() && value->is_boolean() && value->get<bool>();
}

std::optional<std::string> expectedShareToken(const nlohmann::json& arguments) {
    auto value = arguments.find("expectedShareToken");
    if (value == arguments.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Shared by the callbacks, which may run after the tool's handler has returned. Holding the call
// also keeps its document alive until the answer is given.
struct WebPublishRun {
    WorkspaceHub& hub;
    std::shared_ptr<WorkspaceWebCapture> capture;
    McpToolCall call;
    McpToolCompletion done;
};

// Reads the canvas now, after any wait for the link check: edits made while
// the frames upload belong to the next publication.
void publishCanvas(std::shared_ptr<WebPublishRun> run) {
    auto& document = *run->call.document;
    const auto& reference = document.model().workspaceReference();
    // Checked again because the canvas may have left its workspace while the link check was under
    // way.
    if (!reference) return run->done(mcpFail(std::string(kNotInWorkspace)));
    std::map<Uuid, std::string> pausedHTML;
    // Without a canvas core the map stays empty and publishing still goes ahead.
    if (auto core = document.canvasCore()) pausedHTML = pausedHTMLForPublishing(*core);
    auto publication = webPublicationOf(document.model(), *reference, std::move(pausedHTML), std::nullopt);
    // Counted before the publication is moved into the request below.
    auto frameCount = publication.nodes.size();
    // A copy, because the model's reference may change before the share arrives.
    auto origin = reference->origin;
    run->hub.publishWebShare(std::move(publication), run->capture, {}, {},
                             [run, frameCount, origin = std::move(origin)](Result<WorkspaceWebShare> share) {
                                 if (!share) return run->done(std::unexpected(McpError(share.error())));
                                 // If no link can be formed the url is empty, but the answer still
                                 // reports success, since the share exists by then.
                                 auto link = webShareLink(*share, origin, run->hub.webLinkSettings());
                                 run->done(jsonAnswer({{"url", link.value_or("")},
                                                       {"publishedAt", share->publishedAt},
                                                       {"frameCount", frameCount},
                                                       {"representation", "paused-html"}}));
                             });
}

} // namespace

void registerWebPublishTool(McpToolRegistry& tools, WorkspaceHub& hub,
                            std::shared_ptr<WorkspaceWebCapture> capture) {
    tools.add("canvas_publish_web", [&hub, capture](McpToolCall call, McpToolCompletion done) {
        if (!publishIsAuthorized(call.arguments)) return done(mcpFail(std::string(kNeedsAuthorization)));
        const auto& reference = call.document->model().workspaceReference();
        if (!reference) return done(mcpFail(std::string(kNotInWorkspace)));
        auto expected = expectedShareToken(call.arguments);
        auto run = std::make_shared<WebPublishRun>(hub, capture, std::move(call), std::move(done));
        if (!expected) return publishCanvas(std::move(run));
        // The reference stays valid though the call was moved: it belongs to the document's model,
        // which run now holds.
        hub.webShare(*reference, [run, expected = std::move(*expected)](
                                     Result<std::optional<WorkspaceWebShare>> current) {
            if (!current) return run->done(std::unexpected(McpError(current.error())));
            // A canvas without a share is refused too, so a call that names a token never creates
            // a first link.
            if (!*current || (*current)->token != expected)
                return run->done(mcpFail(std::string(kUnexpectedLink)));
            publishCanvas(run);
        });
    });
}

} // namespace morvex
