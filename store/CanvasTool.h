#pragma once

#include <optional>
#include <string_view>

namespace morvex {

// The canvas tools of the tool palette.
enum class CanvasTool { select, text, frame, shape, comment };

std::string_view toString(CanvasTool tool);
// None for any text that names no tool.
std::optional<CanvasTool> canvasToolFromString(std::string_view text);

} // namespace morvex
