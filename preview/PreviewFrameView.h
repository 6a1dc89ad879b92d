#pragma once

#include "canvas/CanvasFrameView.h"
#include "preview/FrameHitTest.h"
#include "preview/PreviewFrameSurface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <memory>

namespace Gtk {
class EventControllerLegacy;
class PopoverMenu;
} // namespace Gtk

namespace morvex {

class ArtboardScaleHost;
class FrameCommentPins;
class MainQueue;
class PreviewFrameViewCore;
class PreviewNoticeView;
class PreviewProcessGroup;

// The live view of one canvas item (a story, web page, design page, HTML
// frame or loose HTML layer): its own web view under a title bar, inside a
// clipping content area, with covers and notices over it, the selection
// ring and resize handles, and the mouse gestures of a frame. The
// behaviour lives in PreviewFrameViewCore; this widget shows it and turns
// GTK events into its gestures. The canvas places it like any item view.
//
// Its web views run in the web process of `processGroup`, the live views of
// one document; without a group each view starts a process of its own.
//
// Main thread only; `queue` outlives the view.
class PreviewFrameView : public Gtk::Widget, public CanvasFrameView, private PreviewFrameSurface {
  public:
    PreviewFrameView(const FrameViewSetup& setup, MainQueue& queue,
                     std::shared_ptr<PreviewProcessGroup> processGroup = nullptr);
    ~PreviewFrameView() override;
    PreviewFrameView(const PreviewFrameView&) = delete;
    PreviewFrameView& operator=(const PreviewFrameView&) = delete;

    PreviewFrameViewCore& core() { return *m_core; }
    const PreviewFrameViewCore& core() const { return *m_core; }
    // The page's web view, as GTK holds it.
    GtkWidget* webViewWidget() const;
    ArtboardScaleHost& scaleHost() { return *m_scaleHost; }
    // The notice card, once a notice was shown.
    PreviewNoticeView* noticeView() const { return m_notice.get(); }

    // CanvasFrameView
    bool isMovingOrResizing() const override;
    void cancelMoveGesture() override;
    bool ownsInteraction() const override;
    DesignEditorBridge* designEditorBridge() override;
    void update(const FrameViewUpdate& update) override;
    void prepareRetry() override;
    void clearSnapshot() override;
    std::shared_ptr<PooledWebView> releaseWebViewForReuse() override;
    void setPreviewSuspended(bool suspended, std::shared_ptr<const StillImage> image) override;
    void showLoadingPreview(std::shared_ptr<const StillImage> image) override;
    void configureSnapshotCache(const Uuid& documentID) override;
    FramePresentation presentation() const override;
    void captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done) override;
    FrameViewResourceState resourceState() const override;
    void activateFromThumbnail(CanvasPoint point) override;
    std::vector<FrameMenuEntry> artboardMenu() override;
    void performMenuAction(FrameMenuAction action) override;
    void updateComments(const std::vector<CanvasComment>& comments) override;
    void layoutCommentOverlays() override;
    void raiseCommentOverlays() override;
    void applyWebViewZoom() override;
    void layoutCommentPeek() override;
    void beginEditing(const Uuid& commentID) override;
    std::optional<CanvasPoint> commentPointAt(CanvasPoint viewPoint) const override;
    void commentElementAt(CanvasPoint point,
                          std::function<void(std::optional<CanvasComment::Element>)> done) override;
    // The pins, peek and composer of the item's comments.
    FrameCommentPins& commentPins() { return *m_commentPins; }
    void setNeedsLayout() override { queue_allocate(); }

  protected:
    void flagDidChange(FrameViewFlag flag) override;
    void frameDidChange() override;
    void framePlacedByCanvas() override {}
    void hiddenDidChange() override;

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    class ContentClip;
    class HitLayer;
    class Handle;

    // PreviewFrameSurface
    std::shared_ptr<PreviewBrowser> makeBrowser(const PreviewBrowserSettings& settings) override;
    std::shared_ptr<PreviewDataStore> makeDataStore() override;
    void showBrowsers(const std::shared_ptr<PreviewBrowser>& page,
                      const std::shared_ptr<PreviewBrowser>& representationCover) override;
    void showCovers(const PreviewCovers& covers) override;
    void showBackgroundPreview(const std::optional<std::shared_ptr<const StillImage>>& image) override;
    void showScaleHost(const ScaleHostGeometry& geometry) override;
    void chromeDidChange() override;
    std::optional<double> windowBackingScale() const override;
    bool copyToClipboard(const std::string& text) override;
    void openExternally(const std::string& url) override;
    void focusCanvas() override;
    std::shared_ptr<const StillImage> loadSnapshot(const std::filesystem::path& file,
                                                   int maximumPixels) override;
    void saveSnapshotInBackground(std::shared_ptr<const StillImage> image,
                                  const std::filesystem::path& file) override;

    // Chrome (PreviewFrameViewChrome.cpp)
    void buildChrome();
    void updateChrome();
    void layoutNotice();

    // Input (PreviewFrameViewInput.cpp)
    void installInput();
    bool handleEvent(const Glib::RefPtr<const Gdk::Event>& event);
    FrameHitState hitState() const;
    // The frame takes a primary press at this point rather than what lies there.
    bool takesPress(double x, double y) const;
    void updateCursor(double x, double y);
    // Presses close in time and place count as one double (or triple) click.
    int countClick(std::uint32_t time, double x, double y);
    void showMenu(std::optional<CanvasPoint> at);

    MainQueue& m_queue;
    std::unique_ptr<ContentClip> m_contentClip;
    std::unique_ptr<ArtboardScaleHost> m_scaleHost;
    std::unique_ptr<PreviewNoticeView> m_notice;
    std::unique_ptr<HitLayer> m_hitLayer;
    std::unique_ptr<FrameCommentPins> m_commentPins;
    Gtk::Label m_titleLabel;
    Gtk::Button m_titleIcon;
    Gtk::Button m_copyReferenceButton;
    Gtk::Button m_playButton;
    std::array<std::unique_ptr<Handle>, 4> m_handles;
    Gtk::PopoverMenu* m_menu = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions;
    Glib::RefPtr<Gtk::EventControllerLegacy> m_input;
    // A press the frame took, until its release.
    bool m_tracking = false;
    std::uint32_t m_lastPressTime = 0;
    CanvasPoint m_lastPress;
    int m_clickCount = 0;
    std::shared_ptr<PreviewBrowser> m_page;
    std::shared_ptr<PreviewBrowser> m_representationCover;
    std::shared_ptr<PreviewProcessGroup> m_processGroup;
    // Declared last: made once the widgets it drives exist, gone before them.
    std::shared_ptr<PreviewFrameViewCore> m_core;
};

// Makes live artboard views for a canvas: give it to CanvasView::setFrameViewFactory.
// The views of one factory share one web process, so make one per document;
// pass the document's `processGroup` to share it with its other live views
// (off-screen capture views), none for a group of the factory's own.
std::function<std::shared_ptr<CanvasFrameView>(const FrameViewSetup&)>
previewFrameViewFactory(MainQueue& queue, std::shared_ptr<PreviewProcessGroup> processGroup = nullptr);

} // namespace morvex
