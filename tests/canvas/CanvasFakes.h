#pragma once

#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasStillView.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignEditorBridge.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// A page editor that records what the canvas asks of it.
class FakeBridge : public DesignEditorBridge {
  public:
    bool isEnabled = true;
    bool selection = false;
    std::string tool = "move";
    std::vector<std::string> calls;

    bool enabled() const override { return isEnabled; }
    void install(bool force) override { calls.push_back(force ? "install:forced" : "install"); }
    const std::string& selectedTool() const override { return tool; }
    void setTool(std::string_view name) override;
    void setActive(bool active, double zoom) override;
    void command(std::string_view action, const StringMap& values) override;
    void restoreHistory(const DesignHistoryState&) override { calls.push_back("restoreHistory"); }
    bool hasSelection() const override { return selection; }
    bool editingText = false;
    bool isEditingText() const override { return editingText; }

    // Layer transfer: each request waits here until the test answers it.
    struct ImportRequest {
        HTMLLayerTransfer transfer;
        CanvasPoint origin;
        CanvasPoint drop;
        bool rootOnly = false;
        std::function<void(Result<HTMLLayerImport>)> done;
    };
    std::vector<std::function<void(Result<HTMLLayerTransfer>)>> exports;
    std::vector<std::function<void(Result<void>)>> readinessWaits;
    std::vector<ImportRequest> imports;
    void exportLayer(const std::string& id, std::function<void(Result<HTMLLayerTransfer>)> done) override {
        calls.push_back("exportLayer:" + id);
        exports.push_back(std::move(done));
    }
    void exportCanvasItem(bool frame, std::function<void(Result<HTMLLayerTransfer>)> done) override {
        calls.push_back(frame ? "exportCanvasItem:frame" : "exportCanvasItem");
        exports.push_back(std::move(done));
    }
    void prepareImport(const HTMLLayerTransfer& transfer, CanvasPoint origin, CanvasPoint drop, bool rootOnly,
                       std::function<void(Result<HTMLLayerImport>)> done) override {
        imports.push_back({transfer, origin, drop, rootOnly, std::move(done)});
    }
    void prepareForLayerImport(std::function<void(Result<void>)> done) override {
        readinessWaits.push_back(std::move(done));
    }

    // Agent requests: each is recorded and answered at once by
    // `answerAgentRequest` (unset: refused as a page would).
    bool snapshot = true;
    std::vector<nlohmann::json> agentRequests;
    std::function<Result<std::string>(const nlohmann::json&)> answerAgentRequest;
    bool hasSnapshot() const override { return snapshot; }
    void configure(bool enabled, bool composition, const std::optional<std::string>& edits, bool active,
                   double zoom) override;
    void agentRequest(const nlohmann::json& request, std::function<void(Result<std::string>)> done) override;
};

// A frame view that records what the canvas does to it. Counts its living
// instances, so a test can tell a leaked view from a dropped one.
class FakeFrameView : public CanvasFrameView {
  public:
    static int alive;

    explicit FakeFrameView(const FrameViewSetup& setup);
    ~FakeFrameView() override;

    FrameViewSetup setup;
    bool moving = false;
    bool owns = false;
    std::unique_ptr<FakeBridge> bridge;
    std::vector<FrameViewUpdate> updates;
    std::vector<std::vector<CanvasComment>> commentLists;
    std::vector<FrameViewFlag> flags;
    std::vector<std::string> calls;
    std::optional<bool> suspended;
    std::shared_ptr<const StillImage> suspendedImage;
    int releases = 0;
    // What a release hands back, the same each time.
    std::shared_ptr<PooledWebView> webView = std::make_shared<PooledWebView>();
    // For each retry, how many updates the view had received before it.
    std::vector<std::size_t> retriesAfterUpdates;

    int count(const std::string& call) const;

    bool isMovingOrResizing() const override { return moving; }
    void cancelMoveGesture() override {
        moving = false;
        calls.push_back("cancelMoveGesture");
    }
    bool ownsInteraction() const override { return owns; }
    DesignEditorBridge* designEditorBridge() override { return bridge.get(); }
    // Lays out at the item's size and zoom, as a real view does.
    void update(const FrameViewUpdate& update) override;
    void prepareRetry() override { retriesAfterUpdates.push_back(updates.size()); }
    void clearSnapshot() override { calls.push_back("clearSnapshot"); }
    std::shared_ptr<PooledWebView> releaseWebViewForReuse() override;
    void setPreviewSuspended(bool on, std::shared_ptr<const StillImage> image) override;
    void showLoadingPreview(std::shared_ptr<const StillImage>) override {
        calls.push_back("showLoadingPreview");
    }
    void configureSnapshotCache(const Uuid&) override { calls.push_back("configureSnapshotCache"); }
    void updateComments(const std::vector<CanvasComment>& comments) override {
        commentLists.push_back(comments);
    }
    void layoutCommentOverlays() override { calls.push_back("layoutCommentOverlays"); }
    void raiseCommentOverlays() override { calls.push_back("raiseCommentOverlays"); }
    void applyWebViewZoom() override { calls.push_back("applyWebViewZoom"); }
    void layoutCommentPeek() override { calls.push_back("layoutCommentPeek"); }
    void setNeedsLayout() override { calls.push_back("setNeedsLayout"); }
    // What the view reports of its page; a test sets it.
    FramePresentation shownPresentation{FramePresentation::Phase::ready, FramePresentation::Surface::runtime};
    FrameViewResourceState resources;
    FramePresentation presentation() const override { return shownPresentation; }
    // What a background capture answers; with `deferBackgroundCapture` the
    // answer waits in `pendingBackgroundCapture` for the test to give it.
    std::shared_ptr<const StillImage> backgroundPreview;
    bool deferBackgroundCapture = false;
    std::function<void(std::shared_ptr<const StillImage>)> pendingBackgroundCapture;
    int backgroundCaptures = 0;
    std::vector<CanvasPoint> thumbnailActivations;
    void captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done) override;
    void activateFromThumbnail(CanvasPoint point) override { thumbnailActivations.push_back(point); }
    std::vector<FrameMenuEntry> menu{{"Duplicate", FrameMenuAction::duplicate}};
    std::vector<FrameMenuAction> performed;
    std::vector<FrameMenuEntry> artboardMenu() override { return menu; }
    void performMenuAction(FrameMenuAction action) override { performed.push_back(action); }
    FrameViewResourceState resourceState() const override { return resources; }

  protected:
    void flagDidChange(FrameViewFlag flag) override { flags.push_back(flag); }
};

class FakeImage : public StillImage {
  public:
    FakeImage() = default;
    explicit FakeImage(int longerSide) : pixels(longerSide) {}
    // The longer side in pixels; 0 leaves it to the still that shows it.
    int pixels = 0;
};

class FakeStillView : public CanvasStillView {
  public:
    std::shared_ptr<const StillImage> image;
    bool failed = false;
    bool selected = false;
    std::string placeholder;
    std::string title;
    std::string symbol;
    std::optional<std::string> secondarySymbol;
    double limit = kDefaultMaximumPixelDimension;
    // What the fake reports for an image that does not say its size.
    int imagePixels = 0;
    // The longer side of a sized image as drawn, within the limit it was set under.
    int shownPixels = 0;

    std::shared_ptr<const StillImage> storedImage() const override { return image; }
    void setImage(std::shared_ptr<const StillImage> shown) override;
    bool isFailed() const override { return failed; }
    void setFailed(bool on) override { failed = on; }
    void setPlaceholder(std::string text) override { placeholder = std::move(text); }
    void setTitle(std::string text) override { title = std::move(text); }
    void setIconSymbols(std::string name, std::optional<std::string> secondary) override {
        symbol = std::move(name);
        secondarySymbol = std::move(secondary);
    }
    void setSelected(bool on) override { selected = on; }
    double maximumPixelDimension() const override { return limit; }
    void setMaximumPixelDimension(double value) override { limit = value; }
    void limitPixelDimension(double value) override;
    int imageMaximumPixelDimension() const override {
        return image ? (shownPixels ? shownPixels : imagePixels) : 0;
    }
    std::size_t pixelBytes() const override {
        auto side = static_cast<std::size_t>(imageMaximumPixelDimension());
        return side * side * 4;
    }
};

// A child that is not an item view (an overlay).
class PlainSubview : public CanvasSubview {};

// The widget side as a list of children in drawing order.
class RecordingSurface : public CanvasSurface {
  public:
    CanvasSize size{1000, 700};
    std::optional<double> backingScale;
    std::vector<CanvasSubview*> children;
    PlainSubview commentsPanel;
    // Views made so far, not kept alive by the list.
    std::vector<std::weak_ptr<FakeFrameView>> made;
    // Runs on every view made, before the canvas sees it.
    std::function<void(FakeFrameView&)> prepare;
    int wholeRedraws = 0;
    std::vector<CanvasRect> redrawnAreas;
    int focusRequests = 0;
    // The snapshot store: the longer side of each item's stored picture.
    std::map<Uuid, int> storedSnapshots;
    std::size_t snapshotBatches = 0;
    // Loads of stored pictures, as (item, pixel limit), answered at once.
    std::vector<std::pair<Uuid, int>> snapshotLoads;
    // The pictures moved out of memory, by item; with `keepsSpills` false
    // every write fails. Writes wait in `pendingSpills` until a test answers
    // them (`answerSpills`); restores are answered at once.
    bool keepsSpills = true;
    std::map<Uuid, std::shared_ptr<const StillImage>> spilledPictures;
    std::vector<std::function<void()>> pendingSpills;
    std::vector<Uuid> spillWrites;
    std::vector<Uuid> spillRestores;
    void answerSpills();
    void spillStill(const Uuid& itemID, const std::shared_ptr<const StillImage>& image,
                    std::function<void(bool)> done) override;
    void restoreSpilledStill(const Uuid& itemID, int maximumPixels,
                             std::function<void(std::shared_ptr<const StillImage>)> done) override;
    void forgetSpilledStill(const std::optional<Uuid>& itemID) override;
    std::optional<CanvasPoint> eventLocation;
    // Frame views that left the tree before their web view was released.
    int removedBeforeRelease = 0;

    RecordingSurface() { children.push_back(&commentsPanel); }

    std::vector<CanvasSubview*> itemChildren() const;

    CanvasSize boundsSize() const override { return size; }
    std::optional<double> windowBackingScale() const override { return backingScale; }
    std::shared_ptr<CanvasFrameView> makeFrameView(const FrameViewSetup& setup) override;
    std::shared_ptr<CanvasStillView> makeStillView(const CanvasNode&) override {
        return std::make_shared<FakeStillView>();
    }
    void loadLastGoodSnapshots(
        const Uuid& documentID, std::vector<StoredPictureRequest> requests,
        std::function<void(const Uuid& itemID, std::shared_ptr<const StillImage>)> found) override;
    int lastGoodSnapshotPixelDimension(const Uuid& documentID, const Uuid& itemID,
                                       std::uint64_t fingerprint) const override;
    // The items whose stored picture's size the canvas let go of; none for all of them.
    std::vector<std::optional<Uuid>> forgottenPictureSizes;
    void forgetStoredPictureSize(const std::optional<Uuid>& itemID) override {
        forgottenPictureSizes.push_back(itemID);
    }
    CanvasSubview& floatingComments() override { return commentsPanel; }
    // How often the core asked for every child.
    mutable int subviewListings = 0;
    std::vector<CanvasSubview*> subviews() const override {
        ++subviewListings;
        return children;
    }
    bool containsSubview(const CanvasSubview& view) const override;
    void insertSubview(CanvasSubview& view, CanvasSubview& sibling) override;
    void insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) override;
    void removeSubview(CanvasSubview& view) override;
    void setSubviews(const std::vector<CanvasSubview*>& order) override { children = order; }
    void setNeedsDisplay(const std::optional<CanvasRect>& area) override;
    void setNeedsPlacement() override {}
    void focusCanvas() override { ++focusRequests; }
    std::optional<CanvasPoint> currentEventLocation() const override { return eventLocation; }

    // Collaborators: the pointer read between events, the motion preference
    // and what the canvas last handed over to draw.
    std::optional<CanvasPoint> pointerLocation;
    bool reduceMotion = false;
    std::vector<RemoteCursor> shownCursors;
    std::vector<RemoteOutline> shownOutlines;
    std::optional<bool> shownAnimated;
    std::optional<CanvasPoint> currentPointerLocation() const override { return pointerLocation; }
    bool reducesMotion() const override { return reduceMotion; }
    void showRemotePresence(const std::vector<RemoteCursor>& cursors,
                            const std::vector<RemoteOutline>& outlines, bool animated) override {
        shownCursors = cursors;
        shownOutlines = outlines;
        shownAnimated = animated;
    }
};

} // namespace morvex::test
