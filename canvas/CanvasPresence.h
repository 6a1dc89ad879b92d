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

// A collaborator's pointer on the canvas.
struct RemoteCursor {
    // One pointer is kept per id.
    std::string id;
    std::string name;
    // In canvas coordinates, or in view coordinates once placed for the camera.
    CanvasPoint point;
    // Picks the colour; without it `id` does.
    std::optional<std::string> colorID;

    friend bool operator==(const RemoteCursor&, const RemoteCursor&) = default;
};

// An outline around an item a collaborator selected or is changing.
struct RemoteOutline {
    std::string id;
    std::string name;
    std::string colorID;
    // In canvas coordinates, or in view coordinates once placed for the camera.
    CanvasRect rect;
    // Drawn more strongly: the collaborator is changing this item right now.
    bool isEditing = false;

    friend bool operator==(const RemoteOutline&, const RemoteOutline&) = default;
};

// Callbacks of the workspace document controller, each holding it weakly;
// an empty one is skipped.
struct CanvasPresenceHooks {
    // The pointer's canvas point, or none when it left the canvas.
    std::function<void(const std::optional<CanvasPoint>&)> onWorkspaceCursor;
    // The selection, this user's interaction or the camera changed.
    std::function<void()> onWorkspacePresenceChange;
    // The user moved the camera by hand.
    std::function<void()> onWorkspaceManualNavigation;
    // A collaborator, by name, holds the item the user tried to change.
    std::function<void(const std::string&)> onWorkspaceInteractionBlocked;
};

} // namespace morvex
