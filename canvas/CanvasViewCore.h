#pragma once

#include "canvas/CanvasCamera.h"
#include "canvas/CanvasDrawingTool.h"
#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasGridLayer.h"
#include "canvas/CanvasInput.h"
#include "canvas/CanvasPerformance.h"
#include "canvas/CanvasPlayPresenter.h"
#include "canvas/CanvasPointerInput.h"
#include "canvas/CanvasPresence.h"
#include "canvas/CanvasStillView.h"
#include "canvas/CanvasSurface.h"
#include "canvas/ComponentHTMLCache.h"
#include "canvas/ComponentPreviewRetryState.h"
#include "canvas/IdOrderedMap.h"
#include "canvas/MemoryPressureMonitor.h"
#include "canvas/PreviewBudget.h"
#include "canvas/StillPassInputs.h"
#include "canvas/StoryControlsCache.h"
#include "canvas/ThumbnailKey.h"
#include "canvas/ThumbnailPixelLimits.h"
#include "document/CanvasEditSnapshot.h"
#include "platform/MainQueue.h"
#include "platform/UuidMap.h"
#include "platform/UuidSet.h"
#include "store/CanvasViewClient.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvex {

class FrameAgentWorkerHost;
class InspectorRowWarmer;

class CanvasModel;

// The canvas view of one tab without its widget: the camera, the grid's
// layout, the selection, and the passes that keep one item view per item of
// the current page, configured, stacked and placed. It drives the widget
// through CanvasSurface and the item views through CanvasFrameView, so all
// of it runs without a display. Main thread only.
//
// Made only as a shared object: the model callbacks and the frame-view
// callbacks it installs hold it weakly and do nothing once it is gone.
class CanvasViewCore : public std::enable_shared_from_this<CanvasViewCore> {
    struct Passkey {};

  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // The page's items by id, read once for a pass that looks many of them up.
    using PageIndex = std::unordered_map<Uuid, CanvasNode>;

    // What the last full mounting pass did, as its log line says.
    struct ReconcileCounts {
        std::size_t items = 0;
        std::size_t inserted = 0;
        std::size_t removed = 0;
    };

    // A still image held back while the camera moves, with the key it was made for.
    struct PendingImage {
        std::shared_ptr<const StillImage> image;
        std::string key;
        double capturedLimit = 0;
    };

    static constexpr double kTitleHeightFallback = 26;
    // Component thumbnails arriving sooner than this after camera motion
    // wait; the detail pass looks for settled motion in steps of this length.
    static constexpr std::chrono::milliseconds kMotionSettle{180};
    // After this long without camera motion a deferred live-set check runs.
    static constexpr std::chrono::milliseconds kViewportSettle{170};
    // A component whose capture failed is looked at again this often while its retry waits.
    static constexpr std::chrono::seconds kComponentRetryInterval{3};
    static constexpr std::string_view kPreparingPreview = "Preparing preview…";

    // Installs the model's change callbacks, replacing what it held, and runs
    // the first mounting pass. `hooks` belong to the caller and outlive the core.
    static std::shared_ptr<CanvasViewCore> create(CanvasModel& model, MainQueue& queue,
                                                  CanvasSurface& surface, CanvasViewHooks& hooks);
    CanvasViewCore(Passkey, CanvasModel& model, MainQueue& queue, CanvasSurface& surface,
                   CanvasViewHooks& hooks);
    CanvasViewCore(const CanvasViewCore&) = delete;
    CanvasViewCore& operator=(const CanvasViewCore&) = delete;

    CanvasModel& model() const { return m_model; }
    CanvasPresenceHooks presenceHooks;
    // Reported after every selection change; nobody installs it yet.
    std::function<void(const std::set<Uuid>&)> onSelectionSetChange;

    // ---- Object, layout and window (CanvasViewCore.cpp)

    // The view laid out at a new size, or again at the same one.
    void layout();
    // The view entered a window (true) or left it (false).
    void didMoveToWindow(bool inWindow);
    ViewportInsets viewportInsets() const { return m_viewportInsets; }
    void setViewportInsets(ViewportInsets insets) { m_viewportInsets = insets; }
    CanvasRect visibleViewport() const;
    CanvasRect commentsPanelFrame() const;
    bool htmlComponentPreviewsEnabled() const { return m_htmlComponentPreviewsEnabled; }
    CanvasPerformance& performance() { return m_performance; }
    const CanvasGridLayer& grid() const { return m_grid; }
    // Lays the grid out for the current camera and size.
    void updateCanvasGrid();

    // ---- Tab and application activity (CanvasViewCoreActivity.cpp)

    bool isDocumentPresented() const { return m_isDocumentPresented; }
    // The tab became the one shown in its window, or stopped being it. A
    // hidden tab keeps live only the views a capture holds.
    void setDocumentPresented(bool presented);
    ApplicationActivity applicationActivity() const { return m_applicationActivity; }
    // The application gained or lost focus. Losing it freezes every live view
    // behind a still at once, which is cheap to undo; only when focus stays
    // away for `gracePeriod` does the canvas keep nothing live. Repeating the
    // current state changes nothing, so a second loss keeps the first timer.
    void setApplicationActive(bool active, std::chrono::milliseconds gracePeriod);
    // Sets the stage and reloads, without freezing views or a grace timer.
    void setApplicationActivity(ApplicationActivity activity);

    // ---- Camera (CanvasViewCoreCamera.cpp)

    const CanvasCamera& camera() const { return m_camera; }
    // Moves the camera at once and places the item views for it.
    void setCamera(const CanvasCamera& camera);
    // An item's rectangle in view coordinates, title strip included.
    CanvasRect screenRect(const CanvasNode& item) const;
    void zoom(double factor, CanvasPoint viewPoint);
    void scrollWheel(const ScrollInput& scroll);
    // Pinch: one step's change of scale about the pinch centre.
    void magnify(double factor, CanvasPoint viewPoint);
    void fitAll();
    bool pendingFitAll() const { return m_pendingFitAll; }
    void revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset);
    void focusPerformanceFrame(const Uuid& id, double zoom);
    std::shared_ptr<CanvasFrameView> performanceFrame(const Uuid& id) const;
    void centerSelectionAtActualSize();
    // Ctrl-0, Ctrl-1 and Ctrl-Left/Right; true when the key was consumed.
    bool handleViewportShortcut(const KeyInput& key);

    // ---- Keyboard (CanvasViewCoreKeyboard.cpp)

    // A key with Ctrl, offered before keyDown: the viewport shortcuts, then
    // the canvas's editing commands, or, with a layer selected inside the
    // selected frame, the frame's page editor. True when the canvas took it.
    bool performKeyEquivalent(const KeyInput& key);
    // An editing command of the menus by its canvas name ("copy", "redo", ...):
    // with a layer selected inside the selected frame it is that frame's page
    // editor's, sent as its Ctrl key, and the answer is true; otherwise the
    // canvas leaves it to the store.
    bool sendEditCommandToPageEditor(std::string_view command);
    // A key pressed while the canvas has the keyboard: play keys, viewport
    // shortcuts, Tab (both side panels, with nothing selected), keys for the
    // page editor of a frame with a selected layer, Escape (ends an
    // option-drag copy, else a drawing, and selects nothing), arrows (nudge
    // the selection 1 point, 10 with Shift, one undo step per press), Delete,
    // h and Space for the hand and the tool letters; true when the key was
    // consumed. Nothing while the document's file is in question.
    bool keyDown(const KeyInput& key);
    // Space released: the hand ends and the selected frame's page editor hears it.
    void keyUp(const KeyInput& key);
    // Turned on by h until the next tool change: presses pan.
    bool handMode() const { return m_handMode; }
    // Space is held: presses pan until it is released.
    bool spaceHeld() const { return m_spaceHeld; }
    // The pointer moved in the canvas's window, at a view point, or left the
    // canvas (none); collaborators see where it is on the canvas.
    void pointerMoved(const std::optional<CanvasPoint>& viewPoint);
    // The item under the pointer on the canvas, whose ring shows it; none
    // while panning, playing or commenting.
    const std::optional<Uuid>& pointerHoveredItemID() const { return m_pointerHoveredItemID; }

    // ---- Selection (CanvasViewCoreSelection.cpp)

    const std::set<Uuid>& selectedNodeIDs() const { return m_selectedNodeIDs; }
    const std::optional<Uuid>& selectedID() const { return m_selectedID; }
    void select(const std::optional<Uuid>& id, bool focusCanvas);
    // Selects the item and resets its page editor.
    void selectFrame(const Uuid& id);
    // The layers panel's hovered row (CanvasViewCoreSidebarHover.cpp): the
    // item's view is marked when no layer is given; the selected item's page
    // shows the layer when the row is of that item, and no hover otherwise.
    void hoverLayerFromSidebar(const std::optional<Uuid>& itemID, const std::optional<std::string>& layerID);
    void setCanvasSelection(const std::set<Uuid>& ids);
    CanvasTool activeTool() const { return m_activeTool; }
    // Makes a tool active: leaves hand mode, enters comment mode for the
    // comment tool and leaves it for any other, tells every page editor
    // whose tool differs, reports the tool and sets the cursor.
    void setTool(CanvasTool tool);
    void exitCommentMode();
    // Centres the comment's point in the view at the same zoom and selects
    // its item; a comment of another page, or none, changes nothing.
    bool focusComment(const Uuid& commentID);
    // Locates the comment and opens its item's composer on it.
    void editCommentInline(const Uuid& commentID);
    // A new open comment on an item of the page shown, as one undo step;
    // nothing for an item that has left it.
    void addComment(const Uuid& itemID, CanvasPoint point, const std::string& text,
                    const std::optional<CanvasComment::Element>& element);
    void acceptEditorTool(std::string_view tool);
    const std::optional<Uuid>& playingItemID() const { return m_playingItemID; }
    // Ends any play, then plays the item of the current page over the
    // dimmed canvas, in a view of its own, when the presenter can show it;
    // without a presenter the item plays in place. None only ends play.
    void setPlayingItem(const std::optional<Uuid>& id);
    // Where played items are shown; it must outlive the core or be replaced first.
    void setPlayPresenter(CanvasPlayPresenter* presenter) { m_playPresenter = presenter; }
    // The view the presenter shows while an item plays.
    const std::shared_ptr<CanvasFrameView>& playView() const { return m_playView; }
    // Keys while an item plays: Escape stops playing, Ctrl-Left/Right plays
    // the neighbouring frame. True when the key was consumed.
    bool handlePlayShortcut(const KeyInput& key);
    bool commentMode() const { return m_commentMode; }
    void sendDesignEditorCommand(const Uuid& itemID, std::string_view action, const StringMap& values);
    void restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state);

    // ---- Pointer (CanvasViewCorePointer.cpp)

    // A press of the primary button. Presses on empty canvas start a
    // marquee or a drawing; in hand mode or with the space bar held any
    // press pans; Shift with the select or comment tool adds the item under
    // the pointer to the selection. True when the canvas took the press,
    // false when it belongs to the item view under it.
    bool mouseDown(const PointerInput& pointer, bool onEmptyCanvas);
    void mouseDragged(const PointerInput& pointer);
    // Ends the gesture; a drawing becomes an item and one undo step.
    void mouseUp(const PointerInput& pointer);
    // Drops a drawing or marquee in progress without committing it, returns
    // to the select tool and selects nothing; false when neither runs.
    bool cancelPointerGesture();
    // The marquee while one runs, in view coordinates.
    const std::optional<CanvasRect>& marqueeFrame() const { return m_marqueeFrame; }
    // The outline of the item being drawn, and after the drawing of the new
    // item until its page is ready; in view coordinates.
    struct DrawingOutline {
        CanvasRect frame;
        std::array<double, 4> fill;
    };
    std::optional<DrawingOutline> drawingOutline() const;
    // The widget shows this cursor from now on.
    std::function<void(std::string_view cursorName)> onCursorChange;
    // Comment mode ended, by a tool change or Escape.
    std::function<void()> onCommentModeExit;
    // The resize cursor of the side or corner of a selected item's frame
    // under a point of that frame (its own coordinates, y down; the point may
    // lie just outside it), as the frame lays out its handles; none elsewhere.
    using FrameResizeCursor = std::function<std::optional<std::string>(
        const CanvasNode& item, const CanvasFrameView& view, CanvasPoint framePoint)>;
    // The pointer is at a view point (none: it left the view). Shows the
    // crosshair while the frame or shape tool is active and a resize cursor
    // over a selected item's sides and corners; gives the arrow back only when
    // one of those was showing, so other cursors stay. True when one shows.
    // Without `frameCursor` no frame shows a resize cursor.
    bool updateResizeCursor(const std::optional<CanvasPoint>& viewPoint,
                            const FrameResizeCursor& frameCursor = {});

    // ---- Mounting (CanvasViewCoreMounting.cpp)

    // Makes the item views match the current page. Runs on every model change.
    void reload();
    // A large page's pass that fell due while a file was read into the model
    // was put off: the reading is over, whether the file came in or not.
    void openingEnded();
    // While one lives, reloads asked for are put off and made once when the
    // outermost ends, so a road of several changes (a document opened, the
    // camera fitted to it) costs one pass. Batches nest.
    class ReloadBatch {
      public:
        enum class End {
            withThePass,
            // A page of more items than a pass makes stills for at once,
            // such as a large file just opened, lets the window draw first:
            // the pass runs after the next frame, and the endpoint answers
            // meanwhile. Another document's page takes the last one's
            // stills off at once, so that frame shows none of them.
            withThePassAfterAFrameWhenLarge,
        };
        explicit ReloadBatch(CanvasViewCore& core, End end = End::withThePass) : m_core(core), m_end(end) {
            ++m_core.m_reloadBatchDepth;
        }
        ~ReloadBatch() {
            if (--m_core.m_reloadBatchDepth == 0 && std::exchange(m_core.m_reloadPending, false))
                m_end == End::withThePass ? m_core.reload() : m_core.reloadAfterAFrameWhenLarge();
        }
        ReloadBatch(const ReloadBatch&) = delete;
        ReloadBatch& operator=(const ReloadBatch&) = delete;

      private:
        CanvasViewCore& m_core;
        End m_end;
    };
    using FrameViews = std::unordered_map<Uuid, std::shared_ptr<CanvasFrameView>>;
    const FrameViews& artboards() const { return m_artboards; }
    const StillViewMap& thumbnails() const { return m_thumbnails; }
    // Shows `view` as the item's still, below the floating comments panel.
    void setStillView(const Uuid& id, std::shared_ptr<CanvasStillView> view);
    const ReconcileCounts& lastReconcile() const { return m_lastReconcile; }
    const std::set<Uuid>& viewportLiveFrameIDs() const { return m_viewportLiveFrameIDs; }
    const std::optional<Uuid>& dominantComponentID() const { return m_dominantComponentID; }
    // Items whose frame view owns a move, resize, comment or text edit.
    std::set<Uuid> interactionOwnedIDs() const;
    // The items that should run live now, by the camera, the viewport, the
    // pixel budget and the memory pressure (LivePreviewSelection).
    std::set<Uuid> desiredViewportLiveFrameIDs() const;
    std::set<Uuid> desiredViewportLiveFrameIDs(const std::vector<CanvasNode>& items) const;
    // The pixel limits of stills and snapshots for the camera as it is now.
    ThumbnailPixelLimits pixelLimits() const;
    std::size_t visibleComponentCount() const;
    // Loads a failed preview again: the item's captured markup, its capture
    // retries and its view's failed load are forgotten first. Nothing
    // happens for an item without a mounted view.
    void retryItemPreview(const Uuid& id);
    // Marks a design page as being written (or no longer), forgets its
    // captured markup, retries and failed load, and redraws, so the page
    // loads afresh once the mark is lifted.
    void setDesignPagePending(bool pending, const Uuid& id);
    bool isDesignPagePending(const Uuid& id) const { return m_pendingDesignPageIDs.contains(id); }
    // Drops the item's last good picture so the old one is not shown for new
    // content: its captured markup, its view's stored snapshot, and its still's
    // image, which reads "Preparing preview…" until the reconcile makes another.
    void clearPreviewSnapshot(const Uuid& id);
    // Pages are drawn in another colour scheme from now on: every picture
    // kept of an item, still or captured markup, shows it as it no longer
    // looks. They go, the live previews are drawn and captured again, and
    // each view keeps its pictures with those of the new scheme.
    void colorSchemeDidChange();
    // Reloads in place the previews of the stories and design pages showing one
    // of the story ids, and of the items given; both absent: every item. Idle
    // components with captured markup are rebuilt by the reconcile instead.
    // HTML frames are never reloaded.
    void reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& storyIDs,
                                 const std::optional<std::set<Uuid>>& itemIDs);
    // One reconcile of live and still item views, coalesced on the main queue.
    void scheduleThumbnailReconcile();
    // The store's notices over previews, or whether Storybook is ready,
    // changed (CanvasViewCorePreviewNotices.cpp): the mounted components show
    // them again, and a reconcile follows only when a capture may now start or stop.
    void refreshPreviewNotices();
    // With true, notes camera motion first. Re-checks the live set once motion settles.
    void scheduleComponentDetailRefresh(bool markMotion);
    bool viewportReconcilePending() const { return m_viewportReconcilePending; }
    // Story captures that keep an item live, by count.
    std::map<Uuid, int>& componentCaptureLeases() { return m_componentCaptureLeases; }
    ComponentHTMLCache& componentHTMLCache() { return m_componentHTMLCache; }
    IdOrderedMap<std::string>& thumbnailKeys() { return m_thumbnailKeys; }
    std::map<Uuid, ComponentPreviewRetryState>& componentRetries() { return m_componentRetries; }
    // Items whose story controls a reader waits for; their captures go first.
    std::set<Uuid>& metadataPriorityIDs() { return m_metadataPriorityIDs; }
    int componentBrowserCreationCount() const { return m_componentBrowserCreationCount; }
    int staticBrowserReuseCount() const { return m_staticBrowserReuseCount; }
    // The most web views each pool keeps, by memory and the live count.
    int recycledBrowserLimit() const;

    // ---- Agent requests (CanvasViewCoreAgentRequests.cpp)

    // Where requests run that no ready live page answers; none refuses them.
    void setFrameAgentWorkers(std::shared_ptr<FrameAgentWorkerHost> workers) {
        m_frameAgentWorkers = std::move(workers);
    }
    // One agent request ({"operation": …, …}) into the page of an HTML frame
    // of the current page; answers the page's JSON text unchanged. Reads
    // ("outline", "find", "html", "bounds") and "select" go to the item's live
    // page when it is ready; everything else, and reads without one, to a
    // private copy of the frame, whose changed page becomes the item's HTML
    // as one undo step "Edit frame layers". A copy's answer counts only when
    // the document, its globals, its project and the item are unchanged
    // after it. Answers once, at once for an item that is no HTML frame.
    void frameAgentRequest(const Uuid& itemID, const nlohmann::json& request,
                           std::function<void(Result<std::string>)> done);

    // ---- Story capture (CanvasViewCoreStoryCapture.cpp)

    // Captures the page of a mounted item view as the design an HTML frame
    // holds; the widget layer, which knows the page, provides it.
    using StoryDesignPageCapture =
        std::function<void(CanvasFrameView&, std::function<void(Result<std::string>)>)>;
    void setStoryDesignPageCapture(StoryDesignPageCapture capture) {
        m_storyDesignPageCapture = std::move(capture);
    }
    // How often a capture looks whether another item's capture has ended.
    static constexpr std::chrono::milliseconds kCaptureTurnPoll{50};
    // Renders the item of the page shown live and captures its page. One
    // item at a time is held live for captures: a capture of another item
    // waits for its turn; captures of the same item run together. The lease
    // that keeps the item live is given back however the capture ends.
    // Fails with kStoryCaptureCancelled when the document or the item's view
    // is replaced meanwhile. `done` runs once, on the main loop.
    void captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done);

    // ---- Story controls (CanvasViewCoreStoryControls.cpp)

    // Reads a story's controls payload from an item's live view; the widget
    // layer, which knows the page, provides it.
    using StoryControlsPageReader = std::function<void(CanvasFrameView&, const std::string& storyID,
                                                       std::function<void(Result<nlohmann::json>)>)>;
    StoryControlsCache& storyControlsCache();
    // Items whose story controls are kept; 0 before the first reading.
    std::size_t storyControlsCacheEntries() const;
    void setStoryControlsPageReader(StoryControlsPageReader reader);
    // The tab's cache of story-control rows, which the canvas warms ahead of
    // a selection and empties when memory or the foreground is lost; none
    // without an inspector. It outlives the core or is unset first.
    void setInspectorRowWarmer(InspectorRowWarmer* warmer) { m_inspectorRowWarmer = warmer; }
    const InspectorRowWarmer* inspectorRowWarmer() const { return m_inspectorRowWarmer; }

    // ---- Memory pressure (CanvasViewCoreThumbnails.cpp)

    // The application's monitor, listened to from now on. It must outlive
    // the core or be replaced first.
    void setMemoryPressureMonitor(MemoryPressureMonitor* monitor);
    bool componentMemoryPressure() const { return m_componentMemoryPressure; }
    // Read by the resource counters.
    std::optional<double> windowBackingScale() const { return m_surface.windowBackingScale(); }
    const std::set<Uuid>& retainedComponentIDs() const { return m_retainedComponentIDs; }
    const UuidSet& componentRefreshIDs() const { return m_componentRefreshIDs; }
    const UuidSet& rasterizedFrameIDs() const { return m_rasterizedFrameIDs; }
    // The page's items, copied once per revision of the model and shared:
    // placement at every frame of a pan, each pass and each pointer move
    // read the page, which changes far less often, and a large one is slow
    // to copy. Whoever holds it keeps the page as it was while the model
    // moves on.
    std::shared_ptr<const std::vector<CanvasNode>> pageItems() const;
    // How often an item's lookup indexed the page anew: once per change of the page.
    std::size_t pageIndexBuilds() const { return m_pageIndexBuilds; }
    // How many missing stills a pass makes at once, a few milliseconds'
    // work: past that it makes those on or near the screen, this many at
    // most, and leaves the rest to the turns that follow, each making
    // kStillsMadePerTurn at most.
    static constexpr std::size_t kStillsMadeAtOnce = 1000;
    static constexpr std::size_t kStillsMadePerTurn = 1000;
    // How far past the view, in view widths and heights on each side, frames
    // are captured for their stills.
    static constexpr double kCaptureReach = 0.1;
    std::size_t recycledPreviewWebViewCount() const {
        return m_recycledPreviewWebViews.size() + m_recycledCaptureWebViews.size();
    }
    std::size_t recycledStaticWebViewCount() const { return m_recycledStaticWebViews.size(); }
    const ComponentHTMLCache& componentHTMLCache() const { return m_componentHTMLCache; }

    // ---- Still memory (CanvasViewCoreStillSpills.cpp)

    // Keeps the stills within their memory budget: while they hold more,
    // the pictures of stills far from view wait on disk, and they come back
    // before their item comes near the viewport.
    void enforceStillBudget();
    // Stills whose picture waits on disk now.
    std::size_t spilledStillCount() const;

    // ---- Placement (CanvasViewCorePlacement.cpp)

    // Re-places every item view for the camera. During continuous motion
    // (`deferringBrowserChanges`) a change of the live set may wait.
    void syncArtboardFrames(bool deferringBrowserChanges);

    // ---- Layer transfer (CanvasViewCoreLayerTransfer.cpp)

    // Moves a layer out of `sourceID`'s page: into the frame named by
    // `destinationID` (centred in its page) or else the frame under `drop`
    // (placed at `frame`), or onto the canvas as an item of its own. The
    // source loses the layer, or goes entirely with `removeSource`; the
    // layer's comments travel with it; one undo step restores `before`.
    // `frame` and `drop` are canvas coordinates. While one transfer runs
    // another does nothing; failures go to the design-editor error hook.
    void transferLayer(HTMLLayerTransfer transfer, const Uuid& sourceID, bool removeSource, CanvasRect frame,
                       CanvasPoint drop, CanvasEditSnapshot before, std::optional<Uuid> destinationID);
    bool transferInProgress() const { return m_transferInProgress; }
    // The layers panel moves a layer of the source item's page into another
    // frame, centred there. False when refused: the same item, a transfer
    // already running, a source without a live page, or a target that takes
    // no layers. A refused export reaches the design-editor error hook.
    bool moveLayerFromSidebar(const std::string& layerID, const Uuid& sourceID, const Uuid& destinationID);
    // The item that would receive a layer dropped at a canvas point.
    std::optional<CanvasNode> transferDestination(CanvasPoint canvasPoint, const Uuid& excluding) const;
    // While a layer is dragged out of its page over the canvas: the layer's
    // outline following the pointer and the frame that would receive it, in
    // view coordinates; none otherwise.
    const std::optional<CanvasRect>& layerDragPreviewFrame() const { return m_layerDragPreviewFrame; }
    const std::optional<CanvasRect>& layerDragTargetFrame() const { return m_layerDragTargetFrame; }

    // ---- Collaboration state read by frame views and placement

    const std::optional<CanvasInteraction>& workspaceInteraction() const { return m_workspaceInteraction; }
    std::map<Uuid, std::string>& workspaceEditOwners() { return m_workspaceEditOwners; }
    std::map<Uuid, CanvasRect>& workspacePreviewFrames() { return m_workspacePreviewFrames; }

    // ---- Collaborators on the canvas (CanvasViewCorePresence.cpp)

    // Collaborators' pointers and outlines in canvas coordinates; plain
    // stored lists, drawn on the next updateWorkspaceCursors().
    const std::vector<RemoteCursor>& workspaceCursors() const { return m_workspaceCursors; }
    void setWorkspaceCursors(std::vector<RemoteCursor> cursors) { m_workspaceCursors = std::move(cursors); }
    const std::vector<RemoteOutline>& workspaceSelections() const { return m_workspaceSelections; }
    void setWorkspaceSelections(std::vector<RemoteOutline> outlines) {
        m_workspaceSelections = std::move(outlines);
    }
    // Places the stored pointers and outlines for the camera and hands them
    // to the surface. Without animation it is a change of the local camera
    // or layout, which is reported as a presence change first.
    void updateWorkspaceCursors(bool animated);
    // What collaborators see this user doing: the move or resize under way,
    // else an edit of the first selected item whose page edits text, else none.
    std::optional<CanvasInteraction> workspaceEditingInteraction() const;
    // Collaborators' in-progress frames by item id, in canvas coordinates.
    // Items this user is moving or resizing keep their own frame: the local
    // gesture wins. Only the views of items that gained, changed or lost a
    // preview are placed again; the model never changes.
    void applyWorkspacePreviews(std::map<Uuid, CanvasRect> previews);
    // Whether the pointer, read now, lies inside the view.
    bool isPointerInside() const;
    // Ends the local move or resize of that item, putting its view back.
    void cancelWorkspaceInteraction(const Uuid& id);
    // Shows a collaborator: their viewport fitted, or their point centred;
    // glides there when `animated` and motion is not reduced.
    void revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport, bool animated);
    void stopWorkspaceFollowing();
    bool isFollowingWorkspacePeer() const { return m_workspaceFollowTarget.has_value(); }

  private:
    void installModelCallbacks();
    // Pointer
    struct DrawGesture {
        CanvasPoint start;
        CanvasEditSnapshot before;
        CanvasNode node;
        CanvasDrawingTool tool;
    };
    struct PanStart {
        CanvasPoint point;
        CanvasPoint translation;
    };
    void beginDrawing(const PointerInput& pointer, const CanvasDrawingTool& tool);
    void continueDrawing(const PointerInput& pointer);
    void finishDrawing();
    void continueMarquee(const PointerInput& pointer);
    void continuePan(const PointerInput& pointer);
    // The topmost item of the page under a view point.
    std::optional<Uuid> itemAt(CanvasPoint viewPoint) const;
    CanvasRect outlineFrame(const CanvasNode& node) const;
    // The item's page editor has reported its first state.
    bool itemEditorIsReady(const Uuid& id) const;
    // ... and its page shows, uncovered.
    bool itemPageIsReady(const Uuid& id) const;
    void checkOutlineHandOff(int checksLeft);
    void checkFirstTextEdit(const Uuid& id, int checksLeft);
    void showCursor(std::string_view name);
    void enterCommentMode();
    // Activity
    void resignActive(std::chrono::milliseconds gracePeriod);
    // Gives a live item that is being frozen a still to show: sharpened from
    // the snapshot store, made when missing, filled from the view when empty.
    void prepareBackgroundStill(const Uuid& id, CanvasFrameView& view, const PageIndex& page);
    void becomeActive();
    void endBackgroundGrace();
    // Pauses every live view no capture holds behind the still of its item.
    void suspendUnleasedViews();
    // The model reported one item's new frame.
    void updateGeometry(const Uuid& id);
    std::optional<CanvasNode> pageItem(const Uuid& id) const;
    std::optional<CanvasNode> adjacentFrame(const Uuid& id, bool right) const;
    // Keyboard
    bool hasSelectedHTMLLayer() const;
    bool routeDesignEditorKey(const KeyInput& key, const Uuid& itemID);
    // Puts the document back as it was before a running option-drag copy;
    // false when none runs.
    bool cancelOptionDrag();
    // Play
    void endPlay();
    TimePoint now() const { return m_queue.now(); }

    // Mounting
    void reloadMeasured();
    // The reconcile asked for by scheduleThumbnailReconcile: while the page
    // and the view are as the last pass left them, only which items run live
    // is decided again and every still stays as made; otherwise a reload.
    void reconcileLiveItems();
    void reloadAfterAFrameWhenLarge();
    // A pass will run anyway, and show the page as it is by then.
    bool passIsDue() const {
        return (m_reloadBatchDepth > 0 && m_reloadPending) || m_reloadAfterFrame.isActive() ||
               m_passOwedToOpening;
    }
    void reducedPass(const std::vector<CanvasNode>& items);
    void fullPass(const std::vector<CanvasNode>& items);

    // Thumbnails (CanvasViewCoreThumbnails.cpp)
    const UuidSet& reconcileThumbnails(const std::vector<CanvasNode>& items);
    // Capture turns (CanvasViewCoreCaptureTurns.cpp). An HTML frame's capture
    // ended: the next queued one starts, or a pass runs.
    void frameCaptureEnded(const Uuid& id);
    bool takeNextFrameCapture(const Uuid& id);
    void startFrameCapture(const CanvasNode& item, CanvasStillView& still);
    StillPassInputs stillPassInputs(std::map<std::string, std::string> stylesheets) const;
    // The stills of the last pass still fit the page and the view.
    bool stillsMatchThePage() const;
    void listenToMemoryPressure();
    void memoryPressureChanged(MemoryPressureLevel level);
    void resetDocumentCaches();
    // Makes a still for an item with its title, icons and callbacks; none
    // when the widget side makes no stills.
    std::shared_ptr<CanvasStillView> makeStill(const CanvasNode& item);
    // What a still's picture is made from: a still whose key changed shows
    // its item afresh, with the stored picture of what the item holds.
    ThumbnailIdentity stillIdentity(const CanvasNode& item, const StillPassInputs& inputs) const;
    void installStillCallbacks(CanvasStillView& still, const Uuid& id);
    // The item's title and title icons on its still.
    void setStillChrome(CanvasStillView& still, const CanvasNode& item);
    // What a picture from the snapshot store is for: the first image of a
    // still that has none, or a sharper one, which raises the still's limit.
    enum class StoredPictureUse { firstImage, sharper };
    struct StoredPictureLoad {
        std::shared_ptr<CanvasStillView> still;
        Uuid id;
        std::uint64_t fingerprint = 0;
        double limit = 0;
        StoredPictureUse use = StoredPictureUse::firstImage;
    };
    // Loads each item's last good picture at its limit into its still, if
    // that is still the item's still when the picture comes. One batch: a
    // page of many thousand stills asks once.
    void loadStoredPictures(const std::vector<StoredPictureLoad>& loads);
    void loadStoredPicture(const std::shared_ptr<CanvasStillView>& still, const CanvasNode& item,
                           double limit, StoredPictureUse use);
    // The still comes to show its item anew: a component's keeps its old
    // picture until the new one arrives while only its size or the canvas
    // around it changed; one just made, or one whose item holds something
    // else now (an undo, a replaced story), is given the last good picture
    // of what the item holds from the snapshot store, if there is one.
    void startStillAfresh(const CanvasNode& item, std::uint64_t pictureFingerprint,
                          const std::shared_ptr<CanvasStillView>& still, bool component, bool created,
                          double limit, std::vector<StoredPictureLoad>& firstPictures);
    // Stills a pass left to later turns of the main loop (CanvasViewCoreWaitingStills.cpp).
    void waitForStills(std::vector<Uuid> ids);
    void postWaitingStillsTurn();
    void makeWaitingStills();
    // Takes a live view down for a still, offering its web view to a pool.
    void retireToStill(const Uuid& id, bool component);
    // Takes down the capture workers among `workers` that an idle notice now
    // holds back, as a pass would; answers whether it took any down.
    bool retireWorkersHeldByNotice(const std::vector<Uuid>& workers);
    // Whether a component of the page shown has no notice holding its capture back.
    bool aComponentMayCapture() const;
    // Whether the store's notice over the item holds its capture back: an
    // idle one does, and a busy one only while the connection's last answer
    // stands failed.
    bool noticeHoldsCaptureBack(const CanvasNode& item) const;
    void offerToPool(std::vector<std::shared_ptr<PooledWebView>>& pool,
                     std::shared_ptr<PooledWebView> webView);
    // The still-item order, lowest first: snapshot workers, then the dominant
    // item, then items a reader waits for.
    int renderRank(const Uuid& id) const;
    bool viewportStillLoading() const;
    void startComponentRetryTimer(TimePoint wallNow);
    double componentThumbnailPixelLimit(const CanvasNode& item) const;
    bool needsHTMLThumbnail(const CanvasNode& item) const;
    PageIndex pageIndex() const;
    double backgroundThumbnailPixelLimit(const Uuid& id, const PageIndex& page) const;

    // Still memory (CanvasViewCoreStillSpills.cpp)
    struct SpilledStill {
        // The picture written, by identity: while the still shows it, the
        // copy on disk is current and moving it out again writes nothing.
        std::weak_ptr<const StillImage> written;
        // What the picture holds in memory once back.
        std::size_t bytes = 0;
        bool writing = false;
        bool onDisk = false;
        bool restoring = false;
    };
    void enforceStillBudget(const std::vector<CanvasNode>& items);
    // During camera motion: brings back the pictures of stills that show
    // now, and of those near the viewport while there is room for them.
    void restoreStillsComingIntoView(const std::vector<CanvasNode>& items);
    std::size_t stillBytesInMemory() const;
    void scheduleStillBudgetCheck();
    void spillStill(const Uuid& id);
    void stillSpilled(const Uuid& id, unsigned generation, bool kept);
    void restoreSpilledStill(const Uuid& id);
    void spilledStillRestored(const Uuid& id, unsigned generation, std::shared_ptr<const StillImage> image);
    // Forgets the picture on disk: the still has another, or needs one.
    void dropSpilledStill(const Uuid& id);
    void resetSpilledStills();
    // Items whose pictures stay in memory whatever the budget.
    std::set<Uuid> stillsKeptInMemory() const;

    // Detail (CanvasViewCoreDetail.cpp)
    void runComponentDetailPass();
    bool needsViewportReconcile() const;
    bool updateDominantComponentPriority();
    void sharpenComponentStills(bool& changed);
    bool trimDistantThumbnailDetail();
    // Story capture (CanvasViewCoreStoryCapture.cpp)
    void takeCaptureTurn(const Uuid& id, const Uuid& documentID,
                         std::function<void(Result<std::string>)> done);
    void releaseCaptureLease(const Uuid& id, const Uuid& documentID);
    // A running capture needs the item live (a count of 0 holds nothing).
    bool holdsCaptureLease(const Uuid& id) const;
    void attachNodeView(CanvasSubview& view);
    // Takes the item's frame view out of the registry and the view tree.
    std::optional<CanvasRect> unmount(const Uuid& id);
    void forgetStill(const Uuid& id);
    std::optional<std::filesystem::path> designSystemBaseURL() const;
    // Forgets the item's captured markup and retries and marks it for a
    // fresh rendering by the next reconcile.
    void resetComponentRendering(const Uuid& id);
    // Whether the item's live preview waits behind the preparing placeholder.
    bool livePreviewPlaceholder(const CanvasNode& item) const;
    void syncItemStacking(const std::vector<CanvasNode>& items);
    void syncComments(const Uuid& itemID, CanvasFrameView& view);
    // Comments (CanvasViewCoreComments.cpp)
    void installCommentCallbacks(CanvasFrameView& view);
    void updatePointerHover(const std::optional<CanvasPoint>& viewPoint);
    void commitCommentEdit(std::string_view undoName, const std::function<void(CanvasModel&)>& change);
    void syncFloatingCommentsIfNeeded(const std::vector<CanvasNode>& items);

    // Agent requests
    friend class FrameAgentRequestRun;

    // Frame views
    std::shared_ptr<CanvasFrameView> makePreviewFrameView(const CanvasNode& node);
    void installFrameCallbacks(CanvasFrameView& view, const CanvasNode& node);
    // Frame editing (CanvasViewCoreFrameEditing.cpp): what the page editor
    // of a frame view and its bridge report.
    void installDesignEditorCallbacks(CanvasFrameView& view, const CanvasNode& node);
    // A loose text item takes the size its page measured for its text.
    void adoptLooseTextSize(const Uuid& id, const std::optional<std::vector<double>>& size);
    void commitPageHTML(const Uuid& id, const std::string& html);
    // The hand tool dragged inside a page, by screen points (down positive).
    void panFromPage(double dx, double dy);
    // Runs only for the selected frame.
    void runPageCanvasCommand(const Uuid& id, const std::string& command);
    void thumbnailArrived(const std::shared_ptr<CanvasFrameView>& view, const CanvasNode& node,
                          std::shared_ptr<const StillImage> image);
    void moveNode(const Uuid& id, CanvasPoint origin);
    // Layer transfer
    struct LayerTransferRun;
    // An HTML item released over a frame goes into it as a layer; false
    // when its page cannot be asked, so the release is a plain move.
    bool moveItemIntoFrame(const CanvasNode& item, const CanvasRect& frame, CanvasPoint drop,
                           const CanvasEditSnapshot& before);
    void transferToCanvas(const std::shared_ptr<LayerTransferRun>& run);
    void transferIntoFrame(const std::shared_ptr<LayerTransferRun>& run, const CanvasNode& destination,
                           bool centred);
    void hostTransferDestination(const std::shared_ptr<LayerTransferRun>& run, const CanvasNode& destination,
                                 bool centred);
    void scheduleTransferHostCheck(std::chrono::milliseconds delay);
    void checkTransferHost();
    void importIntoFrame(const std::shared_ptr<LayerTransferRun>& run, const CanvasNode& destination,
                         bool centred, std::shared_ptr<CanvasFrameView> view);
    void commitFrameImport(const std::shared_ptr<LayerTransferRun>& run, const Uuid& destinationID,
                           const HTMLLayerImport& imported);
    void commitTransfer(const std::shared_ptr<LayerTransferRun>& run, const Uuid& targetID,
                        const std::string& undoName);
    void failTransfer(const std::shared_ptr<LayerTransferRun>& run, const std::string& description);
    void endTransfer(const std::shared_ptr<LayerTransferRun>& run);
    void updateLayerDragPreview(const Uuid& sourceID, const CanvasRect& pageRect, CanvasPoint pagePointer);
    void endLayerDragPreview();
    void resizeNode(const Uuid& id, const CanvasRect& frame);
    CanvasFrameView* beginOptionDrag(CanvasFrameView& source, const Uuid& id);
    void endOptionDrag(const Uuid& copyID, CanvasPoint origin);
    bool canBeginWorkspaceInteraction(const Uuid& id);
    void previewInteraction(CanvasFrameView& view, std::optional<CanvasInteraction::Kind> kind,
                            std::optional<CanvasRect> frame);
    double titleHeight(const Uuid& id) const;
    void configureArtboard(CanvasFrameView& view, const CanvasNode& item,
                           const std::optional<std::filesystem::path>& baseURL, bool refreshComments);
    double htmlThumbnailPixelLimit(const CanvasNode& item) const;
    // Where HTML frames are captured for their stills: the view and kCaptureReach around it.
    CanvasRect captureReach() const;
    double componentPixelLimit(const CanvasNode& item) const;

    CanvasModel& m_model;
    MainQueue& m_queue;
    CanvasSurface& m_surface;
    CanvasViewHooks& m_hooks;

    // Activity
    bool m_isDocumentPresented = true;
    ApplicationActivity m_applicationActivity = ApplicationActivity::active;
    Timer m_backgroundSuspensionTask;

    // Collaborators
    std::optional<CanvasInteraction> m_workspaceInteraction;
    std::map<Uuid, std::string> m_workspaceEditOwners;
    std::map<Uuid, CanvasRect> m_workspacePreviewFrames;
    std::vector<RemoteCursor> m_workspaceCursors;
    std::vector<RemoteOutline> m_workspaceSelections;
    // The glide toward a followed view: target and task are set together.
    std::optional<CanvasCamera> m_workspaceFollowTarget;
    Timer m_workspaceFollowTask;
    void followWorkspacePeerStep();

    CanvasPerformance m_performance{
        m_queue, [this](DisplayTickHandler tick) { return m_surface.makeDisplayLink(std::move(tick)); }};

    // Item actions
    std::optional<CanvasEditSnapshot> m_optionDragBefore;
    std::weak_ptr<CanvasFrameView> m_optionDragSource;
    // The document before a layer drag out of a page began.
    std::optional<CanvasEditSnapshot> m_layerDragBefore;
    bool m_layerDragPreviewActive = false;
    std::optional<CanvasRect> m_layerDragPreviewFrame;
    std::optional<CanvasRect> m_layerDragTargetFrame;
    bool m_transferInProgress = false;
    // The transfer waiting for a destination page hosted off the canvas.
    std::shared_ptr<LayerTransferRun> m_transferRun;
    Timer m_transferHostWait;

    // Tool and selection
    CanvasTool m_activeTool = CanvasTool::select;
    std::set<Uuid> m_selectedNodeIDs;
    std::optional<Uuid> m_selectedID;
    std::optional<Uuid> m_playingItemID;
    CanvasPlayPresenter* m_playPresenter = nullptr;
    std::shared_ptr<CanvasFrameView> m_playView;
    bool m_commentMode = false;

    // Pointer gestures
    std::optional<DrawGesture> m_drawGesture;
    std::optional<CanvasPoint> m_marqueeStart;
    std::optional<CanvasRect> m_marqueeFrame;
    std::optional<PanStart> m_panStart;
    // The item whose outline stays after its drawing, with the outline's fill.
    std::optional<std::pair<Uuid, CanvasDrawingTool>> m_handOffOutline;
    Timer m_outlineHandOffTask;
    Timer m_firstTextEditTask;
    bool m_handMode = false;
    std::optional<Uuid> m_pointerHoveredItemID;
    bool m_spaceHeld = false;
    // A crosshair or resize cursor set by `updateResizeCursor` shows.
    bool m_resizeCursorIsActive = false;

    // Item views and the rendering budget
    FrameViews m_artboards;
    int m_componentBrowserCreationCount = 0;
    CanvasGridLayer m_grid;
    std::vector<std::shared_ptr<PooledWebView>> m_recycledPreviewWebViews;
    // Web views of captures, each in a process of its own, kept for the next capture.
    std::vector<std::shared_ptr<PooledWebView>> m_recycledCaptureWebViews;
    std::vector<std::shared_ptr<PooledWebView>> m_recycledStaticWebViews;
    int m_staticBrowserReuseCount = 0;
    StillViewMap m_thumbnails;
    // The stills of a page just replaced, off the canvas already, let go of
    // a part at a time on later turns: the new page and the endpoint's next
    // answer need not wait for thousands of them to be freed.
    std::vector<std::shared_ptr<CanvasStillView>> m_replacedStills;
    Timer m_replacedStillsRelease;
    void releaseReplacedStills();
    IdOrderedMap<std::string> m_thumbnailKeys;
    // What the last pass made the stills and their keys from.
    std::optional<StillPassInputs> m_stillPassInputs;
    // The model's change notices heard, geometry included.
    std::uint64_t m_pageNotices = 0;
    // The model's revision the stills' keys were last worked out at.
    std::uint64_t m_stillKeysRevision = 0;
    // The page the stills' keys were last worked out from: an item found as
    // it was there keeps its key, whatever else changed.
    std::shared_ptr<const std::vector<CanvasNode>> m_keyedPage;
    bool m_stillsReusedByLastReconcile = false;
    std::map<Uuid, SpilledStill> m_spilledStills;
    int m_spillsInFlight = 0;
    // Moves on with every document, so answers about an earlier one are dropped.
    unsigned m_spillGeneration = 0;
    // The widget side could not keep a picture: far stills shrink instead.
    bool m_spillingUnavailable = false;
    Timer m_stillBudgetTask;
    ComponentHTMLCache m_componentHTMLCache;
    bool m_htmlComponentPreviewsEnabled = false;
    Timer m_componentDetailTask;
    std::optional<TimePoint> m_lastComponentMotion;
    InspectorRowWarmer* m_inspectorRowWarmer = nullptr;
    std::shared_ptr<FrameAgentWorkerHost> m_frameAgentWorkers;
    std::map<Uuid, PendingImage> m_pendingComponentImages;
    std::set<Uuid> m_metadataPriorityIDs;
    std::unique_ptr<StoryControlsCache> m_storyControlsCache;
    StoryControlsPageReader m_storyControlsPageReader;
    std::map<Uuid, int> m_componentCaptureLeases;
    StoryDesignPageCapture m_storyDesignPageCapture;
    // Captures waiting for another item's capture to end, by a running number.
    std::map<int, Timer> m_captureTurnWaits;
    int m_nextCaptureTurnWait = 0;
    std::map<Uuid, TimePoint> m_componentLastUsed;
    std::set<Uuid> m_retainedComponentIDs;
    UuidSet m_componentRefreshIDs;
    std::map<Uuid, ComponentPreviewRetryState> m_componentRetries;
    Timer m_componentRetryTask;
    std::optional<Uuid> m_dominantComponentID;
    bool m_componentMemoryPressure = false;
    // Stories and design pages on screen, which share the stills' budget;
    // counted again only once the page, the camera or the viewport changed.
    struct VisibleComponents {
        // Items change without a notice too, as a restore does; the
        // revision also moves with a page switch.
        std::uint64_t revision = 0;
        CanvasCamera camera;
        CanvasRect viewport;
        std::size_t count = 0;
    };
    mutable std::optional<VisibleComponents> m_visibleComponents;
    MemoryPressureMonitor* m_memoryPressureMonitor = nullptr;
    MemoryPressureMonitor::Subscription m_componentPressureSource;
    std::optional<Uuid> m_thumbnailDocumentID;
    bool m_thumbnailReconcileAfterMotion = false;
    // Items the last pass counted as stills without making them yet, and
    // where in the model's items the next turn looks for them.
    UuidSet m_waitingStillIDs;
    struct WaitingStillsCursor {
        std::uint64_t revision = 0;
        std::size_t index = 0;
    };
    WaitingStillsCursor m_waitingStillsCursor;
    // A still made late may be captured, which only a pass starts: one
    // follows the last of them when the last pass left a capture turn over
    // that one of them may take, or when one could not be made.
    bool m_waitingStillsNeedAPass = false;
    bool m_htmlCaptureTurnsLeftOver = false;
    // HTML frames near the view that wait for a capture, in the order the
    // last pass found them, and those being captured: a capture that ends
    // starts the next without a pass over the whole page.
    struct FrameCaptureQueue {
        std::deque<Uuid> waiting;
        UuidSet issued;
        // More frames wanted a capture than were queued, or a frame queued
        // came to its turn before its still was made.
        bool truncated = false;
    };
    FrameCaptureQueue m_frameCaptureQueue;
    std::vector<Uuid> m_endedFrameCaptures;
    Timer m_frameCaptureTurn;
    static constexpr std::size_t kFrameCapturesQueued = 4096;
    bool m_componentCaptureTurnsLeftOver = false;
    Timer m_waitingStillsTask;
    // The turn after the last of them, which puts them in the page's order.
    Timer m_waitingStillsOrdering;
    // The widget side made no still for an item once: none is left for later.
    bool m_surfaceMakesNoStills = false;
    // The last reconcile left a component's capture undone for a notice over it.
    bool m_componentCapturesHeldByNotice = false;
    // Which ranking of the item views for their drawing order ran last.
    std::uint64_t m_stackingPasses = 0;
    Timer m_thumbnailRefreshTask;
    bool m_viewportReconcilePending = false;
    std::set<Uuid> m_viewportLiveFrameIDs;
    ViewportInsets m_viewportInsets;
    CanvasSize m_lastViewportBounds;
    // The page's items as last copied, and the model revision they are of.
    mutable std::shared_ptr<const std::vector<CanvasNode>> m_pageItems;
    mutable std::uint64_t m_pageItemsRevision = 0;
    // Where each id stands in that copy, made at the first lookup after a
    // change: captures look their items up one by one, and a walk of a large
    // page for each would cost every capture the page's size.
    mutable UuidMap<std::size_t> m_pageItemIndex;
    mutable std::weak_ptr<const std::vector<CanvasNode>> m_indexedPage;
    mutable std::size_t m_pageIndexBuilds = 0;
    bool m_pendingFitAll = false;
    UuidSet m_rasterizedFrameIDs;
    std::set<Uuid> m_pendingDesignPageIDs;
    // Per item, the key of the comment pins its frame view last received.
    std::map<Uuid, std::string> m_commentSyncKeys;
    ReconcileCounts m_lastReconcile;
    int m_reloadBatchDepth = 0;
    bool m_reloadPending = false;
    // A batch's pass put off until the window has drawn; any pass ends it.
    Timer m_reloadAfterFrame;
    bool m_passOwedToOpening = false;

    // Camera
    CanvasCamera m_camera;
};

// Whether component items may show captured HTML: the environment's value
// "1" turns it on; anything else leaves it to the application's own setting,
// and a missing setting means off.
bool htmlComponentPreviewsEnabled(const char* environmentValue, std::optional<bool> applicationSetting);

} // namespace morvex
