#pragma once

#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasInput.h"
#include "platform/MainQueue.h"
#include "preview/ArtboardGeometry.h"
#include "preview/FrameHandles.h"
#include "preview/FrameMenu.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewContent.h"
#include "preview/PreviewCovers.h"
#include "preview/PreviewDesignEditorBridge.h"
#include "preview/PreviewFrameSurface.h"
#include "preview/PreviewPresentation.h"
#include "preview/TaskSlot.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

struct PreviewMessage;

// A live artboard view without its widget: the web view it owns and
// replaces, what it loads and when it reloads, the conversation with the
// page, the covers over the page, snapshots, suspension, and the mouse
// gestures on the frame. It drives the widget through PreviewFrameSurface
// and reads and writes the shared fields of the CanvasFrameView it belongs
// to, so all of it runs without a display. Main thread only.
//
// Made only as a shared object: its asynchronous work holds it weakly and
// does nothing once it is gone.
class PreviewFrameViewCore final : public PreviewBrowserDelegate,
                                   public std::enable_shared_from_this<PreviewFrameViewCore> {
    struct Passkey {};

  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr const char* kPreviewHandlerName = "morvexPreview";

    // One press, drag or release of the primary button, or a move of the pointer.
    struct Pointer {
        // In the frame's own coordinates (origin top-left, y down).
        CanvasPoint point;
        // In window coordinates turned to the canvas's direction (y up).
        CanvasPoint windowLocation;
        KeyModifiers modifiers;
        int clickCount = 1;
    };

    // `view` and `surface` are the widget; both outlive the core. Builds the
    // first web view and loads the item.
    static std::shared_ptr<PreviewFrameViewCore> create(CanvasFrameView& view, PreviewFrameSurface& surface,
                                                        MainQueue& queue, const FrameViewSetup& setup);
    PreviewFrameViewCore(Passkey, CanvasFrameView& view, PreviewFrameSurface& surface, MainQueue& queue,
                         const FrameViewSetup& setup);
    ~PreviewFrameViewCore() override;
    PreviewFrameViewCore(const PreviewFrameViewCore&) = delete;
    PreviewFrameViewCore& operator=(const PreviewFrameViewCore&) = delete;

    // ---- Web view and retirement (PreviewFrameViewCore.cpp)

    const std::shared_ptr<PreviewBrowser>& webView() const { return m_webView; }
    const std::shared_ptr<PreviewBrowser>& representationCover() const { return m_representationCover; }
    const PreviewPresentation& presentation() const { return m_presentation; }
    PreviewDesignEditorBridge& designEditorBridge() { return *m_designEditorBridge; }
    // Retires the view and hands its web view back, blank, for reuse.
    std::shared_ptr<PooledWebView> releaseWebViewForReuse();
    // The flag the canvas just assigned on the view.
    void flagDidChange(FrameViewFlag flag);
    // The view left its parent: its pending work ends.
    void didLeaveSuperview();

    // ---- Content (PreviewFrameViewCoreUpdate.cpp)

    void update(const FrameViewUpdate& update);
    const std::string& previewMessageToken() const { return m_previewMessageToken; }
    int renderGeneration() const { return m_renderGeneration; }
    const std::string& loadedContentKey() const { return m_loadedContentKey; }
    const std::optional<std::string>& lastStoryURL() const { return m_lastStoryURL; }
    const TypedValues& typedPreviewArgs() const { return m_typedPreviewArgs; }
    const TypedValues& typedPreviewGlobals() const { return m_typedPreviewGlobals; }
    bool livePreviewEnabled() const { return m_livePreviewEnabled; }
    // What the canvas's retry does before it updates the view again.
    void prepareRetry();

    // ---- Page protocol (PreviewFrameViewCoreProtocol.cpp)

    const std::set<std::string>& knownArgKeys() const { return m_knownArgKeys; }
    const std::optional<PreviewNotice>& localRenderFailure() const { return m_localRenderFailure; }
    // Why the web page's address is not loaded; none for anything that loads.
    const std::optional<std::string>& refusedAddress() const { return m_refusedAddress; }

    // ---- Navigation (PreviewFrameViewCoreNavigation.cpp)

    const std::optional<PreviewNotice>& navigationFailure() const { return m_navigationFailure; }
    PolicyDecision decidePolicy(PreviewBrowser& browser, const std::string& url,
                                NavigationType type) override;
    void browserDidCommit(PreviewBrowser& browser) override;
    void browserDidFinish(PreviewBrowser& browser) override;
    void browserDidFail(PreviewBrowser& browser, const Error& error) override;
    void browserProcessDidTerminate(PreviewBrowser& browser) override;

    // ---- Presentation (PreviewFrameViewCorePresentation.cpp)

    const PreviewCovers& covers() const { return m_covers; }
    const std::optional<PreviewNotice>& displayedNotice() const { return m_displayedNotice; }
    const std::optional<PreviewNotice>& connectionNotice() const { return m_connectionNotice; }
    const std::shared_ptr<const StillImage>& lastGoodImage() const { return m_lastGoodImage; }
    const std::shared_ptr<const StillImage>& loadingPreviewImage() const { return m_loadingPreviewImage; }
    bool isPreviewSuspended() const { return m_isPreviewSuspended; }
    const std::optional<std::filesystem::path>& snapshotURL() const { return m_snapshotURL; }
    // Something is laid over the page: a cover, a still image or a notice.
    bool isLoadingPresentationCovered() const;
    void showLoadingPreview(std::shared_ptr<const StillImage> image);
    void setPreviewSuspended(bool suspended, std::shared_ptr<const StillImage> image);
    // A still image of the page for the background: the last good one, or a fresh snapshot.
    void captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done);
    void configureSnapshotCache(const Uuid& documentID);
    void clearSnapshot();
    // The notice's own buttons.
    void previewRecovery();
    void previewHelp();

    // ---- Static component previews (PreviewFrameViewCoreStatic.cpp)

    // The live page may be captured and shown as still markup now: requested
    // for a story or design page that shows its own page, neither playing nor
    // held by a gesture, and not rejected since its last load.
    bool canMakeStaticPreview() const;
    bool staticPreviewRejected() const { return m_staticPreviewRejected; }

    // ---- Chrome and gestures (PreviewFrameViewCoreGestures.cpp)

    bool isLooseLayer() const { return m_isLooseLayer; }
    bool isPresentationPreview() const { return m_isPresentationPreview; }
    bool isStory() const { return m_isStory; }
    bool isLocalComponent() const { return m_isLocalComponent; }
    bool isHTMLPreview() const { return m_isHTMLPreview; }
    bool hasNestedLayers() const { return m_hasNestedLayers; }
    // White content is painted behind a frame whose root element is white.
    bool hasWhiteContent() const { return m_whiteContent; }
    const std::string& title() const { return m_title; }
    const std::string& typeName() const { return m_typeName; }
    const std::optional<std::string>& titleIconSymbol() const { return m_titleIconSymbol; }
    const std::optional<std::string>& secondaryTitleIcon() const { return m_secondaryTitleIcon; }
    double titleBand() const;
    bool isMovingOrResizing() const { return m_moveStart || m_resizeStart; }
    bool ownsInteraction() const;
    // The pointer pressed on the frame (its hit test chose the frame). Answers
    // the cursor to show, if any. `allowsGeometry` is false for a press that
    // landed on the item's still thumbnail: it selects but never moves.
    std::optional<std::string> mouseDown(const Pointer& pointer, bool allowsGeometry);
    std::optional<std::string> mouseDragged(const Pointer& pointer);
    std::optional<std::string> mouseUp(const Pointer& pointer);
    // The cursor for a point of the frame: a resize cursor over a handle
    // region, the open hand over the title strip, none elsewhere.
    std::optional<std::string> cursorAt(CanvasPoint point) const;
    std::optional<FrameHandle> resizeHandle(CanvasPoint point) const;
    void cancelMoveGesture();
    // The handles show and the ring is the accent colour.
    bool showsHandles() const { return m_isSelected; }
    // A click that landed on the item's still thumbnail while it has this view.
    void activateFromThumbnail(const Pointer& pointer);

    // ---- Actions, play and zoom (PreviewFrameViewCoreActions.cpp)

    const ScaleHostGeometry& scaleHost() const { return m_scaleHost; }
    bool isPlaying() const { return m_isPlaying; }
    // The copy-reference button shows its "copied" state.
    bool referenceCopied() const { return m_referenceCopied; }
    void applyWebViewZoom();
    void updateGeometry(const CanvasNode& item, double scale);
    // Building the menu selects the item first.
    std::vector<FrameMenuEntry> artboardMenu();
    void perform(FrameMenuAction action);
    void copyLink();
    void copyReference();
    void togglePlay();

  private:
    struct ResizeStart {
        FrameHandle handle;
        CanvasPoint point;
        CanvasRect frame;
    };
    struct MoveStart {
        CanvasPoint point;
        CanvasPoint origin;
        bool duplicate = false;
    };
    struct InspectionPress {
        CanvasPoint point;
        bool dragged = false;
    };

    const Uuid& itemID() const { return m_view.itemID(); }
    std::weak_ptr<PreviewFrameViewCore> weakSelf() { return weak_from_this(); }

    // Construction and web views
    PreviewBrowserSettings browserSettings(bool staticSurface) const;
    void adoptOrMakeBrowser(const FrameViewSetup& setup);
    void attachBrowser(const std::shared_ptr<PreviewBrowser>& browser);
    void detachBrowser(PreviewBrowser& browser);
    void replaceBrowser(bool staticHTML);
    void showBrowsers();
    void cancelPendingWork();

    // Content
    void loadStoryURL(const std::string& url);
    void updateDesignEditor(const CanvasNode& item, double scale);
    // Hands the page editor's reports to the canvas (PreviewFrameViewCoreDesignEditor.cpp).
    void connectDesignEditor();
    void reload(const PreviewContentPlan& plan, bool geometryChanged);
    void holdRefusedAddress(bool geometryChanged);
    // Measures the rendered story for a pending size request, once at a time.
    void measureInitialStorySize();
    void storySizeMeasured(TaskSlot::Ticket ticket, const PreviewBrowser* browser, const Uuid& request,
                           const std::string& contentKey, Result<std::string> answer);

    // Protocol
    void installControlOverrides(bool isLivePreview);
    void receivedPreviewMessage(const PreviewBrowser* browser, const std::string& json);
    void receivedPreviewState(const PreviewMessage& message);
    void renderFailed(const PreviewMessage& message);
    void renderReady();
    void settleFailure(TaskSlot::Ticket ticket, int generation, std::string message, std::string kind);

    // Navigation
    bool isCurrent(const PreviewBrowser& browser) const { return m_webView.get() == &browser; }
    void previewFailed(const std::optional<Error>& error);
    // A story's load that has not committed after a while is made afresh
    // once, then counts as failed; `attempt` counts from 0.
    void watchNavigation(const std::string& url, int attempt);
    void navigationStalled(TaskSlot::Ticket ticket, const std::string& url, int attempt);

    // Presentation
    void showNotice(const std::optional<PreviewNotice>& notice);
    void finishPreviewPresentation();
    bool isHandoffCurrent(TaskSlot::Ticket ticket, int generation) const;
    // The picture that proves the page has drawn; `attempt` counts from 0.
    void takeHandoffPicture(TaskSlot::Ticket ticket, int generation, int attempt);
    void completeHandoff(TaskSlot::Ticket ticket, int generation);
    void scheduleSnapshot();
    // Waits for a running size measurement, then reads the story's controls
    // once per page load, then captures.
    void takeScheduledSnapshot(TaskSlot::Ticket ticket, int generation);
    void readStoryControlsThenSnapshot(TaskSlot::Ticket ticket, int generation);
    void captureScheduledSnapshot(TaskSlot::Ticket ticket, int generation);
    void snapshotArrived(TaskSlot::Ticket ticket, int generation, double limit,
                         std::shared_ptr<const StillImage> image);
    // Gives up the thumbnail after the deadline of a page that never becomes
    // ready, or after `deadline` from now for one that rendered.
    void scheduleThumbnailTimeout(std::optional<std::chrono::milliseconds> deadline = std::nullopt);
    void capturesThumbnailDidChange(bool captures);
    // Asks the loaded page every second whether it still answers (a
    // capture's only until its story has rendered), and moves a page that
    // stops out of the way of the others (PreviewFrameViewCoreResponsiveness.cpp);
    // first after a second unless `askNow`.
    void watchResponsiveness(bool askNow = false);
    void askWhetherPageAnswers(int watch);
    void pageStoppedAnswering();
    // A live page that held a process of its own: it ends, and the artboard
    // says so until a retry.
    void pageHeldItsProcess();
    // What an artboard that stopped its page, or never started it, shows and
    // reports until a retry.
    void standApartAsNeverYielding();
    // Whether the plan loads a page this run found never yielding: a capture
    // of it then gives up without loading it anywhere; a live view of it, or
    // any view of the same story with other args, loads only in a process of
    // its own.
    bool holdsBackKnownNeverYielding(const PreviewContentPlan& plan);
    // Reports the capture failed for good once the canvas has done handing
    // the view its flags.
    void reportNeverYieldsSoon();
    // A fresh web view, in a process no other view shares, with nothing loaded.
    void startInProcessOfItsOwn();
    // The page's process was ended for a page that held it: the page loads
    // again in a process of its own. False when it has nothing to load again.
    bool restartAfterProcessEndedOnPurpose();
    void snapshotWorkerDidChange(bool worker);
    double backingScale() const;
    // The snapshot width, in pixels, whose longer side is `pixelLimit`.
    int snapshotPixelWidth(double pixelLimit) const;
    void reportThumbnail(std::shared_ptr<const StillImage> image);

    // Static component previews
    void staticPreviewRequestDidChange(bool requested);
    // Runs the capture script after a snapshot, which it then reports.
    void captureStaticMarkup(TaskSlot::Ticket ticket, int generation,
                             std::shared_ptr<const StillImage> image);
    void staticMarkupCaptured(TaskSlot::Ticket ticket, int generation,
                              std::shared_ptr<const StillImage> image, Result<std::string> answer);
    void useStaticPreview(const std::string& html);
    void rejectStaticPreview();

    // Gestures and chrome
    CanvasRect contentRect() const;
    void isSelectedDidChange();
    void isPlayingDidChange();
    void updateNativeFocusPolicy();

    CanvasFrameView& m_view;
    PreviewFrameSurface& m_surface;
    MainQueue& m_queue;
    std::function<void(const Uuid&)> m_onBrowserNavigation;

    // Identity and kind
    std::optional<HTMLCanvasKind> m_canvasKind;
    bool m_isLooseLayer = false;
    bool m_hasNestedLayers = false;
    bool m_isStory = false;
    bool m_isLocalComponent = false;
    bool m_isHTMLPreview = false;
    bool m_isPresentationPreview = false;
    double m_canvasRenderingScale = 1;
    bool m_whiteContent = false;

    // Title bar
    std::string m_title;
    std::string m_typeName;
    std::optional<std::string> m_titleIconSymbol;
    std::optional<std::string> m_secondaryTitleIcon;
    bool m_referenceCopied = false;
    Timer m_copyFeedback;

    // The flags the canvas assigns, as last applied, so a repeat does nothing.
    bool m_isSelected = false;
    bool m_commentMode = false;
    bool m_isPlaying = false;
    bool m_staticPreviewRequested = false;
    bool m_capturesThumbnail = false;
    bool m_isSnapshotWorker = false;

    // Web views
    std::shared_ptr<PreviewBrowser> m_webView;
    std::shared_ptr<PreviewBrowser> m_representationCover;
    std::shared_ptr<PreviewDataStore> m_componentDataStore;
    std::unique_ptr<PreviewDesignEditorBridge> m_designEditorBridge;

    // Presentation
    PreviewPresentation m_presentation;
    PreviewCovers m_covers;
    std::optional<PreviewNotice> m_displayedNotice;
    std::optional<PreviewNotice> m_connectionNotice;
    std::optional<PreviewNotice> m_navigationFailure;
    std::optional<PreviewNotice> m_localRenderFailure;
    std::optional<std::string> m_refusedAddress;
    std::string m_branchContext;
    std::shared_ptr<const StillImage> m_loadingPreviewImage;
    std::shared_ptr<const StillImage> m_lastGoodImage;
    bool m_isPreviewSuspended = false;
    int m_suspensionGeneration = 0;
    // Shown over everything while suspended; none when not in the view.
    std::optional<std::shared_ptr<const StillImage>> m_backgroundPreview;
    TaskSlot m_liveHandoffTask;
    TaskSlot m_failureSettleTask;
    TaskSlot m_thumbnailTimeoutTask;
    // The next question the page is asked, of the watch counted last.
    TaskSlot m_responsivenessTask;
    int m_responsivenessWatch = 0;
    // Pages of this view run in a process of their own, since one of them
    // was in a process that some page held.
    bool m_needsProcessOfItsOwn = false;
    // The live page held its own process and was ended; cleared by a retry.
    bool m_heldItsProcess = false;
    TaskSlot m_snapshotTask;

    // Snapshots and static markup
    std::optional<std::filesystem::path> m_snapshotURL;
    // The document the snapshot store keeps this view's pictures under, and
    // what the item holds now (`storedPictureFingerprint`): the picture kept
    // is always one of what the item shows.
    std::optional<Uuid> m_snapshotDocumentID;
    std::uint64_t m_pictureFingerprint = 0;
    std::set<std::string> m_knownArgKeys;
    std::optional<std::string> m_initialStaticHTML;
    std::optional<std::string> m_lastStoryURL;
    bool m_staticPreviewRejected = false;
    bool m_allowsStaticAuthoring = false;
    bool m_allowsStaticScripts = false;

    // Page protocol and content
    std::string m_previewMessageToken;
    int m_renderGeneration = 0;
    // The current document has said it rendered (or, for a page that never
    // says, finished loading); it will not say so again.
    bool m_documentRendered = false;
    TypedValues m_typedPreviewArgs;
    TypedValues m_typedPreviewGlobals;
    bool m_livePreviewEnabled = false;
    bool m_allowsEditingFocus = false;
    std::string m_loadedContentKey;
    // What was loaded last, to load again after its process was ended.
    std::optional<PreviewContentPlan> m_loadedPlan;
    std::optional<std::string> m_metadataStoryID;
    std::optional<TimePoint> m_navigationRequestedAt;
    TaskSlot m_navigationStallTask;
    std::optional<Uuid> m_storySizeRequest;
    std::optional<std::string> m_sizingStoryID;
    TaskSlot m_sizingTask;

    // Gestures and geometry
    std::optional<ResizeStart> m_resizeStart;
    std::optional<MoveStart> m_moveStart;
    std::optional<InspectionPress> m_inspectionPress;
    CanvasFrameView* m_optionDragCopy = nullptr;
    ScaleHostGeometry m_scaleHost;
    // The zoom the page renders at, when it last settled; at least 1.
    double m_settledPageZoom = 1;
    double m_pendingPageZoom = 1;
    Timer m_pageZoomSettle;
};

} // namespace morvex
