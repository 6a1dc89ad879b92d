#pragma once

#include "canvas/CanvasCamera.h"
#include "canvas/CanvasInput.h"
#include "canvas/CanvasPlayPresenter.h"
#include "canvas/CanvasSurface.h"
#include "canvas/OverlapIndex.h"
#include "canvas/ScrollCoalescing.h"
#include "canvas/SubviewOrder.h"
#include "canvas/SubviewPlaces.h"
#include "platform/MainQueue.h"
#include "preview/FrameMenu.h"
#include "speech/VoiceCommentRecorder.h"
#include "store/CanvasViewClient.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtkmm/widget.h>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Gtk {
class EventControllerLegacy;
class MessageDialog;
class PopoverMenu;
class Window;
} // namespace Gtk
namespace Gio {
class InputStream;
}
namespace Gdk {
class Drop;
class Texture;
} // namespace Gdk
namespace Gtk {
class Overlay;
}

namespace morvex {

class CanvasModel;
class MainQueue;
class PanPictures;
class CanvasViewCore;
class CanvasOverlayView;
class RemoteCursorOverlay;
class CanvasPlayOverlay;
class CanvasThumbnailView;
class FrameCardView;
class SpilledStillStore;
class StillAccessibility;
class WholeStillNodes;
struct GridTexture;

// The canvas surface of one document tab: a GTK container that draws the
// background and dot grid and holds one item view per item of the current
// page at its place under the camera (canvas y grows upward, the widget's
// downward; the conversion happens only here). Item views are widgets when
// live and drawn stills otherwise, in one child order that is the stacking
// order. Everything but the drawing and the event glue lives in the
// display-free CanvasViewCore.
//
// Make exactly one per tab, after the tab's model and before its store: it
// installs its model callbacks first, and later owners chain theirs. Main
// thread only; the model and the queue outlive the view.
class CanvasView : public Gtk::Widget,
                   public CanvasViewClient,
                   private CanvasSurface,
                   private CanvasPlayPresenter {
  public:
    // Makes the view of one item; the canvas places and stacks it. The view
    // must also be a Gtk::Widget.
    using FrameViewFactory = std::function<std::shared_ptr<CanvasFrameView>(const FrameViewSetup&)>;

    // The name of the capture-phase controller the view keeps on its window.
    static constexpr const char* kWindowMonitorName = "morvex-canvas-monitor";
    // What a story dragged from the library carries: its id, as plain bytes.
    // Besides stories the canvas takes only image files.
    static constexpr const char* kStoryDragType = "app.morvex.story";

    CanvasView(CanvasModel& model, MainQueue& queue);
    ~CanvasView() override;
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    CanvasViewCore& core() { return *m_core; }
    const CanvasViewCore& core() const { return *m_core; }
    // The view as the display-free canvas code sees it.
    CanvasSurface& surface() { return *this; }

    // Shows every item of the current page; waits for a size when the view has none.
    void fitAll();
    // For item views made from now on.
    void setFrameViewFactory(FrameViewFactory factory) { m_frameViewFactory = std::move(factory); }
    // The application gained or lost focus; live previews stop after `gracePeriod` away.
    void setApplicationActive(bool active, std::chrono::milliseconds gracePeriod);
    // The tab was shown in its window or hidden.
    void setDocumentPresented(bool presented);
    // Where a played item is shown over the dimmed canvas and its side
    // panels, while one plays; none otherwise.
    CanvasPlayOverlay* playOverlay() const { return m_playOverlay.get(); }
    // What the canvas draws of collaborators; none while there is nothing to show.
    const RemoteCursorOverlay* remotePresence() const { return m_remotePresence.get(); }

    // CanvasViewClient
    std::set<Uuid> selectedNodeIDs() const override;
    ViewportInsets viewportInsets() const override;
    void setViewportInsets(ViewportInsets insets) override;
    void updateCommentsPanelFrame() override;
    ApplicationActivity applicationActivity() const override;
    bool isShownInVisibleWindow() const override;
    void select(const std::optional<Uuid>& id, bool focusCanvas) override;
    void setCanvasSelection(const std::set<Uuid>& ids) override;
    void selectFrame(const Uuid& id) override;
    void hoverLayerFromSidebar(const std::optional<Uuid>& itemID,
                               const std::optional<std::string>& layerID) override;
    bool moveLayerFromSidebar(const std::string& layerID, const Uuid& source, const Uuid& target) override;
    void acceptEditorTool(std::string_view tool) override;
    void setTool(CanvasTool tool) override;
    void revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset) override;
    std::optional<CanvasPoint> visibleCenter() const override;
    void reload() override;
    void refreshPreviewNotices() override;
    void scheduleThumbnailReconcile() override;
    void reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& matchingStoryIDs,
                                 const std::optional<std::set<Uuid>>& matchingItemIDs) override;
    void retryItemPreview(const Uuid& itemID) override;
    void setDesignPagePending(bool pending, const Uuid& itemID) override;
    void clearPreviewSnapshot(const Uuid& itemID) override;
    void captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done) override;
    void sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                 const StringMap& values) override;
    void restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) override;
    StoryControlsReader* storyControlsReader() override;
    void setInspectorRowWarmer(InspectorRowWarmer* warmer) override;
    bool focusComment(const Uuid& commentID) override;
    void editCommentInline(const Uuid& commentID) override;

  protected:
    void root_vfunc() override;
    void unroot_vfunc() override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    // CanvasSurface
    CanvasSize boundsSize() const override;
    std::optional<double> windowBackingScale() const override;
    std::shared_ptr<CanvasFrameView> makeFrameView(const FrameViewSetup& setup) override;
    std::shared_ptr<CanvasStillView> makeStillView(const CanvasNode& item) override;
    void loadLastGoodSnapshots(
        const Uuid& documentID, std::vector<StoredPictureRequest> requests,
        std::function<void(const Uuid& itemID, std::shared_ptr<const StillImage>)> found) override;
    int lastGoodSnapshotPixelDimension(const Uuid& documentID, const Uuid& itemID,
                                       std::uint64_t fingerprint) const override;
    void spillStill(const Uuid& itemID, const std::shared_ptr<const StillImage>& image,
                    std::function<void(bool)> done) override;
    void restoreSpilledStill(const Uuid& itemID, int maximumPixels,
                             std::function<void(std::shared_ptr<const StillImage>)> done) override;
    void forgetSpilledStill(const std::optional<Uuid>& itemID) override;
    void forgetStoredPictureSize(const std::optional<Uuid>& itemID) override;
    CanvasSubview& floatingComments() override;
    std::vector<CanvasSubview*> subviews() const override;
    bool containsSubview(const CanvasSubview& view) const override;
    void insertSubview(CanvasSubview& view, CanvasSubview& sibling) override;
    void insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) override;
    void removeSubview(CanvasSubview& view) override;
    void removeSubviews(const std::vector<CanvasSubview*>& views) override;
    void setSubviews(const std::vector<CanvasSubview*>& order) override;
    void setNeedsDisplay(const std::optional<CanvasRect>& area) override;
    void setNeedsPlacement() override;
    void focusCanvas() override;
    std::optional<CanvasPoint> currentEventLocation() const override;
    std::unique_ptr<DisplayLink> makeDisplayLink(DisplayTickHandler tick) override;
    std::optional<CanvasPoint> currentPointerLocation() const override;
    bool reducesMotion() const override;
    void showRemotePresence(const std::vector<RemoteCursor>& cursors,
                            const std::vector<RemoteOutline>& outlines, bool animated) override;

    // Input (CanvasViewInput.cpp)
    void installInputControllers();
    // A point of the widget (y down) in view coordinates (y up).
    CanvasPoint viewPoint(double x, double y) const;
    // A key press in the canvas's own terms.
    static KeyInput keyInputOf(guint keyval, Gdk::ModifierType state);
    void noteManualNavigation();
    // The still a press at a view point reaches: the topmost child there,
    // when that child is a still; none when a widget or nothing lies on top.
    CanvasThumbnailView* stillAt(CanvasPoint point) const;
    // True when the still took the press.
    bool pressStill(CanvasThumbnailView& still, CanvasPoint point, int button);
    // Primary-button presses the canvas itself answers: marquee, drawing,
    // pan and Shift-click; every other press goes on to the item views.
    void installPointerGesture();
    // A pan or a Shift-click, which the pointer gesture answers even over a still.
    bool pointerGestureTakesPress(int button, Gdk::ModifierType state) const;
    // At a point of the widget (y down).
    void showStillMenu(const std::vector<FrameMenuEntry>& entries,
                       std::function<void(FrameMenuAction)> onAction, CanvasPoint at);

    // Voice comments (CanvasViewVoiceComments.cpp): Ctrl held alone over an
    // item in comment mode records a spoken comment pinned there.
    void installVoiceComments(MainQueue& queue);
    void voiceCommentKey(const Glib::RefPtr<const Gdk::Event>& event);
    std::optional<VoiceCommentRecorder::Target> voiceCommentTarget();
    void showVoiceCommentFailure(const std::string& message);

    // Story drops (CanvasViewDrop.cpp)
    void installStoryDropTarget();
    void readStoryID(const Glib::RefPtr<Gio::InputStream>& stream, std::weak_ptr<CanvasViewCore> alive,
                     const Glib::RefPtr<Gdk::Drop>& drop, CanvasPoint point);

    // Window (CanvasViewWindow.cpp)
    void attachToWindow();
    void detachFromWindow();
    // The window-wide look at every event before any view has it.
    bool monitorEvent(const Glib::RefPtr<const Gdk::Event>& event);
    // Where an event of the window lies in view coordinates; none outside the view.
    std::optional<CanvasPoint> windowEventPoint(const Glib::RefPtr<const Gdk::Event>& event) const;

    // Play (CanvasViewPlay.cpp)
    // The overlay container the canvas lies in, whose whole area a played
    // item dims; none when the canvas is laid out alone.
    Gtk::Overlay* playHost();
    bool canPresentPlay() const override;
    void presentPlay(std::shared_ptr<CanvasFrameView> view, CanvasSize size,
                     std::function<void()> onDismiss) override;
    void dismissPlay() override;

    // Drawing (CanvasViewDrawing.cpp)
    // The dotted grid's strips, uploaded, for tiles `repeats` across.
    struct GridStripTexture {
        int top = 0;
        int height = 0;
        int width = 0;
        Glib::RefPtr<Gdk::Texture> texture;
    };
    struct GridStrips {
        std::weak_ptr<const GridTexture> tile;
        int repeats = 0;
        std::vector<GridStripTexture> strips;
    };
    // Where the grid's tiles lie this frame (widget coordinates) and the
    // strips that draw them; none without a tile.
    struct GridPlacement {
        const GridStrips* strips = nullptr;
        graphene_rect_t firstTile;
        double backingScale = 1;
        int columns = 0;
        int rows = 0;
    };
    std::optional<GridPlacement> gridPlacement();
    void snapshotGrid(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const GridPlacement& grid);
    // The children this frame draws, back to front, into `m_drawnChildren`.
    void collectDrawnChildren();
    void snapshotChildren(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    // Draws `child` where nothing shows it, for the page it holds to go on rendering.
    void snapshotUnseen(Gtk::Widget& child);
    // Draws the stills gathered in `m_stillRun` a layer at a time, or each
    // whole under GTK's cairo renderer, and empties it.
    void snapshotStillRun(Gtk::Snapshot& snapshot);
    // Where the stills drawn paint every pixel (widget coordinates), the
    // background left out there.
    const std::vector<CanvasRect>& opaqueStillAreas();
    // The marquee and the outline of an item being drawn, over every item.
    void snapshotPointerOverlays(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    // Takes a child that has left the list of children out of the widget tree or the stills.
    void detachSubview(CanvasSubview& view);
    // Puts a widget or a still among the children where `insert` says.
    void placeSubview(CanvasSubview& view, const std::function<void(bool widget)>& insert);
    // Redraws when the area (view coordinates) shows on screen.
    void stillDidChange(const CanvasRect& area);
    const GridStrips* stripsFor(const std::shared_ptr<const GridTexture>& tile, int repeats);
    // A frame (view coordinates, y up) in the widget's own coordinates (y down).
    CanvasRect widgetRect(const CanvasRect& frame) const;
    void allocateChild(GtkWidget* child, const CanvasRect& placement);
    // Allocates the children that show, or showed, in `visible` (widget coordinates) at their frames.
    void placeChildren(const CanvasRect& visible);
    // Gives the stills inside `visible` (widget coordinates) their accessible stand-ins.
    void placeStillAccessibility(const CanvasRect& visible);
    // The stills whose placement (widget coordinates) meets `visible`, back
    // to front, into `m_stillsMet` (CanvasViewStillsMet.cpp).
    struct MetStill {
        SubviewOrder::Key key = 0;
        CanvasThumbnailView* still = nullptr;
        CanvasRect placement;
    };
    void collectStillsMeeting(const CanvasRect& visible);

    MainQueue& m_queue;
    std::unique_ptr<CanvasOverlayView> m_commentsPanel;
    // Collaborators' pointers and outlines (CanvasViewPresence.cpp).
    std::unique_ptr<RemoteCursorOverlay> m_remotePresence;
    FrameViewFactory m_frameViewFactory;
    std::shared_ptr<CanvasViewCore> m_core;
    std::optional<CanvasPoint> m_pointer;
    double m_pinchScale = 1;
    // Wheel steps wait for the next frame, which moves the camera once for them all.
    ScrollCoalescing m_pendingScroll;
    guint m_scrollTick = 0;
    Glib::RefPtr<Gtk::EventControllerLegacy> m_windowMonitor;
    Gtk::Window* m_window = nullptr;
    sigc::connection m_windowActivity;
    // Where each child was last allocated, in the widget's coordinates.
    std::unordered_map<const Gtk::Widget*, CanvasRect> m_allocatedFrames;
    // Every child, widgets and stills, back to front. Widgets keep the same
    // order among GTK's children, which decides where input goes.
    SubviewOrder m_subviews;
    std::unordered_set<const CanvasSubview*> m_stills;
    // Where the stills lie (view coordinates), so a frame finds those on screen without a walk.
    SubviewPlaces m_stillPlaces;
    std::unique_ptr<StillAccessibility> m_stillAccessibility;
    // The longer side of the stored picture of each item asked about, read
    // off the main thread: one entry an item, of the picture it holds now,
    // gone with its still. Shared with the reads, which may outlive the view.
    struct StoredPixelDimension {
        std::filesystem::path snapshot;
        int pixels = 0;
        std::chrono::steady_clock::time_point readAt;
        bool reading = false;
    };
    using StoredPixelDimensions = std::map<Uuid, StoredPixelDimension>;
    std::shared_ptr<StoredPixelDimensions> m_storedPixelDimensions =
        std::make_shared<StoredPixelDimensions>();
    // Where stills far from view keep their pictures; made on first use.
    std::unique_ptr<SpilledStillStore> m_spilledStills;
    bool m_spilledStillsTried = false;
    Gtk::PopoverMenu* m_stillMenu = nullptr;
    std::unique_ptr<CanvasPlayOverlay> m_playOverlay;
    std::unique_ptr<VoiceCommentRecorder> m_voiceComments;
    // Set by the speech probe, which may answer after the view is gone.
    std::shared_ptr<bool> m_voiceCommentsAvailable = std::make_shared<bool>(false);
    std::unique_ptr<Gtk::MessageDialog> m_voiceCommentAlert;
    Gtk::Overlay* m_playOverlayHost = nullptr;
    // The camera the children were last placed for.
    std::optional<CanvasCamera> m_placedCamera;
    // Children are being placed; a placement asked for meanwhile follows.
    bool m_placing = false;
    bool m_placementPending = false;
    // What the frame being drawn holds, kept from frame to frame for its room.
    struct DrawnChild {
        CanvasSubview* view = nullptr;
        // The same view, when it is a still.
        CanvasThumbnailView* still = nullptr;
        CanvasRect placement;
    };
    // Draws `child`, a still, as one node moved to its place.
    void snapshotWholeStill(Gtk::Snapshot& snapshot, const DrawnChild& child);
    std::vector<DrawnChild> m_drawnChildren;
    std::vector<MetStill> m_stillsMet;
    std::vector<CanvasSubview*> m_stillsNear;
    // Stills next to each other in the child order, drawn together a layer
    // at a time, and where their upper layers draw.
    std::vector<const DrawnChild*> m_stillRun;
    OverlapIndex m_stillRunUpperLayers;
    // Stills drew stand-ins for copies at the size they show, which the
    // frame this timer asks for makes once the zoom holds.
    bool m_stillsAwaitCopies = false;
    Timer m_exactCopiesFrame;
    std::vector<CanvasRect> m_opaqueAreas;
    // Uploaded grid strips, for as many tiles as the grid keeps.
    std::vector<GridStrips> m_gridStrips;
    std::unique_ptr<PanPictures> m_panPictures;
    // Under the cairo renderer, what each still of the last frame was drawn with.
    std::unique_ptr<WholeStillNodes> m_wholeStillNodes;
};

} // namespace morvex
