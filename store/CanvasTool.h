#pragma once

#include <optional>
#include <string_view>

namespace morvex {

// The canvas tools of the tool palette.
enum class CanvasTool { select, text, frame, shape, comment };

std::string_view toString(CanvasTool tool);
// None for any text that names no tool.
std::optional<CanvasTool> canvasToolFromString(std::string_view text);
// The tool a frame's page editor uses for a canvas tool: "move", "text",
// "frame" or "shape"; the comment tool has no editor tool of its own.
std::string_view pageEditorToolName(CanvasTool tool);
// The canvas tool of a page editor's tool name; none for any other name.
std::optional<CanvasTool> canvasToolFromPageEditorTool(std::string_view name);

} // namespace morvex
