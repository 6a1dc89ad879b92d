/*
 * Builds canvas items and drives one preview core by hand through a page load. make() ties view,
 * surface, queue and core together and has to run before the other fixture methods that reach the
 * core. From then on the test plays both page and clock, and becomeReady() strings the steps
 * together for the usual case.
 */
#include "tests/preview/PreviewCoreFixture.h"

#include "preview/NeverYieldingStories.h"

#include <algorithm>

namespace morvex::test {

CanvasNode storyItem(StringMap args, std::string base) {
    return CanvasNode::make(
        "Button", 0, 0, 400, 300,
        StoryArtboardContent{std::move(base), "button--primary", std::move(args), {}, std::nullopt});
}

CanvasNode htmlContentItem(std::string html, std::optional<HTMLCanvasKind> kind) {
    CanvasNode item =
        CanvasNode::make("Landing", 0, 0, 400, 300, HTMLArtboardContent{std::move(html), false, ""});
    item.canvasKind = kind;
    return item;
}

CanvasNode webPageItem(std::string url) {
    return CanvasNode::make("Docs", 0, 0, 400, 300, WebPageContent{std::move(url)});
}

void PreviewCoreTest::TearDown() {
    NeverYieldingStories::forgetAll();
}

void PreviewCoreTest::make(const CanvasNode& item, FrameViewSetup setup) {
    // Kept because update() sends this item again; a test changes m_item to send a changed one.
    m_item = item;
    setup.item = item;
    m_view = std::make_unique<TestFrameView>(item.id);
    m_view->recordCallbacks();
    m_view->setSnapshotPixelLimit(1200);
    m_view->setSnapshotWorker(setup.snapshotWorker);
    m_view->setFrame({0, 0, item.width, item.height + item.canvasTitleHeight()});
    m_view->core = PreviewFrameViewCore::create(*m_view, m_surface, m_queue, setup);
    // As on the canvas for an item outside its live frames: an unselected page gets no editor yet.
    m_view->core->designEditorBridge().setDefersInactiveInstallation(true);
}

void PreviewCoreTest::update(std::optional<PreviewNotice> notice, bool placeholder) {
    FrameViewUpdate update;
    update.item = m_item;
    update.scale = m_view->zoomScale;
    update.previewNotice = std::move(notice);
    update.showLivePreviewPlaceholder = placeholder;
    core().update(update);
}

// The token is read at the time of the call, so it is the core's current one. `extra` is spliced
// in before the closing brace and must start with its own comma.
bool PreviewCoreTest::post(const std::string& state, const std::string& extra) {
    return browser().post(R"({"state":")" + state + R"(","token":")" + core().previewMessageToken() + "\"" +
                          extra + "}");
}

void PreviewCoreTest::completeHandoff() {
    // Queued work runs first, as it may be what asks for the script and the snapshot. A step with
    // nothing waiting is skipped silently.
    m_queue.runPending();
    browser().answerAsync();
    browser().answerSnapshot(std::make_shared<TestImage>("barrier"));
}

bool PreviewCoreTest::answerStoryControls() {
    auto& calls = browser().asyncCalls;
    auto read = std::find_if(calls.begin(), calls.end(),
                             [](const auto& call) { return call.first.starts_with("const storyId = "); });
    if (read == calls.end()) return false;
    // Taken out and erased before it is called, since the completion may add further calls to the
    // same queue.
    auto done = std::move(read->second);
    calls.erase(read);
    // The answer is a JSON string that itself contains an empty object, hence the inner quotes.
    done(std::string(R"("{}")"));
    return true;
}

void PreviewCoreTest::becomeReady() {
    browser().commit();
    browser().finish();
    if (core().livePreviewEnabled()) post("ready");
    completeHandoff();
}

} // namespace morvex::test
