#pragma once

#include "workspace/controller/WorkspaceCanvas.h"

#include <functional>

namespace morvex {

class CanvasView;

// The tab's canvas as its workspace controller sees it: the camera, the
// selection, the local gesture, other people's held items and whether the
// tab is in front of an active window. Collaborators' pointers and outlines
// go to the canvas, which draws them, and following moves its camera.
class TabWorkspaceCanvas : public WorkspaceCanvas {
  public:
    // `isPresented` and `isWindowActive` ask the tab; the view outlives this object.
    TabWorkspaceCanvas(CanvasView& view, std::function<bool()> isPresented,
                       std::function<bool()> isWindowActive);
    ~TabWorkspaceCanvas() override;
    TabWorkspaceCanvas(const TabWorkspaceCanvas&) = delete;
    TabWorkspaceCanvas& operator=(const TabWorkspaceCanvas&) = delete;

    void reload() override;
    std::optional<WorkspaceInteraction> workspaceInteraction() const override;
    std::optional<WorkspaceInteraction> workspaceEditingInteraction() const override;
    void cancelWorkspaceInteraction(const Uuid& artboardID) override;
    const std::vector<WorkspaceCursor>& workspaceCursors() const override { return m_cursors; }
    void setWorkspaceCursors(std::vector<WorkspaceCursor> cursors) override;
    const std::vector<WorkspaceSelection>& workspaceSelections() const override { return m_selections; }
    void setWorkspaceSelections(std::vector<WorkspaceSelection> selections) override;
    void updateWorkspaceCursors(bool animated) override;
    void setWorkspaceEditOwners(std::map<Uuid, std::string> owners) override;
    void applyWorkspacePreviews(const std::map<Uuid, CanvasRect>& previews) override;
    bool isDocumentPresented() const override { return m_isPresented(); }
    bool isWindowActive() const override { return m_isWindowActive(); }
    bool isPointerInside() const override;
    std::set<Uuid> selectedNodeIDs() const override;
    CanvasRect visibleCanvasRect() const override;
    void stopWorkspaceFollowing() override;
    void revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                             bool animated) override;

  private:
    CanvasView& m_view;
    std::function<bool()> m_isPresented;
    std::function<bool()> m_isWindowActive;
    std::vector<WorkspaceCursor> m_cursors;
    std::vector<WorkspaceSelection> m_selections;
};

} // namespace morvex
