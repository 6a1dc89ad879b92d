#include "canvas/CanvasViewCore.h"
#include "preview/PreviewFrameViewCore.h"
#include "tests/preview/PreviewCanvasFixture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"

namespace morvex::test {
namespace {

CanvasNode staticComponentStory() {
    std::string base = "file://" + sourcePath("tests/preview/fixtures/static-component").string();
    return CanvasNode::make("Form", 0, 0, 400, 300,
                            StoryArtboardContent{base, "form--filled", {}, {}, std::nullopt});
}

TEST_F(PreviewCanvasTest, AReadyComponentShowsItsCapturedMarkupWhichRunsNoScript) {
    CanvasNode item = staticComponentStory();
    Uuid id = add(item);
    ASSERT_TRUE(waitUntilReady(id));
    PreviewFrameView& view = frame(id);
    // This canvas shows components live, so its answers to the capture would
    // take the still page back at once; the test is the canvas that asks for
    // the still page, and takes the view's reports itself.
    std::vector<std::string> captured;
    std::vector<std::shared_ptr<const StillImage>> thumbnails;
    view.callbacks.onStaticHTMLReady = [&](const std::string& html) { captured.push_back(html); };
    view.callbacks.onThumbnailReady = [&](std::shared_ptr<const StillImage> image) {
        thumbnails.push_back(image);
    };
    view.setStaticPreviewRequested(true);
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto& presentation = view.core().presentation();
        return presentation.showsCachedHTML() && presentation.isReady();
    })) << "the component never switched to its captured markup";
    ASSERT_EQ(captured.size(), 1u);
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_TRUE(thumbnails[0]) << "the live page's picture is the item's thumbnail";
    EXPECT_TRUE(captured[0].starts_with("<!doctype html>"));
    EXPECT_EQ(view.core().representationCover(), nullptr)
        << "the live page is released once the still one drew";

    // What the page's scripts built is there; the scripts themselves are not.
    EXPECT_EQ(evaluate(id, "document.getElementById('name').value"), "typed");
    EXPECT_EQ(evaluate(id, "document.querySelectorAll('script').length"), 0);
    EXPECT_EQ(evaluate(id, "typeof window.__STORYBOOK_PREVIEW__"), "undefined");
    EXPECT_EQ(evaluate(id, "typeof window.__MORVEX_PREVIEW_TOKEN__"), "undefined")
        << "no preview script is injected into a still page";
    EXPECT_EQ(evaluate(id, "document.getElementById('link').hasAttribute('href')"), false);
    // The design editor, once installed in the page, hides the paused shield and takes the pointer itself.
    EXPECT_EQ(evaluate(id, "document.elementFromPoint(20, 70).getAttribute('data-morvex-overlay') === "
                           "'paused-input' || (window.__morvexComponentEditing === true && "
                           "typeof window.__morvexDesignEditor === 'object')"),
              true)
        << "a shield over the page takes the pointer, so nothing hovers or presses";
    EXPECT_EQ(evaluate(id, "[...document.styleSheets].some((sheet) => [...sheet.cssRules].some("
                           "(rule) => rule.selectorText === '.matches-nothing'))"),
              false)
        << "rules that match nothing are left out";
    auto swatch = evaluate(id, "getComputedStyle(document.getElementById('swatch')).backgroundImage");
    ASSERT_TRUE(swatch.is_string());
    EXPECT_NE(swatch.get<std::string>().find("fixtures/static-component/swatch.svg"), std::string::npos)
        << "a relative image keeps its place";

    // Handlers in the markup never run, even when something triggers them.
    EXPECT_EQ(evaluate(id, "document.body.setAttribute('onclick', 'window.ran = true');"
                           "document.body.click(); document.getElementById('press').click();"
                           "typeof window.ran + ' ' + typeof window.pressed"),
              "undefined undefined");

    // The still page is drawn, its relative image included: the swatch is blue.
    CanvasRect rect = canvas().core().screenRect(item);
    double zoom = canvas().core().camera().scale;
    int x = static_cast<int>(rect.x + 40 * zoom);
    int y =
        static_cast<int>(canvas().get_height() - rect.y - rect.height + item.canvasTitleHeight() + 40 * zoom);
    EXPECT_TRUE(screenshotShowing("preview-static-component.png", [&](const PngImage& shown) {
        return colourNear(shown.pixel(x, y), 0, 0, 200, 40);
    })) << "the still page never showed its swatch";
}

} // namespace
} // namespace morvex::test
