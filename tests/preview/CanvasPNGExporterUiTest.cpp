/*
 * Runs the canvas exporter on live pages and checks the PNG files and diagnostics it gives back.
 * Captures answer through callbacks, so a test starts one, waits for the answer and then, for
 * images, saves the file and reads single pixels from it. The exporter's pool of web views is
 * watched too: a successful screenshot of an HTML frame leaves one there, while an export or a
 * failed screenshot leaves none. Stuck and broken pages must still end in an answer.
 */
#include "tests/preview/CaptureWindow.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/MainLoopWait.h"

namespace morvex::test {
namespace {

// The tolerance is inclusive and applies to each channel: with 12, a green of 12 still counts as 0
// and 13 does not. Alpha is compared as well, so a see-through pixel fails by default.
bool near(const DecodedPNG& pixel, int r, int g, int b, int a = 255, int tolerance = 12) {
    return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance &&
           std::abs(pixel.b - b) <= tolerance && std::abs(pixel.a - a) <= tolerance;
}

TEST_F(CaptureWindowTest, ALiveHTMLFrameExportsToAPNGFileOfItsSize) {
    // The canvas position 40, 60 must not show in the image, where pixels count from the frame's
    // own corner.
    CanvasNode frame = redSquareFrame("Square", 40, 60, 300, 200);
    auto png = waitForPNG([&](auto done) { m_exporter->exportPNG({frame}, {}, {}, std::move(done)); });
    ASSERT_TRUE(png.has_value()) << png.error().message;
    auto file = saveArtifact("capture-export-one.png", *png);
    ASSERT_FALSE(file.empty());

    // One call returns both the colour at the given point and the size of the whole image.
    auto inside = decodePNGFile(file, 50, 50);
    ASSERT_TRUE(inside) << "the file decodes";
    EXPECT_EQ(inside->width, 300);
    EXPECT_EQ(inside->height, 200) << "one pixel per point, without the title band";
    EXPECT_TRUE(near(*inside, 255, 0, 0)) << inside->r << "," << inside->g << "," << inside->b;
    auto outside = decodePNGFile(file, 250, 150);
    EXPECT_TRUE(near(*outside, 0, 0, 255)) << outside->r << "," << outside->g << "," << outside->b;
    EXPECT_EQ(m_exporter->pool().size(), 0u) << "an export never fills the pool";
}

TEST_F(CaptureWindowTest, ASelectionExportsOnGreyLaidOutAsOnTheCanvas) {
    CanvasNode low = redSquareFrame("Low", 0, 0, 200, 100);
    CanvasNode high = redSquareFrame("High", 300, 200, 100, 100);
    // Were this unselected item counted, the bounds would run from -500 to 400 and the image would
    // be 900 wide instead of 400.
    CanvasNode left = redSquareFrame("Left out", -500, 0, 100, 100);
    auto png = waitForPNG([&](auto done) {
        m_exporter->exportPNG({low, high, left}, {low.id, high.id}, {}, std::move(done));
    });
    ASSERT_TRUE(png.has_value()) << png.error().message;
    auto file = saveArtifact("capture-export-selection.png", *png);

    // Low covers x 0 to 200 and High x 300 to 400, so x = 250 falls in the gap.
    auto between = decodePNGFile(file, 250, 150);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->width, 400);
    EXPECT_EQ(between->height, 300);
    EXPECT_TRUE(near(*between, 46, 46, 46, 255, 3)) << "grey where no item lies: " << between->r;
    // Canvas y points up and image y down: High spans 200 to 300 on the canvas and so fills rows 0
    // to 100. Pixel 350, 50 is point 50, 50 of High, and pixel 50, 250 is the same point of Low.
    EXPECT_TRUE(near(*decodePNGFile(file, 350, 50), 255, 0, 0)) << "the higher item at the top";
    EXPECT_TRUE(near(*decodePNGFile(file, 50, 250), 255, 0, 0)) << "the lower item at the bottom";
    EXPECT_TRUE(near(*decodePNGFile(file, 150, 250), 0, 0, 255));
}

TEST_F(CaptureWindowTest, AScreenshotIsScaledCroppedAndLeavesItsWebViewForTheNext) {
    CanvasNode frame = redSquareFrame("Square", 0, 0, 300, 200);
    auto png = waitForPNG([&](auto done) {
        // The crop is in frame points and is scaled afterwards: 200 x 100 at 0.5 gives 100 x 50
        // pixels. Pixel 10, 10 then shows frame point 70, 70, and pixel 80, 40 shows 210, 130.
        m_exporter->screenshot(frame, {}, 0.5, CanvasRect{50, 50, 200, 100}, std::nullopt, std::move(done));
    });
    ASSERT_TRUE(png.has_value()) << png.error().message;
    auto file = saveArtifact("capture-screenshot-crop.png", *png);
    auto corner = decodePNGFile(file, 10, 10);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width, 100);
    EXPECT_EQ(corner->height, 50);
    EXPECT_TRUE(near(*corner, 255, 0, 0, 255, 40)) << "the square's lower right quarter";
    EXPECT_TRUE(near(*decodePNGFile(file, 80, 40), 0, 0, 255, 255, 40));
    EXPECT_EQ(m_exporter->pool().size(), 1u) << "an HTML frame's web view is kept after a success";

    auto again = waitForPNG([&](auto done) {
        m_exporter->screenshot(frame, {}, 1, std::nullopt, std::nullopt, std::move(done));
    });
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(m_exporter->pool().size(), 1u) << "taken for the capture and returned after it";
}

TEST_F(CaptureWindowTest, AScreenshotShowsFiniteAnimationsInTheirFinalState) {
    // The fade runs from white to red, the colour the element has anyway once it ends. Green and
    // blue decide the test: halfway they would be about 128, far outside the tolerance.
    CanvasNode frame = CanvasNode::make(
        "Fading", 0, 0, 200, 100,
        HTMLArtboardContent{
            "<style>@keyframes appear{from{background:rgb(255,255,255)}to{background:rgb(255,0,0)}}"
            "html,body{margin:0;height:100%}"
            "#slow{height:100%;background:rgb(255,0,0);animation:appear 10s linear}</style>"
            "<div id=\"slow\"></div>",
            false, ""});
    auto png = waitForPNG([&](auto done) {
        m_exporter->screenshot(frame, {}, 1, std::nullopt, std::nullopt, std::move(done));
    });
    ASSERT_TRUE(png.has_value()) << png.error().message;
    auto file = saveArtifact("capture-screenshot-animation.png", *png);
    auto pixel = decodePNGFile(file, 100, 50);
    ASSERT_TRUE(pixel);
    EXPECT_TRUE(near(*pixel, 255, 0, 0))
        << "a ten-second fade is shown finished, not at its start: " << pixel->r << "," << pixel->g << ","
        << pixel->b;
}

TEST_F(CaptureWindowTest, AScreenshotWaitingForASelectorThatNeverShowsSaysWhich) {
    CanvasNode frame = redSquareFrame("Square", 0, 0, 200, 200);
    auto wait = PreviewCaptureWait::create(std::string("#never"), 0, 0.3);
    ASSERT_TRUE(wait.has_value());
    // Here the selector is a condition of the capture: when the wait runs out there is no image at
    // all, only the error.
    auto png = waitForPNG(
        [&](auto done) { m_exporter->screenshot(frame, {}, 1, std::nullopt, *wait, std::move(done)); });
    ASSERT_FALSE(png.has_value());
    EXPECT_TRUE(png.error().message.starts_with("Timed out waiting for visible selector: #never."))
        << png.error().message;
    EXPECT_EQ(m_exporter->pool().size(), 0u) << "a failed capture's web view is not reused";
}

TEST_F(CaptureWindowTest, CapturesOfAPageStuckInAScriptAnswerAnErrorInsteadOfHanging) {
    // The page never finishes loading and never answers a question.
    CanvasNode frame = CanvasNode::make(
        "Stuck", 0, 0, 200, 100, HTMLArtboardContent{"<p>Never</p><script>for (;;) {}</script>", false, ""});
    auto wait = PreviewCaptureWait::create(std::nullopt, 0, 10);
    ASSERT_TRUE(wait.has_value());
    // Two layers: the outer optional stays empty until the callback has run, and the Result inside
    // tells success from error. `png->has_value()` below asks the Result.
    std::optional<Result<std::vector<std::uint8_t>>> png;
    std::optional<Result<nlohmann::json>> report;
    // Both captures start before the main loop runs, so neither may keep the other from answering.
    // The callbacks write to locals, so both answers must be in before the test returns.
    m_exporter->screenshot(frame, {}, 1, std::nullopt, std::nullopt,
                           [&](auto answer) { png = std::move(answer); });
    m_exporter->diagnostics(frame, {}, *wait, [&](auto answer) { report = std::move(answer); });
    ASSERT_TRUE(runMainLoopUntil([&] { return png && report; })) << "both captures answer";

    ASSERT_FALSE(png->has_value());
    EXPECT_TRUE(png->error().message.starts_with("The component preview is still preparing."))
        << png->error().message;
    ASSERT_FALSE(report->has_value()) << report->value().dump();
    EXPECT_TRUE(report->error().message.starts_with("The component preview is still preparing."))
        << report->error().message;
    EXPECT_NE(report->error().message.find("The page stopped answering."), std::string::npos)
        << report->error().message;
}

TEST_F(CaptureWindowTest, DiagnosticsReportTheFreshPageAndWhatFailedInIt) {
    CanvasNode frame = CanvasNode::make(
        "Broken", 0, 0, 300, 200,
        HTMLArtboardContent{"<button aria-label=\"Save\">S</button><script>console.error('boom')</script>",
                            false, ""});
    // No element in the markup has this id, so the wait times out. Unlike a screenshot, the report
    // still succeeds and carries the timeout in `captureError`.
    auto wait = PreviewCaptureWait::create(std::string("#missing"), 0, 0.2);
    auto report = waitForCallback<Result<nlohmann::json>>(
        [&](auto done) { m_exporter->diagnostics(frame, {}, *wait, std::move(done)); });
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->has_value()) << report->error().message;
    const auto& json = **report;
    EXPECT_EQ(json["freshPreview"], true);
    EXPECT_TRUE(
        json["captureError"].get<std::string>().starts_with("Timed out waiting for visible selector"));
    EXPECT_EQ(json["readyState"], "complete");
    ASSERT_TRUE(json["elements"].is_array());
    ASSERT_FALSE(json["elements"].empty());
    EXPECT_EQ(json["elements"][0]["tag"], "button");
    // The text comes from the aria-label, not from the visible "S".
    EXPECT_EQ(json["elements"][0]["text"], "Save");
    // Other events may be recorded too, so one match is enough. Events without a message read as
    // an empty string and do not match.
    bool recorded = false;
    for (const auto& event : json["events"])
        recorded |= event.value("message", "") == "boom";
    EXPECT_TRUE(recorded) << json["events"].dump();
}

} // namespace
} // namespace morvex::test
