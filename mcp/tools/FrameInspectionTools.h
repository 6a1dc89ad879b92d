#pragma once

#include "mcp/McpToolRegistry.h"
#include "mcp/tools/FrameAgentRequest.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// canvas_get_outline, canvas_find_nodes and canvas_get_node, which the
// frame's page answers through `frameAgentRequest`, and
// canvas_resolve_reference, which reads only the document.
void registerFrameInspectionTools(McpToolRegistry& tools, FrameAgentRequest frameAgentRequest);

// The ids of the first artboard reference ("morvex://document/<document
// id>/artboard/<item id>", ids of hexadecimal digits and hyphens) anywhere
// in `text`, as written; none when there is none.
struct ArtboardReferenceIDs {
    std::string documentID;
    std::string itemID;
};
std::optional<ArtboardReferenceIDs> findArtboardReference(std::string_view text);

// canvas_resolve_reference's answer, pretty-printed with sorted keys and "/"
// written "\/".
McpResult<std::string> resolveArtboardReference(McpDocument& document, const nlohmann::json& arguments);

} // namespace morvex
