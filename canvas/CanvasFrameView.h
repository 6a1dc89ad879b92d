#pragma once

#include "canvas/CanvasImages.h"
#include "canvas/CanvasPresence.h"
#include "canvas/CanvasSubview.h"
#include "canvas/DesignEditorBridge.h"
#include "document/CanvasRecords.h"
#include "preview/FrameMenu.h"
#include "store/PreviewHealth.h"
#include "storybook/StoryControls.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// How a frame view is built.
struct FrameViewSetup {
    CanvasNode item;
    // A candidate only: the view uses it when its settings fit.
    std::shared_ptr<PooledWebView> reusingWebView;
    // Captured component markup shown instead of loading the story.
    std::optional<std::string> staticHTML;
    bool isolateComponentStorage = false;
    // The view exists to produce a thumbnail of a component item.
    bool snapshotWorker = false;
    bool presentationPreview = false;
    // Pixels per point of the view's snapshots.
    double canvasRenderingScale = 4;
    StringMap canvasGlobals;
    // Called with the item id each time the view requests a story load.
    std::function<void(const Uuid&)> onBrowserNavigation;
};

// What the canvas pushes into a frame view; the view reloads its content
// only when the content's key changed.
struct FrameViewUpdate {
    CanvasNode item;
    double scale = 1;
    StringMap canvasGlobals;
    std::optional<std::filesystem::path> designSystemBaseURL;
    std::optional<std::filesystem::path> assetRepositoryRoot;
    bool showLivePreviewPlaceholder = false;
    std::optional<PreviewNotice> previewNotice;
    std::string branchContext;
    std::optional<Uuid> storySizeRequest;
};

// The flags the canvas assigns; a view reacts to each as it is assigned.
enum class FrameViewFlag {
    isSelected,
    commentMode,
    isPlaying,
    staticPreviewRequested,
    capturesThumbnail,
    isSnapshotWorker,
    snapshotPixelLimit,
    isLayerHovered,
};

// The commands of a frame's menu that the store carries out.
enum class FrameCommand { duplicate, copyToHTML, explore, openStory };

// What a frame view reports. Points and rectangles are in the canvas view's
// coordinates (origin bottom-left, y up), the same as the view's frame.
struct FrameViewCallbacks {
    std::function<void(double milliseconds)> onReadyLatency;
    // None when the capture failed.
    std::function<void(std::shared_ptr<const StillImage>)> onThumbnailReady;
    std::function<void(const std::string& html)> onStaticHTMLReady;
    std::function<void(const Uuid&)> onSelect;
    std::function<void(const Uuid&)> onPlayToggle;
    // On release after the view was dragged more than 2 points.
    std::function<void(const Uuid&, CanvasPoint origin)> onMove;
    std::function<void(const Uuid&, const CanvasRect& frame)> onResize;
    // Answers the copy's view, which the drag then moves; none for no copy.
    std::function<class CanvasFrameView*(const Uuid&)> onOptionDragBegin;
    std::function<void(const Uuid& copyID, CanvasPoint origin)> onOptionDragEnd;
    // Asked before a move, resize or edit starts.
    std::function<bool()> canBeginWorkspaceInteraction;
    // Both none when the interaction ends.
    std::function<void(std::optional<CanvasInteraction::Kind>, std::optional<CanvasRect>)>
        onInteractionPreview;
    // Whether someone answers the command for the item now, so its menu entry
    // is offered; unset: every command is answered.
    std::function<bool(FrameCommand, const Uuid&)> answers;
    std::function<void(const Uuid&)> onDuplicate;
    std::function<void(const Uuid&)> onCopyToHTML;
    std::function<void(const Uuid&)> onExplore;
    std::function<void(const Uuid&)> onOpenStory;
    // The answered text goes to the clipboard; none copies nothing.
    std::function<std::optional<std::string>(const Uuid&)> onCopyLink;
    std::function<std::optional<std::string>(const Uuid&)> onCopyReference;
    std::function<void(const Uuid&, const Uuid& request, CanvasSize size)> onStorySize;
    // The page failed to load or render (a failure), or became ready (none).
    std::function<void(const Uuid&, const std::optional<ArtboardPreviewFailure>&)> onPreviewState;
    // Control values the page could not apply and that need review.
    std::function<void(const Uuid&, const std::vector<std::string>& keys)> onPropertyReview;
    // The buttons of the notice shown over the preview.
    std::function<void(const Uuid&)> onPreviewRecovery;
    std::function<void(const Uuid&)> onPreviewHelp;
    // A presented page scrolled past its end, by this many CSS pixels (down positive).
    std::function<void(double deltaY)> onPresentationScroll;
    // Comment points are in the item's content, in canvas units from its
    // top-left corner. A new comment was posted at a point, about the page
    // element there when the page named one.
    std::function<void(const Uuid& itemID, CanvasPoint point, const std::string& text,
                       const std::optional<CanvasComment::Element>&)>
        onCommentCommit;
    std::function<void(const Uuid& commentID, const std::string& text)> onCommentUpdate;
    std::function<void(const Uuid& commentID, CanvasPoint point)> onCommentMove;
    // The frame's comment composer opened (true) or closed (false). It lies
    // partly outside the frame, so the frame goes above its neighbours meanwhile.
    std::function<void(bool open)> onCommentComposerOpen;
    // The page editor's reports. The hovered layer changed (none: no layer).
    std::function<void(const Uuid&, const std::optional<std::string>& layerID)> onDesignEditorHover;
    std::function<void(const Uuid&, const DesignEditorSnapshot&)> onDesignEditorSnapshot;
    std::function<void(const Uuid&, const std::string& message)> onDesignEditorError;
    // A press reached the page while its editor was not active.
    std::function<void(const Uuid&)> onDesignEditorActivate;
    // The page's whole document after an edit, for an HTML item.
    std::function<void(const Uuid&, const std::string& html)> onDesignEditorCommit;
    // The page's design edits after an edit, for a story or design page.
    std::function<void(const Uuid&, const std::string& edits)> onDesignEditorEdits;
    // The hand pans from inside the page, by screen points (down positive).
    std::function<void(double dx, double dy)> onDesignEditorPan;
};

// What the canvas's resource counters read of a live view's page.
struct FrameViewResourceState {
    bool previewSuspended = false;
    bool livePreviewEnabled = false;
    // A cover hides the page while it is not ready.
    bool loadingCovered = false;
    // The web view the page editor drives, in points; none once it has none.
    std::optional<CanvasSize> editorWebViewSize;
};

// How far a frame view's page has come (loading behind covers, ready, or
// retired with its web view handed back) and what it shows: the item's own
// page (runtime) or captured component markup (cachedHTML).
struct FramePresentation {
    enum class Phase { loading, ready, retired };
    enum class Surface { runtime, cachedHTML };
    Phase phase = Phase::loading;
    Surface surface = Surface::runtime;

    bool isPresented() const { return phase != Phase::loading; }
};

// The live view of one item, as the canvas drives it.
class CanvasFrameView : public CanvasSubview {
  public:
    explicit CanvasFrameView(const Uuid& itemID) : m_itemID(itemID) {}

    const Uuid& itemID() const { return m_itemID; }

    // The item size, in canvas points, the page is laid out at.
    CanvasSize logicalSize;
    // The camera zoom the view last laid out for.
    double zoomScale = 1;
    // The pixel limit of the view's last capture.
    double lastCaptureLimit = 0;
    // Whether the last capture given up was of a page that rendered and then
    // never answered: trying it again would only hold a worker as long again.
    bool lastCaptureNeverAnswered = false;
    // The story controls last read from the view's page; a reload drops them,
    // and the next thumbnail hands them to the canvas's controls cache.
    std::optional<StoryControlMetadata> cachedStoryControlMetadata;
    FrameViewCallbacks callbacks;

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool on) { assign(m_isSelected, on, FrameViewFlag::isSelected); }
    bool commentMode() const { return m_commentMode; }
    void setCommentMode(bool on) { assign(m_commentMode, on, FrameViewFlag::commentMode); }
    // The pointer rests on the item on the canvas; its ring says so.
    bool isLayerHovered() const { return m_isLayerHovered; }
    void setLayerHovered(bool on) { assign(m_isLayerHovered, on, FrameViewFlag::isLayerHovered); }
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool on) { assign(m_isPlaying, on, FrameViewFlag::isPlaying); }
    bool staticPreviewRequested() const { return m_staticPreviewRequested; }
    void setStaticPreviewRequested(bool on) {
        assign(m_staticPreviewRequested, on, FrameViewFlag::staticPreviewRequested);
    }
    bool capturesThumbnail() const { return m_capturesThumbnail; }
    void setCapturesThumbnail(bool on) { assign(m_capturesThumbnail, on, FrameViewFlag::capturesThumbnail); }
    bool isSnapshotWorker() const { return m_isSnapshotWorker; }
    void setSnapshotWorker(bool on) { assign(m_isSnapshotWorker, on, FrameViewFlag::isSnapshotWorker); }
    // The largest pixel side of the view's snapshots.
    double snapshotPixelLimit() const { return m_snapshotPixelLimit; }
    void setSnapshotPixelLimit(double limit) {
        assign(m_snapshotPixelLimit, limit, FrameViewFlag::snapshotPixelLimit);
    }

    // A move or resize gesture of the view is under way; it owns the frame.
    virtual bool isMovingOrResizing() const = 0;
    // Ends the move or resize under way and puts the view back where it began.
    virtual void cancelMoveGesture() {}
    // A comment is composed or edited, a move or resize runs, or the page edits text.
    virtual bool ownsInteraction() const = 0;
    // The page editor over the view's page; none while the view has no page.
    virtual DesignEditorBridge* designEditorBridge() = 0;

    virtual void update(const FrameViewUpdate& update) = 0;
    // Forgets a failed load of the page, so the next update loads it again
    // even with an unchanged key. A view without a page has nothing to forget.
    virtual void prepareRetry() {}
    // Forgets the last good picture of the page, also the one stored for the
    // next launch. A view without a page has none.
    virtual void clearSnapshot() {}
    // Retires the view: its page stops and its web view comes back for reuse
    // or to be dropped. Calling it again returns the same and does nothing else.
    virtual std::shared_ptr<PooledWebView> releaseWebViewForReuse() = 0;
    // A view that does not say counts as ready with its own page.
    virtual FramePresentation presentation() const {
        return {FramePresentation::Phase::ready, FramePresentation::Surface::runtime};
    }
    // A still of the view for its item's thumbnail when the application goes
    // to the background: its last good or loading image at once, else one
    // snapshot; none when there is nothing to show.
    virtual void captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done) {
        done(nullptr);
    }
    // A press on the item's still, in the canvas view's coordinates, handed
    // on to the page under it.
    virtual void activateFromThumbnail(CanvasPoint) {}
    // The frame actions menu, which the item's still offers too while the
    // item runs live; building it selects the item.
    virtual std::vector<FrameMenuEntry> artboardMenu() { return {}; }
    virtual void performMenuAction(FrameMenuAction) {}
    // Pauses the live page behind `image` (none: the last good one), or resumes it.
    virtual void setPreviewSuspended(bool suspended, std::shared_ptr<const StillImage> image) = 0;
    // Shown until the preview is ready; none shows the default loading notice.
    virtual void showLoadingPreview(std::shared_ptr<const StillImage> image) = 0;
    virtual void configureSnapshotCache(const Uuid& documentID) = 0;
    // Makes the view's pins match these comments of its item.
    virtual void updateComments(const std::vector<CanvasComment>& comments) = 0;
    // Places pins and the composer for the current size and zoom.
    virtual void layoutCommentOverlays() = 0;
    // Puts the view's comment composer and peek above their siblings.
    virtual void raiseCommentOverlays() = 0;
    // Sizes the scaled content for `logicalSize` and `zoomScale`.
    virtual void applyWebViewZoom() = 0;
    // Moves the peek of the hovered pin along with the view.
    virtual void layoutCommentPeek() = 0;
    // Opens the view's composer on one of its comments; a view without pins does nothing.
    virtual void beginEditing(const Uuid&) {}
    // The comment point (the item's content, from its top-left corner) a
    // comment pinned at `viewPoint` (the canvas view's coordinates) gets;
    // none outside comment mode, outside the content or over a notice.
    virtual std::optional<CanvasPoint> commentPointAt(CanvasPoint) const { return std::nullopt; }
    // The page element at a comment point; `done` runs once, on the main loop.
    virtual void commentElementAt(CanvasPoint,
                                  std::function<void(std::optional<CanvasComment::Element>)> done) {
        done(std::nullopt);
    }
    virtual void setNeedsLayout() = 0;
    virtual FrameViewResourceState resourceState() const { return {}; }

  protected:
    virtual void flagDidChange(FrameViewFlag flag) = 0;

  private:
    template <typename T> void assign(T& field, T value, FrameViewFlag flag) {
        field = value;
        flagDidChange(flag);
    }

    Uuid m_itemID;
    bool m_isSelected = false;
    bool m_isLayerHovered = false;
    bool m_commentMode = false;
    bool m_isPlaying = false;
    bool m_staticPreviewRequested = false;
    bool m_capturesThumbnail = false;
    bool m_isSnapshotWorker = false;
    double m_snapshotPixelLimit = 0;
};

} // namespace morvex
