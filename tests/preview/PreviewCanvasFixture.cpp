/*
 * Gives each test a shown canvas window that builds live preview views, and records the states
 * those views report per item. Tests add nodes to the model, reach the resulting view through
 * frame(), and wait by running the GTK main loop, through which the views' callbacks arrive. A
 * screenshot is saved as an artifact whenever the capture yields bytes.
 */
#include "tests/preview/PreviewCanvasFixture.h"

#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "platform/JsonWriter.h"
#include "preview/PreviewFrameViewCore.h"
#include "tests/preview/ScreenCapture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

namespace morvex::test {

std::string stubStorybookURL() {
    return "file://" + sourcePath("tests/preview/fixtures/storybook").string();
}

CanvasNode stubStory(const std::string& storyID, double width, double height) {
    return CanvasNode::make("Stub story", 0, 0, width, height,
                            StoryArtboardContent{stubStorybookURL(), storyID, {}, {}, std::nullopt});
}

void PreviewCanvasTest::SetUp() {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_window = std::make_unique<CanvasWindow>(1200, 800);
    ASSERT_TRUE(m_window->waitUntilShown()) << "the canvas window was never shown";
    // Set before a test adds its items, because frame() casts each view to PreviewFrameView and
    // throws std::bad_cast for another type.
    canvas().setFrameViewFactory(previewFrameViewFactory(m_queue));
    // The canvas installs the views' own callbacks; what they report reaches its hooks.
    canvas().hooks.onPreviewStateChanged = [this](const Uuid& id,
                                                  const std::optional<ArtboardPreviewFailure>& state) {
        m_states[id].push_back(state);
    };
}

void PreviewCanvasTest::TearDown() {
    // The preview hook writes to m_states, which as the later member would be destroyed before
    // m_window; ending the window here keeps that map alive until the window is gone.
    m_window.reset();
}

Uuid PreviewCanvasTest::add(const CanvasNode& item) {
    auto id = model().add(item, false);
    EXPECT_TRUE(id);
    return *id;
}

PreviewFrameView& PreviewCanvasTest::frame(const Uuid& id) {
    auto& views = canvas().core().artboards();
    auto found = views.find(id);
    if (found == views.end()) throw std::runtime_error("no live view for the item");
    return dynamic_cast<PreviewFrameView&>(*found->second);
}

bool PreviewCanvasTest::waitUntilReady(const Uuid& id) {
    return runMainLoopUntil([&] { return frame(id).core().presentation().isReady(); });
}

nlohmann::json PreviewCanvasTest::evaluate(const Uuid& id, const std::string& script) {
    auto answer = waitForCallback<Result<std::string>>(
        [&](auto done) { frame(id).core().webView()->evaluateJavaScript(script, done); });
    // No answer, a script error and text that is not JSON all give null, so a caller polling for a
    // value just tries again.
    if (!answer || !*answer) return nullptr;
    auto parsed = parseJson(**answer);
    return parsed ? *parsed : nullptr;
}

std::vector<std::uint8_t> PreviewCanvasTest::screenshot(const std::string& name) {
    // Two frames: one to draw what changed, one to be sure it reached the screen.
    if (!m_window->waitForFrame() || !m_window->waitForFrame()) return {};
    auto png = captureOnScreen(canvas());
    if (!png.empty()) saveArtifact(name, png);
    return png;
}

std::optional<PngImage>
PreviewCanvasTest::screenshotShowing(const std::string& name,
                                     const std::function<bool(const PngImage&)>& shows) {
    std::optional<PngImage> image;
    std::vector<std::uint8_t> png;
    bool shown = runMainLoopUntil([&] {
        if (!m_window->waitForFrame()) return false;
        png = captureOnScreen(canvas());
        image = PngImage::decode(png);
        return image && shows(*image);
    });
    // Saved even when the wait ran out, so a failed test leaves a picture of its last capture.
    if (!png.empty()) saveArtifact(name, png);
    return shown ? image : std::nullopt;
}

} // namespace morvex::test
