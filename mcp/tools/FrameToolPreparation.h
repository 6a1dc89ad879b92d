#pragma once

#include "document/CanvasRecords.h"
#include "mcp/McpError.h"
#include "mcp/McpToolRegistry.h"
#include "mcp/tools/FrameAgentRequest.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// What the tools that look into or edit an HTML frame's page share:
// canvas_get_outline, canvas_find_nodes, canvas_get_node, canvas_edit_node
// and canvas_edit_nodes. Each finds the frame by "itemId", sends the page a
// request made of the tool's whole argument object (the page ignores what it
// does not read) with its "operation" set, and answers what the page answers.
//
// An edit tool that rewrites its arguments first (images imported into the
// asset store, each of "updates" likewise) does so before prepareFrameRequest
// and hands the rewritten object in; the preparation copies it as it comes.
// To refuse an unknown frame before any such rewrite, call
// requiredHTMLFrame on the original arguments first.

// The frame a tool call names, with the request for its page.
struct PreparedFrameRequest {
    CanvasNode item;
    nlohmann::json request;
};

// The item of the current page named by "itemId", which must be an HTML
// frame. "Missing itemId" when absent or empty; "itemId must identify an HTML
// frame" when it is no UUID, names no item of the current page (items of
// other pages included) or names a story, web page or design page.
McpResult<CanvasNode> requiredHTMLFrame(McpDocument& document, const nlohmann::json& arguments);

// requiredHTMLFrame, then the request: a copy of `arguments` with
// "operation" set to `operation`, replacing the agent's; with none the
// agent's own "operation" stays (canvas_edit_node).
McpResult<PreparedFrameRequest> prepareFrameRequest(McpDocument& document, const nlohmann::json& arguments,
                                                    std::optional<std::string_view> operation);

// Sends the prepared request into the frame's page and completes with the
// page's JSON text, unchanged. The page's refusals, a frame that changed
// while an off-screen copy worked, and an editor that never became ready
// pass through as the tool's error. Without `send` (the application takes
// no frame requests) the call fails with a sentence saying so.
void sendFrameRequest(const FrameAgentRequest& send, McpDocument& document,
                      const PreparedFrameRequest& prepared, std::function<void(McpResult<std::string>)> done);

// The application's road into frames: the request goes to the tab's canvas
// (CanvasViewCore::frameAgentRequest), which picks the live page or a
// private copy and commits edits. A tab without a canvas refuses it.
FrameAgentRequest canvasFrameAgentRequest();

// A whole frame tool whose answer is the page's text: prepare with
// `operation`, send, answer. The three reading tools are exactly this.
McpToolHandler pageAnsweredFrameTool(FrameAgentRequest send, std::string operation);

} // namespace morvex
