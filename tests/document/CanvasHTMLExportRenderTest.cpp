/*
 * Exports two frames as one page, loads it into a web view and checks it from the inside with a
 * script and from the outside with a snapshot. The steps are asynchronous and their order matters:
 * the page has to load before the script can query it, and the script waits for the inner frames,
 * so the snapshot comes after they have loaded. Each step leaves its answer in an optional, and
 * the main loop runs until that is filled.
 */
#include "document/CanvasHTMLExporter.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"
#include "tests/support/ui/WebViewWindow.h"

#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

// An exported page as a browser shows it: each frame's markup in its own
// inline frame, where the canvas had it, the highest item on top.
class CanvasHTMLExportRenderTest : public WebViewWindowTest {};

TEST_F(CanvasHTMLExportRenderTest, FramesRenderAtTheirCanvasPlaces) {
    // Canvas y grows upwards and page y downwards. The upper edge of the blue frame, 100 + 50 =
    // 150, becomes the top of the page, so blue gets top 0 and red gets 150 - 50 = 100.
    auto red =
        CanvasNode::make("Red \"card\"", 0, 0, 100, 50,
                         HTMLArtboardContent{.html = "<style>body{margin:0;background:rgb(255,0,0)}</style>"
                                                     "<p id=t>Tom &amp; Jerry</p>"});
    auto blue = CanvasNode::make("Blue", 200, 100, 100, 50,
                                 HTMLArtboardContent{.html = "<body style=\"margin:0;background:#0000ff\">"
                                                             "<p id=t>&lt;b&gt; stays text</p></body>"});
    auto page = CanvasHTMLExporter::document({red, blue}, {red.id, blue.id});
    ASSERT_TRUE(page.has_value());

    std::optional<Result<void>> loaded;
    view().setLoadHandler([&](Result<void> result) { loaded = result; });
    view().loadHtml(*page, "about:blank");
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded.has_value(); }));
    ASSERT_TRUE(loaded->has_value()) << loaded->error().message;

    std::optional<Result<std::string>> answer;
    // The inner documents may still be loading when the outer page reports that it is done, so the
    // script waits for those not yet complete before it reads their text.
    view().callAsyncJavaScript(R"(
        const frames = [...document.querySelectorAll('main[data-morvex-design-root] > iframe')];
        await Promise.all(frames.map(f => f.contentDocument && f.contentDocument.readyState === 'complete'
            ? null : new Promise(r => f.addEventListener('load', r, {once: true}))));
        return frames.map(f => {
            const box = f.getBoundingClientRect();
            return {title: f.title, left: box.left, top: box.top, width: box.width, height: box.height,
                    text: f.contentDocument.getElementById('t').textContent};
        });
    )",
                               [&](Result<std::string> json) { answer = std::move(json); });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value()) << answer->error().message;
    auto frames = nlohmann::json::parse(**answer);
    ASSERT_EQ(frames.size(), 2u) << **answer;
    EXPECT_EQ(frames[0]["title"], "Red \"card\"");
    EXPECT_EQ(frames[0]["left"], 0);
    EXPECT_EQ(frames[0]["top"], 100);
    EXPECT_EQ(frames[0]["width"], 100);
    EXPECT_EQ(frames[0]["height"], 50);
    EXPECT_EQ(frames[0]["text"], "Tom & Jerry");
    EXPECT_EQ(frames[1]["left"], 200);
    EXPECT_EQ(frames[1]["top"], 0);
    EXPECT_EQ(frames[1]["text"], "<b> stays text");

    std::optional<Result<std::vector<std::uint8_t>>> shot;
    view().takeSnapshot([&](Result<std::vector<std::uint8_t>> png) { shot = std::move(png); });
    ASSERT_TRUE(runMainLoopUntil([&] { return shot.has_value(); }));
    ASSERT_TRUE(shot->has_value());
    auto image = PngImage::decode(**shot);
    ASSERT_TRUE(image.has_value());
    // A snapshot can hold more pixels than the page has layout units, so page coordinates are
    // scaled; the division takes the view to be 800 units wide.
    double scale = image->width() / 800.0;
    auto at = [&](double x, double y) { return image->pixel(int(x * scale), int(y * scale)); };
    // Both points lie 5 units inside the right and lower edges of their frames, away from the text
    // at the left: red covers 0 to 100 by 100 to 150, blue 200 to 300 by 0 to 50.
    EXPECT_TRUE(colourNear(at(95, 145), 255, 0, 0, 8));
    EXPECT_TRUE(colourNear(at(295, 45), 0, 0, 255, 8));
}

} // namespace
} // namespace morvex::test
