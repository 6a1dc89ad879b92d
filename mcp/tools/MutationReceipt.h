#pragma once

#include "mcp/McpToolRegistry.h"
#include "mcp/tools/FrameAgentRequest.h"
#include "platform/Uuid.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace morvex {

// What a receipt inspects the changed frame with.
struct MutationReceiptServices {
    // Asks the frame's page for its outline; unset, an asked-for outline is
    // reported as a failed inspection.
    FrameAgentRequest frameAgentRequest;
    // Runs another tool the way the dispatcher does: the screenshot.
    McpToolHandler callTool;
};

// The answer of a tool that has just changed an HTML frame: which item, where
// it stands now, its revision (a fingerprint of its stored state), and, when
// the call's arguments ask for them ("includeOutline", "screenshot" as true
// or 1), the frame's outline and a picture of the whole frame taken after the
// change. The keys of `extras` (what the tool itself reports) come first and
// yield to the receipt's own. The change is never undone here: an inspection
// that fails, or a frame that changed while it was inspected, is reported
// inside the receipt under "verificationErrors", beside the change's success.
// Fails only when the item is gone before the receipt starts.
void sendMutationReceipt(const MutationReceiptServices& services, std::shared_ptr<McpDocument> document,
                         const Uuid& itemID, const nlohmann::json& arguments, nlohmann::json extras,
                         McpToolCompletion done);

} // namespace morvex
