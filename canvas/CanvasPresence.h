#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace morvex {

// This user's move, resize or edit of an item in progress, as collaborators see it.
struct CanvasInteraction {
    enum class Kind { move, resize, edit };

    Uuid id;
    Kind kind = Kind::move;
    // In canvas coordinates.
    std::optional<CanvasRect> frame;

    friend bool operator==(const CanvasInteraction&, const CanvasInteraction&) = default;
};

// Callbacks of the workspace document controller, each holding it weakly;
// an empty one is skipped.
struct CanvasPresenceHooks {
    // The pointer's canvas point, or none when it left the canvas.
    std::function<void(const std::optional<CanvasPoint>&)> onWorkspaceCursor;
    // The selection or this user's interaction changed.
    std::function<void()> onWorkspacePresenceChange;
    // The user moved the camera by hand.
    std::function<void()> onWorkspaceManualNavigation;
    // A collaborator, by name, holds the item the user tried to change.
    std::function<void(const std::string&)> onWorkspaceInteractionBlocked;
};

} // namespace morvex
