/*
 * Works out an artboard's size from a story's measurements without keeping state. The two readers
 * turn unusable members into "absent", artboardLength() chooses a length for one axis, and size()
 * applies it to both axes before rounding and limiting the result.
 */
#include "storybook/StoryArtboardSizing.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace morvex {
namespace {

std::optional<double> measuredLength(const nlohmann::json& metrics, std::string_view key) {
    auto member = metrics.find(key);
    // Integers and floating-point numbers both pass; a number written as a string does not.
    if (member == metrics.end() || !member->is_number()) return std::nullopt;
    double value = member->get<double>();
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

bool measuredFlag(const nlohmann::json& metrics, std::string_view key) {
    auto member = metrics.find(key);
    return member != metrics.end() && member->is_boolean() && member->get<bool>();
}

// A padded story gets a margin around its content; a full-screen or fluid
// one fills at least a typical screen or artboard along that axis.
double artboardLength(double content, std::optional<double> preferred, bool fullscreen, double screen,
                      bool fluid, double fluidMinimum) {
    // The order decides when several apply: a preferred length wins over both flags, and
    // `fullscreen` wins over `fluid`.
    if (preferred) return *preferred;
    if (fullscreen) return std::max(content, screen);
    if (fluid) return std::max(content, fluidMinimum);
    return content + 32;
}

} // namespace

std::optional<CanvasSize> StoryArtboardSizing::size(const nlohmann::json& metrics) {
    if (!metrics.is_object()) return std::nullopt;
    auto width = measuredLength(metrics, "width");
    auto height = measuredLength(metrics, "height");
    // Preferred lengths do not stand in for a missing measurement; both content lengths are needed
    // even when both preferred ones are given.
    if (!width || !height) return std::nullopt;
    bool fullscreen = measuredFlag(metrics, "fullscreen");
    // Each axis is chosen separately: content of 300.4 by 90 with only "fluidWidth" set gives 800
    // by 122, and without the flag 332.4 by 122.
    double artboardWidth = artboardLength(*width, measuredLength(metrics, "preferredWidth"), fullscreen, 1024,
                                          measuredFlag(metrics, "fluidWidth"), 800);
    double artboardHeight = artboardLength(*height, measuredLength(metrics, "preferredHeight"), fullscreen,
                                           768, measuredFlag(metrics, "fluidHeight"), 600);
    // Rounding up keeps a fraction of content from being cut off, so 332.4 becomes 333. The limits
    // come last and bind preferred lengths too: a "preferredWidth" of 4000 ends at 1920.
    return CanvasSize{std::clamp(std::ceil(artboardWidth), kMinimumWidth, kMaximumWidth),
                      std::clamp(std::ceil(artboardHeight), kMinimumHeight, kMaximumHeight)};
}

} // namespace morvex
