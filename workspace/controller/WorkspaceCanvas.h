#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"
#include "workspace/live/WorkspacePresence.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// A collaborator's pointer as the canvas shows it, in canvas coordinates.
struct WorkspaceCursor {
    // One pointer is kept per id.
    std::string id;
    std::string name;
    CanvasPoint point;
    // Picks the colour; without it `id` does.
    std::optional<std::string> colorID;

    friend bool operator==(const WorkspaceCursor&, const WorkspaceCursor&) = default;
};

// An outline around a node a collaborator selected or is editing, in canvas
// coordinates.
struct WorkspaceSelection {
    std::string id;
    std::string name;
    std::string colorID;
    CanvasRect rect;
    // Drawn more strongly: the collaborator is changing this node right now.
    bool isEditing = false;

    friend bool operator==(const WorkspaceSelection&, const WorkspaceSelection&) = default;
};

// What the tab's workspace controller needs of the tab's canvas view. The
// canvas implements it; the controller holds it weakly, since the view may go
// before the controller does. Everything runs on the main thread.
class WorkspaceCanvas {
  public:
    virtual ~WorkspaceCanvas() = default;

    // Hooks the controller installs when it is built, each replacing the one
    // before. The canvas calls them and treats an empty one as nothing to do.

    // The local pointer moved: its position in canvas coordinates while it is
    // inside the canvas, none otherwise.
    std::function<void(std::optional<CanvasPoint>)> onWorkspaceCursor;
    // A gesture on an artboard another person holds was refused; the text is
    // that person's name.
    std::function<void(const std::string&)> onWorkspaceInteractionBlocked;
    // The user panned or zoomed by hand.
    std::function<void()> onWorkspaceManualNavigation;
    // The local selection, an artboard's gesture state or the camera changed.
    std::function<void()> onWorkspacePresenceChange;

    // Reconciles the frame views with the model's items, e.g. once downloaded
    // images are in the local store.
    virtual void reload() = 0;

    // The local move or resize in progress, if any.
    virtual std::optional<WorkspaceInteraction> workspaceInteraction() const = 0;
    // The move or resize in progress, else an "edit" of the first selected
    // artboard whose editor is editing text, else none.
    virtual std::optional<WorkspaceInteraction> workspaceEditingInteraction() const = 0;
    // Cancels the local gesture on that artboard and restores its starting
    // frame; nothing when the canvas does not show it.
    virtual void cancelWorkspaceInteraction(const Uuid& artboardID) = 0;

    // The collaborators' pointers and outlines the canvas shows; plain stored
    // lists, drawn on the next updateWorkspaceCursors().
    virtual const std::vector<WorkspaceCursor>& workspaceCursors() const = 0;
    virtual void setWorkspaceCursors(std::vector<WorkspaceCursor> cursors) = 0;
    virtual const std::vector<WorkspaceSelection>& workspaceSelections() const = 0;
    virtual void setWorkspaceSelections(std::vector<WorkspaceSelection> selections) = 0;
    // Places the stored pointers and outlines with the camera. Without
    // animation it first runs onWorkspacePresenceChange.
    virtual void updateWorkspaceCursors(bool animated) = 0;

    // Nodes other people are moving, resizing or editing, with their names;
    // the canvas refuses local gestures on them.
    virtual void setWorkspaceEditOwners(std::map<Uuid, std::string> owners) = 0;
    // Collaborators' in-progress frames, by node id, in canvas coordinates.
    virtual void applyWorkspacePreviews(const std::map<Uuid, CanvasRect>& previews) = 0;

    // Presence of the local user.
    // The tab's document is the one its window presents.
    virtual bool isDocumentPresented() const = 0;
    // The window is the key window of the active application.
    virtual bool isWindowActive() const = 0;
    // The pointer, read now, lies inside the canvas bounds.
    virtual bool isPointerInside() const = 0;
    virtual std::set<Uuid> selectedNodeIDs() const = 0;
    // The visible part of the canvas, in canvas coordinates.
    virtual CanvasRect visibleCanvasRect() const = 0;

    // Following another person's view.
    // Cancels a running glide toward a followed person and forgets its target.
    virtual void stopWorkspaceFollowing() = 0;
    // Centres `viewport` (fitting it) or else `point`, gliding when `animated`.
    virtual void revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                                     bool animated) = 0;
};

} // namespace morvex
