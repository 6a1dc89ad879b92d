#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasEditSnapshot.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/Uuid.h"
#include "store/CanvasTool.h"
#include "store/PreviewHealth.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The error code of a story capture whose document or view went away.
inline constexpr std::string_view kStoryCaptureCancelled = "cancelled";

class InspectorRowWarmer;

class StoryControlsReader;

// Whether the application has focus, as the canvas view follows it. Live
// previews stay for a grace period after focus is lost.
enum class ApplicationActivity { active, backgroundGrace, suspended };

// The parts of the canvas view covered by the side panels, in points.
struct ViewportInsets {
    double left = 0;
    double right = 0;

    friend bool operator==(const ViewportInsets&, const ViewportInsets&) = default;
};

// Callbacks through which the canvas view reaches the store. The store fills
// them when it is built; the view calls them on the main thread and treats an
// empty one as nothing to do (false for a query).
struct CanvasViewHooks {
    // The comments panel asks the agent to resolve the open comments; true
    // when a prompt was staged in the agent's composer.
    std::function<bool()> onDraftCommentResolution;
    // The primary selected item changed, or only the selection around it.
    std::function<void(const std::optional<Uuid>&)> onSelectionChange;
    // The page editor of an item reported its state.
    std::function<void(const Uuid&, const DesignEditorSnapshot&)> onDesignEditorSnapshot;
    // The page editor of an item made one undoable change of its page.
    std::function<void(const Uuid&, const DesignHistoryTransaction&)> onDesignHistoryTransaction;
    // A page editor asks for "undo" or "redo".
    std::function<void(const std::string&)> onDesignHistoryRequest;
    // The page editor of an item reported an error for the person.
    std::function<void(const Uuid&, const std::string&)> onDesignEditorError;
    // The layer under the pointer in the page of the item under the pointer.
    std::function<void(const std::optional<Uuid>& itemID, const std::optional<std::string>& layerID)>
        onLayerHover;
    // A layer transfer between frames or onto the canvas ended, done or not.
    std::function<void()> onLayerTransferComplete;
    std::function<void(bool)> onCommentModeChange;
    std::function<void(CanvasTool)> onToolChange;
    // The view changed the document itself; the snapshot was taken before.
    std::function<void(const CanvasEditSnapshot&, const std::string&)> onDocumentEdit;
    // Whether the running Storybook renders this document's design pages.
    std::function<bool(const LiveDesignPageContent&)> designPageIsReady;
    // The title-bar buttons of an item's frame.
    std::function<void(const Uuid&)> onDuplicateRequested;
    // Whether the item can be duplicated; unset: every item can.
    std::function<bool(const Uuid&)> canDuplicate;
    std::function<void(const Uuid&)> onCopyToHTMLRequested;
    std::function<void(const Uuid&)> onExploreRequested;
    std::function<void(const Uuid&)> onOpenStoryRequested;
    // A story of the library was dropped at a point of the canvas, in canvas coordinates.
    std::function<void(const std::string& storyID, CanvasPoint point)> onStoryDropped;
    // Files that name images were dropped at a point of the canvas, in canvas coordinates.
    std::function<void(const std::vector<std::filesystem::path>& files, CanvasPoint point)>
        onImageFilesDropped;
    // Pastes a copy of the item in place, with no undo step of its own, and
    // answers the copy's id; none for an unknown item.
    std::function<std::optional<Uuid>(const Uuid&)> onOptionDuplicate;
    // An editing command by name, from the keyboard or a page editor; answers
    // whether it was known and run.
    std::function<bool(const std::string&)> onCanvasCommand;
    // What is recorded about collaborators' branches; empty when unset.
    std::function<std::string()> previewBranchContext;
    // The notice to show over an item's preview; none when unset.
    std::function<std::optional<PreviewNotice>(const CanvasNode&)> previewNoticeForItem;
    // The notice `previewNoticeForItem` gives every story and design page
    // now whatever it is (the connection down, the project updating); none
    // when each one's depends on the item, or when unset.
    std::function<std::optional<PreviewNotice>()> sharedPreviewNotice;
    // The Storybook connection is up; an unset hook counts as ready.
    std::function<bool()> livePreviewIsReady;
    // A story preview names the args whose values the person should review;
    // an empty list withdraws them.
    std::function<void(const Uuid&, const std::vector<std::string>&)> onPropertyReview;
    // An item's preview failed (the failure) or works again (none).
    std::function<void(const Uuid&, const std::optional<ArtboardPreviewFailure>&)> onPreviewStateChanged;
    // The help and retry buttons of a failed preview's notice.
    std::function<void(const Uuid&)> onPreviewHelpRequested;
    std::function<void(const Uuid&)> onPreviewRecoveryRequested;
    // The controls read from an item's page changed; the inspector follows
    // when it shows that item.
    std::function<void(const Uuid&)> onStoryControlMetadataChanged;
};

// What the store needs of its tab's canvas view. The view implements it; the
// store never sees a widget.
class CanvasViewClient {
  public:
    virtual ~CanvasViewClient() = default;

    CanvasViewHooks hooks;

    // The whole selection.
    virtual std::set<Uuid> selectedNodeIDs() const = 0;
    virtual ViewportInsets viewportInsets() const = 0;
    virtual void setViewportInsets(ViewportInsets insets) = 0;
    // Fits the floating comments panel to the current bounds and insets.
    virtual void updateCommentsPanelFrame() = 0;
    virtual ApplicationActivity applicationActivity() const = 0;
    // The view is in a visible window, and its tab is the one the window shows.
    virtual bool isShownInVisibleWindow() const = 0;

    // Makes the item the whole selection (none clears it) and reports it
    // through `onSelectionChange` before returning.
    virtual void select(const std::optional<Uuid>& id, bool focusCanvas) = 0;
    // Replaces the selection and reports the new primary item.
    virtual void setCanvasSelection(const std::set<Uuid>& ids) = 0;
    // Selects the item alone, with focus, and resets its page editor's
    // selection to match (none for a frame, its own element for a loose one).
    virtual void selectFrame(const Uuid& id) { select(id, true); }
    // Mirrors the layers panel's hovered row on the canvas: the item's view
    // (no layer) or the layer in the selected item's page; none clears both.
    virtual void hoverLayerFromSidebar(const std::optional<Uuid>&, const std::optional<std::string>&) {}
    // Starts moving a layer of the source item's page into the target item;
    // false when refused. Failures later reach `onDesignEditorError`.
    virtual bool moveLayerFromSidebar(const std::string&, const Uuid& /*source*/, const Uuid& /*target*/) {
        return false;
    }
    // The canvas tool follows the tool a page editor names.
    virtual void acceptEditorTool(std::string_view tool) = 0;
    // Makes a tool active and reports it through `onToolChange`; a view
    // without tools of its own only reports it.
    virtual void setTool(CanvasTool tool) {
        if (hooks.onToolChange) hooks.onToolChange(tool);
    }
    // Moves the camera so the items show between the two insets.
    virtual void revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset) = 0;
    // The canvas point at the middle of the view's bounds; none while the
    // view has no size.
    virtual std::optional<CanvasPoint> visibleCenter() const { return std::nullopt; }

    // Redraws every item from the model.
    virtual void reload() = 0;
    // What `previewNoticeForItem` or `livePreviewIsReady` answer changed, and
    // nothing else: only the previews that show a notice are brought up to
    // date, and the stills whose captures a notice holds back are looked at again.
    virtual void refreshPreviewNotices() = 0;
    virtual void scheduleThumbnailReconcile() = 0;
    // Reloads in place the live previews of the stories and design pages that
    // show one of the story ids or are one of the items; with both absent,
    // every live preview. An empty set matches nothing.
    virtual void reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& matchingStoryIDs,
                                         const std::optional<std::set<Uuid>>& matchingItemIDs) = 0;
    // Loads the item's failed preview again from scratch; nothing for an item without a live view.
    virtual void retryItemPreview(const Uuid& itemID) = 0;
    // Marks a design page as being written (true) or done (false); its
    // preview loads afresh either way and waits while the mark is set.
    virtual void setDesignPagePending(bool pending, const Uuid& itemID) = 0;
    // Drops the item's last good picture, so the old one is not shown for new content.
    virtual void clearPreviewSnapshot(const Uuid& itemID) = 0;

    // Renders the item of the page shown live and answers what its page shows
    // as one standalone HTML document, its files and images made frame
    // assets; `done` runs once, on the main thread. Fails with the code
    // kStoryCaptureCancelled when the document or the item's view was
    // replaced meanwhile, and with the page's reason when it never got ready.
    virtual void captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done) = 0;

    // Passes a command to the page editor of the item's frame view, if it has one.
    virtual void sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                         const StringMap& values) = 0;
    // Puts the item's page back into `state`, if it has a page editor.
    virtual void restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) = 0;

    // Where the inspector reads story controls from: the items' live pages
    // and the last reading of each. None when this view cannot read them.
    virtual StoryControlsReader* storyControlsReader() { return nullptr; }
    // The inspector's story-control rows, which the view warms ahead of a
    // selection and lets go under memory pressure; none unsets them.
    virtual void setInspectorRowWarmer(InspectorRowWarmer*) {}
    // Centres a comment's pin in the view and selects its item; answers
    // whether the comment is on the page shown.
    virtual bool focusComment(const Uuid&) { return false; }
    // Locates a comment and opens its item's composer on it.
    virtual void editCommentInline(const Uuid&) {}
};

} // namespace morvex
