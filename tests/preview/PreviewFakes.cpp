/*
 * Implements the recording side of the preview tests: a fake web view, a surface that notes what
 * it is told to show, and a frame view whose callbacks write to lists. Requests from the core are
 * stored and mostly left open; the test later answers them or raises page events, which go to the
 * browser's delegate. Nothing here loads, draws or waits, so the order of events is the order of
 * the test's own calls.
 */
#include "tests/preview/PreviewFakes.h"

namespace morvex::test {

// Leaves `loading` set, since a committed page is still loading until finish(), fail() or
// stopLoading() clears it. Without a delegate the event is dropped.
void FakeBrowser::commit() {
    if (delegate) delegate->browserDidCommit(*this);
}

void FakeBrowser::finish() {
    // Cleared before the delegate is told, so a delegate that asks isLoading() during the call
    // gets false. fail() and terminate() keep the same order.
    loading = false;
    if (delegate) delegate->browserDidFinish(*this);
}

void FakeBrowser::fail(std::string message, std::string code) {
    loading = false;
    if (delegate) delegate->browserDidFail(*this, Error{std::move(message), std::move(code)});
}

void FakeBrowser::terminate() {
    loading = false;
    if (delegate) delegate->browserProcessDidTerminate(*this);
}

bool FakeBrowser::post(const std::string& json, const std::string& handler) {
    auto found = handlers.find(handler);
    if (found == handlers.end()) return false;
    // Calls a copy, because the handler may unregister or replace itself while it runs, which
    // would destroy the stored function in the middle of its call.
    MessageHandler call = found->second;
    call(json);
    return true;
}

// Answers in the order the calls were made. False means that nothing was waiting; a call made
// without a completion is still used up and counts as answered.
bool FakeBrowser::answerAsync(Result<std::string> answer) {
    if (asyncCalls.empty()) return false;
    auto done = std::move(asyncCalls.front().second);
    // Removed before the completion runs, so a new call made from inside it joins the queue behind
    // those already waiting and is not the one dropped.
    asyncCalls.pop_front();
    if (done) done(std::move(answer));
    return true;
}

bool FakeBrowser::answerSnapshot(std::shared_ptr<const StillImage> image) {
    if (snapshots.empty()) return false;
    auto done = std::move(snapshots.front().done);
    snapshots.pop_front();
    if (done) done(std::move(image));
    return true;
}

bool FakeBrowser::hasScript(std::string_view fragment) const {
    for (const auto& script : scripts)
        if (script.source.find(fragment) != std::string::npos) return true;
    return false;
}

void FakeBrowser::stopLoading() {
    ++stops;
    loading = false;
}

// Only notes the request. The page stays in loading until the test ends it, and no delegate call
// comes from here.
void FakeBrowser::loadURL(const std::string& url) {
    loading = true;
    loadedURLs.push_back(url);
}

void FakeBrowser::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
    loading = true;
    loadedHTML.emplace_back(html, baseURL);
}

void FakeBrowser::registerMessageHandler(const std::string& name, MessageHandler handler) {
    handlers[name] = std::move(handler);
}

void FakeBrowser::evaluateJavaScript(const std::string& script, ScriptCompletion done) {
    evaluated.push_back(script);
    // Answers with JSON null before returning, so callers get their completion inside their own
    // call. While `held` is set the script is still recorded but its completion is dropped for
    // good; clearing the flag later does not bring it back.
    if (done && !held) done(std::string("null"));
}

void FakeBrowser::callAsyncJavaScript(const std::string& body, ScriptCompletion done) {
    // Stays open until answerAsync() reaches it, whatever `held` says.
    asyncCalls.emplace_back(body, std::move(done));
}

void FakeBrowser::takeSnapshot(int pixelWidth, SnapshotFit fit, SnapshotCompletion done) {
    snapshots.push_back({pixelWidth, fit, std::move(done)});
}

std::shared_ptr<PreviewBrowser> RecordingFrameSurface::makeBrowser(const PreviewBrowserSettings& settings) {
    auto browser = std::make_shared<FakeBrowser>(settings);
    // The list shares ownership, so a test can still inspect a browser after the core has let go
    // of it.
    made.push_back(browser);
    return browser;
}

std::shared_ptr<PreviewDataStore> RecordingFrameSurface::makeDataStore() {
    ++dataStoresMade;
    return std::make_shared<TestDataStore>();
}

void RecordingFrameSurface::showBrowsers(const std::shared_ptr<PreviewBrowser>& page,
                                         const std::shared_ptr<PreviewBrowser>& representationCover) {
    shownPage = page;
    shownCover = representationCover;
}

void RecordingFrameSurface::showCovers(const PreviewCovers& shown) {
    covers = shown;
    // Counts every call, even one that shows the same covers again, so a test can notice needless
    // repeats.
    ++coverChanges;
}

bool RecordingFrameSurface::copyToClipboard(const std::string& text) {
    // A refused copy leaves no entry, so the list holds just the texts that were accepted.
    if (!clipboardAccepts) return false;
    clipboard.push_back(text);
    return true;
}

std::shared_ptr<const StillImage> RecordingFrameSurface::loadSnapshot(const std::filesystem::path& file,
                                                                      int) {
    // Noted before the lookup, so a miss is recorded too. A file without a stored image gives
    // null, and the number passed along is ignored.
    snapshotLoads.push_back(file);
    auto found = storedSnapshots.find(file);
    return found == storedSnapshots.end() ? nullptr : found->second;
}

// The recorders keep a pointer to this view, so it must not move or go away while its callbacks
// can still be called. Many of them write to the one `events` list, which lets a test check the
// order between different kinds of action.
void TestFrameView::recordCallbacks() {
    callbacks.onPreviewState = [this](const Uuid&, const std::optional<ArtboardPreviewFailure>& failure) {
        previewStates.push_back(failure);
    };
    callbacks.onPropertyReview = [this](const Uuid&, const std::vector<std::string>& keys) {
        reviews.push_back(keys);
    };
    callbacks.onThumbnailReady = [this](std::shared_ptr<const StillImage> image) {
        thumbnails.push_back(std::move(image));
    };
    callbacks.onReadyLatency = [this](double milliseconds) { latencies.push_back(milliseconds); };
    callbacks.onSelect = [this](const Uuid&) { events.push_back("select"); };
    callbacks.onPlayToggle = [this](const Uuid&) { events.push_back("playToggle"); };
    callbacks.onMove = [this](const Uuid&, CanvasPoint origin) {
        events.push_back("move " + std::to_string(origin.x) + "," + std::to_string(origin.y));
    };
    callbacks.onResize = [this](const Uuid&, const CanvasRect& frame) {
        events.push_back("resize " + std::to_string(frame.width) + "x" + std::to_string(frame.height));
    };
    callbacks.onInteractionPreview = [this](std::optional<CanvasInteraction::Kind> kind,
                                            std::optional<CanvasRect> frame) {
        previews.emplace_back(kind, frame);
    };
    callbacks.onDuplicate = [this](const Uuid&) { events.push_back("duplicate"); };
    callbacks.onCopyToHTML = [this](const Uuid&) { events.push_back("copyToHTML"); };
    callbacks.onExplore = [this](const Uuid&) { events.push_back("explore"); };
    callbacks.onOpenStory = [this](const Uuid&) { events.push_back("openStory"); };
    // Answers with a text made from the id and leaves no entry in `events`.
    callbacks.onCopyLink = [](const Uuid& id) -> std::optional<std::string> {
        return "link:" + id.toString();
    };
    callbacks.onCopyReference = [](const Uuid& id) -> std::optional<std::string> {
        return "reference:" + id.toString();
    };
    callbacks.onPreviewRecovery = [this](const Uuid&) { events.push_back("recovery"); };
    callbacks.onPreviewHelp = [this](const Uuid&) { events.push_back("help"); };
    callbacks.onPresentationScroll = [this](double delta) {
        // std::to_string writes six decimals, so a delta of 12.5 is recorded as "scroll 12.500000"
        // and expectations must be spelled that way.
        events.push_back("scroll " + std::to_string(delta));
    };
}

} // namespace morvex::test
