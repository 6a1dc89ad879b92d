#pragma once

#include "canvas/DesignEditorBridge.h"
#include "preview/PreviewBrowser.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// The page editor of one live artboard view's web view, as far as the view
// drives it: what may be edited, whether it is active and at what zoom,
// and the commands waiting for the page.
//
// FIXME: the editor's page runtime (its script, messages, snapshots and
// commits) arrives with the design editor. Until then no runtime is ever
// installed, so the bridge never reports itself enabled: presses in a page
// stay with the frame, and commands wait in `pendingCommands`.
class PreviewDesignEditorBridge final : public DesignEditorBridge {
  public:
    static constexpr const char* kMessageHandlerName = "morvexDesignEditor";

    PreviewDesignEditorBridge() = default;
    PreviewDesignEditorBridge(const PreviewDesignEditorBridge&) = delete;
    PreviewDesignEditorBridge& operator=(const PreviewDesignEditorBridge&) = delete;

    // The item is a loose layer rather than a frame.
    bool isLooseCanvasItem = false;
    // The page is a component (story or design page) rather than markup.
    bool composition = false;
    bool inspectionOnly = false;
    // The item's visual overrides, as JSON text.
    std::optional<std::string> edits;
    // The item's content can be edited in its page.
    bool editable = false;
    bool active = false;
    double zoom = 1;
    bool hasSnapshot = false;
    bool selection = false;
    // The markup the editor last committed; a page showing it needs no reload.
    std::optional<std::string> lastCommittedHTML;
    std::vector<std::pair<std::string, StringMap>> pendingCommands;
    // Set from a new document's start until it has finished loading.
    bool documentLoading = false;
    // The page edits text in place.
    bool editingText = false;
    // The page runs interactively.
    bool previewing = false;

    // Points the bridge at a web view (none: the view gave it back).
    void attach(const std::shared_ptr<PreviewBrowser>& browser);
    const std::weak_ptr<PreviewBrowser>& webView() const { return m_webView; }
    // A new document is about to load in the web view; the page's state is reset.
    void documentWillLoad();
    void setPreviewing(bool on) { previewing = on; }
    // Removes the editor from the page.
    void destroyInPage();

    // DesignEditorBridge
    bool enabled() const override;
    void install(bool force) override;
    const std::string& selectedTool() const override { return m_tool; }
    void setTool(std::string_view tool) override { m_tool = std::string(tool); }
    void setActive(bool isActive, double atZoom) override;
    void command(std::string_view action, const StringMap& values) override;
    void restoreHistory(const DesignHistoryState&) override {}
    bool hasSelection() const override { return selection; }

  private:
    std::weak_ptr<PreviewBrowser> m_webView;
    std::string m_tool = "move";
};

} // namespace morvex
