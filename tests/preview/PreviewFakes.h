#pragma once

#include "preview/PreviewFrameSurface.h"
#include "preview/PreviewFrameViewCore.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Carries a name in place of pixels, so a test can tell which image ended up where.
class TestImage : public StillImage {
  public:
    // Inside the initializer `name` means the parameter, so it is the argument that is moved into
    // the member.
    explicit TestImage(std::string name = "image") : name(std::move(name)) {}
    std::string name;
};

// Has no content; what counts is which object it is, as dataStore() hands out its address for
// comparison.
class TestDataStore : public PreviewDataStore {};

// A web view that records what its view asks of it; the test plays the page:
// it commits, finishes, fails, posts messages and answers scripts and
// snapshots when it chooses.
class FakeBrowser : public PreviewBrowser {
  public:
    explicit FakeBrowser(PreviewBrowserSettings settings) : settings(std::move(settings)) {}

    // Fixed when the browser is made. allowsContentJavaScript() and dataStore() answer from it, so
    // a core that needs other values has to ask for another browser.
    PreviewBrowserSettings settings;
    // Not owned: whoever sets it must outlive this browser or reset it to null before going away.
    PreviewBrowserDelegate* delegate = nullptr;
    // Set by both kinds of load and cleared by finish(), fail(), terminate() and stopLoading(),
    // but not by commit().
    bool loading = false;
    int stops = 0;
    std::vector<std::string> loadedURLs;
    // Each HTML load, with its base URL.
    std::vector<std::pair<std::string, std::optional<std::string>>> loadedHTML;
    std::vector<UserScript> scripts;
    std::map<std::string, MessageHandler> handlers;
    // Every script passed to evaluateJavaScript(), in order, including those that got no answer
    // because the page was held.
    std::vector<std::string> evaluated;
    // Script text with its open completion, oldest first. answerAsync() takes the front; a test
    // helper may also pick one out of the middle by its text.
    std::deque<std::pair<std::string, ScriptCompletion>> asyncCalls;
    struct AskedSnapshot {
        int pixelWidth;
        SnapshotFit fit;
        SnapshotCompletion done;
    };
    // Requests waiting for answerSnapshot(), with the width and fit they asked for, so a test can
    // check these before it answers.
    std::deque<AskedSnapshot> snapshots;
    double zoom = 1;
    // Empty until the first call, which keeps "was not told" apart from "was told to resume".
    std::optional<bool> mediaSuspended;
    bool focusPermitted = false;
    std::optional<std::filesystem::path> assetRoot;
    bool drawsBackground = true;
    bool visible = true;
    // Whether other pages run in its process; how often it was ended, and why last.
    bool sharedProcess = true;
    int processEnds = 0;
    bool endedOnPurpose = false;
    // The page is busy in a script for good: nothing it is asked is answered.
    bool held = false;

    // The page's side.
    void commit();
    // Does not commit first; a test that wants the usual order calls commit() before it.
    void finish();
    void fail(std::string message, std::string code = "load-failed");
    void terminate();
    // Posts to the named handler, as the page's top frame would.
    bool post(const std::string& json, const std::string& handler = "morvexPreview");
    // Answers the oldest async call, and the oldest snapshot.
    bool answerAsync(Result<std::string> answer = std::string("true"));
    bool answerSnapshot(std::shared_ptr<const StillImage> image);
    // Looks for a piece of text within the user scripts installed now, not within those evaluated
    // or called.
    bool hasScript(std::string_view fragment) const;

    // PreviewBrowser
    bool allowsContentJavaScript() const override { return settings.allowsContentJavaScript; }
    const PreviewDataStore* dataStore() const override { return settings.dataStore.get(); }
    void setDelegate(PreviewBrowserDelegate* value) override { delegate = value; }
    bool isLoading() const override { return loading; }
    void stopLoading() override;
    void loadURL(const std::string& url) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    // Goes through loadHTML(), so it adds a blank entry to `loadedHTML` and sets `loading`. Tests
    // that count loads have to allow for it.
    void clearForReuse() override { loadHTML(kBlankDocument, std::nullopt); }
    // Message handlers stay registered; they are removed one by one by name.
    void removeAllUserScripts() override { scripts.clear(); }
    void addUserScript(const UserScript& script) override { scripts.push_back(script); }
    void registerMessageHandler(const std::string& name, MessageHandler handler) override;
    void unregisterMessageHandler(const std::string& name) override { handlers.erase(name); }
    void evaluateJavaScript(const std::string& script, ScriptCompletion done) override;
    void callAsyncJavaScript(const std::string& body, ScriptCompletion done) override;
    void takeSnapshot(int pixelWidth, SnapshotFit fit, SnapshotCompletion done) override;
    double pageZoom() const override { return zoom; }
    void setPageZoom(double value) override { zoom = value; }
    void setMediaPlaybackSuspended(bool suspended) override { mediaSuspended = suspended; }
    bool permitsCanvasFocus() const override { return focusPermitted; }
    void setPermitsCanvasFocus(bool permits) override { focusPermitted = permits; }
    void setAssetRepositoryRoot(const std::optional<std::filesystem::path>& root) override {
        assetRoot = root;
    }
    void setDrawsBackground(bool draws) override { drawsBackground = draws; }
    bool isVisible() const override { return visible; }
    void setVisible(bool value) override { visible = value; }
    bool sharesProcess() const override { return sharedProcess; }
    // Just counts the request. It does not raise terminate(), and `endedOnPurpose` keeps the value
    // the test gave it, so a test that wants the process gone does both itself.
    void endProcess() override { ++processEnds; }
    bool processEndedOnPurpose() const override { return endedOnPurpose; }
};

// The widget's side as plain records.
class RecordingFrameSurface : public PreviewFrameSurface {
  public:
    // Every browser handed out, in the order of creation and never shortened, so its size shows
    // whether a browser was reused or made anew.
    std::vector<std::shared_ptr<FakeBrowser>> made;
    int dataStoresMade = 0;
    std::shared_ptr<PreviewBrowser> shownPage;
    std::shared_ptr<PreviewBrowser> shownCover;
    std::optional<PreviewCovers> covers;
    int coverChanges = 0;
    // The outer optional is empty both before the first call and after a call without a
    // background; an optional that holds a null image is a third, separate state.
    std::optional<std::shared_ptr<const StillImage>> background;
    std::optional<ScaleHostGeometry> scaleHost;
    int chromeChanges = 0;
    // Reported as the window's scale. Empty means that the surface has none to give, which is how
    // a test starts out.
    std::optional<double> backingScale;
    std::vector<std::string> clipboard;
    bool clipboardAccepts = true;
    std::vector<std::string> opened;
    int focusRequests = 0;
    // Filled by the test alone. Saving a snapshot adds nothing here, so a later load of the same
    // file finds only what the test has put in.
    std::map<std::filesystem::path, std::shared_ptr<const StillImage>> storedSnapshots;
    std::vector<std::filesystem::path> snapshotLoads;
    std::vector<std::filesystem::path> snapshotSaves;

    std::shared_ptr<FakeBrowser> lastBrowser() const { return made.empty() ? nullptr : made.back(); }

    std::shared_ptr<PreviewBrowser> makeBrowser(const PreviewBrowserSettings& settings) override;
    std::shared_ptr<PreviewDataStore> makeDataStore() override;
    void showBrowsers(const std::shared_ptr<PreviewBrowser>& page,
                      const std::shared_ptr<PreviewBrowser>& representationCover) override;
    void showCovers(const PreviewCovers& shown) override;
    void showBackgroundPreview(const std::optional<std::shared_ptr<const StillImage>>& image) override {
        background = image;
    }
    void showScaleHost(const ScaleHostGeometry& geometry) override { scaleHost = geometry; }
    void chromeDidChange() override { ++chromeChanges; }
    std::optional<double> windowBackingScale() const override { return backingScale; }
    bool copyToClipboard(const std::string& text) override;
    void openExternally(const std::string& url) override { opened.push_back(url); }
    void focusCanvas() override { ++focusRequests; }
    std::shared_ptr<const StillImage> loadSnapshot(const std::filesystem::path& file, int) override;
    void saveSnapshotInBackground(std::shared_ptr<const StillImage>,
                                  const std::filesystem::path& file) override {
        // Keeps the path and drops the image; nothing is written to disk.
        snapshotSaves.push_back(file);
    }
};

// The canvas's side of one frame view: its flags, frame and callbacks, with
// what the view reported.
class TestFrameView : public CanvasFrameView {
  public:
    explicit TestFrameView(const Uuid& id) : CanvasFrameView(id) {}

    std::shared_ptr<PreviewFrameViewCore> core;
    // Counts layout requests; no layout follows from them.
    int layouts = 0;
    int commentOverlayLayouts = 0;
    // One entry for each report, in order. An empty entry is a report without a failure, which
    // differs from no report at all.
    std::vector<std::optional<ArtboardPreviewFailure>> previewStates;
    std::vector<std::vector<std::string>> reviews;
    std::vector<std::shared_ptr<const StillImage>> thumbnails;
    std::vector<double> latencies;
    std::vector<std::string> events;
    // Each pair is kept as it was passed, including calls in which the kind or the frame is empty.
    std::vector<std::pair<std::optional<CanvasInteraction::Kind>, std::optional<CanvasRect>>> previews;

    // Fills every callback with a recorder.
    void recordCallbacks();

    bool isMovingOrResizing() const override { return core && core->isMovingOrResizing(); }
    bool ownsInteraction() const override { return core && core->ownsInteraction(); }
    DesignEditorBridge* designEditorBridge() override { return core ? &core->designEditorBridge() : nullptr; }
    void update(const FrameViewUpdate& update) override { core->update(update); }
    std::shared_ptr<PooledWebView> releaseWebViewForReuse() override {
        return core->releaseWebViewForReuse();
    }
    void setPreviewSuspended(bool on, std::shared_ptr<const StillImage> image) override {
        core->setPreviewSuspended(on, std::move(image));
    }
    void showLoadingPreview(std::shared_ptr<const StillImage> image) override {
        core->showLoadingPreview(std::move(image));
    }
    void configureSnapshotCache(const Uuid& id) override { core->configureSnapshotCache(id); }
    void updateComments(const std::vector<CanvasComment>&) override {}
    void layoutCommentOverlays() override { ++commentOverlayLayouts; }
    void raiseCommentOverlays() override {}
    void applyWebViewZoom() override { core->applyWebViewZoom(); }
    void layoutCommentPeek() override {}
    void setNeedsLayout() override { ++layouts; }

  protected:
    void flagDidChange(FrameViewFlag flag) override {
        // Flags can change while the view is being set up, before there is a core to tell; those
        // changes are not passed on later.
        if (core) core->flagDidChange(flag);
    }
};

} // namespace morvex::test
