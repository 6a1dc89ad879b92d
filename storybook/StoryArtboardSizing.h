#pragma once

#include "document/CanvasGeometry.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace morvex {

// The first size of a new story artboard, from what the preview's measuring
// script reports of the rendered story: "width" and "height" of its content,
// the flags "fullscreen", "fluidWidth" and "fluidHeight", and the sizes the
// story asks for itself, "preferredWidth" and "preferredHeight".
struct StoryArtboardSizing {
    static constexpr double kMinimumWidth = 120;
    static constexpr double kMaximumWidth = 1920;
    static constexpr double kMinimumHeight = 100;
    static constexpr double kMaximumHeight = 1600;

    // A size is a finite number above zero and a flag a boolean; anything
    // else counts as absent. None without a usable width and height: the
    // artboard then keeps the size it has.
    static std::optional<CanvasSize> size(const nlohmann::json& metrics);
};

} // namespace morvex
