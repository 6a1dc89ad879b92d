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

} // namespace morvex
