/*
 * Converts canvas tools to and from text through one table that serves both directions, and maps
 * them onto the smaller tool set of a page editor, where select goes by "move".
 */
#include "store/CanvasTool.h"

#include <array>
#include <utility>

namespace morvex {

namespace {

constexpr std::array<std::pair<CanvasTool, std::string_view>, 5> kNames{{
    {CanvasTool::select, "select"},
    {CanvasTool::text, "text"},
    {CanvasTool::frame, "frame"},
    {CanvasTool::shape, "shape"},
    {CanvasTool::comment, "comment"},
}};

} // namespace

std::string_view toString(CanvasTool tool) {
    for (const auto& [value, name] : kNames)
        if (value == tool) return name;
    return "select";
}

std::optional<CanvasTool> canvasToolFromString(std::string_view text) {
    for (const auto& [value, name] : kNames)
        if (name == text) return value;
    return std::nullopt;
}

std::string_view pageEditorToolName(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::text:
    case CanvasTool::frame:
    case CanvasTool::shape:
        return toString(tool);
    // The mapping loses information here: comment becomes "move", and "move" reads back as select.
    case CanvasTool::select:
    case CanvasTool::comment:
        break;
    }
    return "move";
}

std::optional<CanvasTool> canvasToolFromPageEditorTool(std::string_view name) {
    if (name == "move") return CanvasTool::select;
    if (name == "text" || name == "frame" || name == "shape") return canvasToolFromString(name);
    // "select" and "comment" end here too, although canvasToolFromString knows both.
    return std::nullopt;
}

} // namespace morvex
