/*
 * Checks which layers a press, marquee, option drag, hover or double click ends up addressing.
 * Each test opens a small page, sends synthetic input at measured points and then compares the
 * editor's selection, its messages or the page's inline styles with layer ids looked up from the
 * elements. Messages queue up between steps, so tests that inspect them drain the queue with
 * takeMessages just before the action under test. The expected numbers follow from the absolute
 * positions written into the page markup.
 */
#include "tests/design/GesturePage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// a at (100, 10), b at (300, 200), c at (500, 400), each 50 × 50; a card holding a paragraph at (100, 300).
const char* const kSelectionPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="a" style="position:absolute;left:100px;top:10px;width:50px;height:50px;background:#f00"></div>
  <div id="b" style="position:absolute;left:300px;top:200px;width:50px;height:50px;background:#0f0"></div>
  <div id="c" style="position:absolute;left:500px;top:400px;width:50px;height:50px;background:#00f"></div>
  <div id="card" style="position:absolute;left:100px;top:300px;width:160px;height:80px;background:#eee">
    <p id="label" style="margin:0;font:16px sans-serif">Label</p>
  </div>
</div></body></html>)";

using GestureSelectionTest = GesturePageTest;

TEST_F(GestureSelectionTest, AMarqueeSelectsWhatItTouchesEdgesIncluded) {
    ASSERT_TRUE(open(kSelectionPage));
    // Ends exactly on b's top-left corner.
    drag({90, 5}, {300, 200});
    // The marquee spans (90, 5) to (300, 200). It covers a, meets b in a single point and stays
    // clear of c.
    EXPECT_EQ(selectedIDs(), nlohmann::json({layerIDOf("a"), layerIDOf("b")}));

    // With Shift the marquee adds to what was selected.
    command("select", {{"id", layerIDOf("c")}});
    // Only the press carries Shift, so the moves and the release need not repeat it. The expected
    // list keeps c first and appends a.
    pointer("pointerdown", 90, 5, {{"shiftKey", true}});
    moveSteps({90, 5}, {160, 70});
    pointer("pointerup", 160, 70);
    EXPECT_EQ(selectedIDs(), nlohmann::json({layerIDOf("c"), layerIDOf("a")}));
}

TEST_F(GestureSelectionTest, AnOptionDragMovesACopyAndLeavesTheOriginal) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kSelectionPage, install));
    auto start = centreOf("a");
    takeMessages();
    pointer("pointerdown", start.x, start.y, {{"altKey", true}});
    // Alt was down at the press, and Ctrl joins for the moves to keep snapping from shifting the
    // expected position.
    moveSteps(start, {start.x + 40, start.y + 100}, {{"altKey", true}, {"ctrlKey", true}});
    pointer("pointerup", start.x + 40, start.y + 100, {{"altKey", true}, {"ctrlKey", true}});
    settle();
    int steps = 0;
    for (const auto& message : takeMessages())
        if (message.value("kind", "") == "historyTransaction") {
            ++steps;
            EXPECT_EQ(message["transaction"]["name"], "Move layer");
        }
    EXPECT_EQ(steps, 1);
    // The id still finds the original, since the copy is expected to have none.
    EXPECT_EQ(inlineStyle("a", "left"), "100px");
    // Copies are found by their red background among the root's direct children. The list is in
    // document order, so index 0 is the original and index 1 the copy that follows it.
    auto copies = evaluate("[...document.querySelectorAll('[data-morvex-design-root] > div')].filter(el => "
                           "el.style.backgroundColor === 'rgb(255, 0, 0)').map(el => [el.id, el.style.left, "
                           "el.style.top, el.getAttribute('data-morvex-node')])");
    ASSERT_EQ(copies.size(), 2u);
    // An empty id keeps ids unique in the document, and the new layer id below lets the editor
    // tell the two apart.
    EXPECT_EQ(copies[1][0], "");
    // The copy takes the whole drag: 100 + 40 = 140 across and 10 + 100 = 110 down.
    EXPECT_EQ(copies[1][1], "140px");
    EXPECT_EQ(copies[1][2], "110px");
    EXPECT_NE(copies[1][3], copies[0][3]);
    EXPECT_EQ(selectedIDs(), nlohmann::json({copies[1][3]}));
}

TEST_F(GestureSelectionTest, PointerMovesPostHoverButTheApplicationsHoverDoesNot) {
    ASSERT_TRUE(open(kSelectionPage));
    takeMessages();
    auto a = centreOf("a");
    pointer("pointermove", a.x, a.y, {{"buttons", 0}});
    // A second move within a must post nothing, as hover is reported on change only. The next
    // point lies on no layer and is reported as a null id.
    pointer("pointermove", a.x + 2, a.y, {{"buttons", 0}});
    pointer("pointermove", 700, 50, {{"buttons", 0}});
    settle();
    std::vector<nlohmann::json> hovers;
    for (const auto& message : takeMessages())
        if (message.value("kind", "") == "hover") hovers.push_back(message["id"]);
    EXPECT_EQ(hovers, (std::vector<nlohmann::json>{layerIDOf("a"), nullptr}));

    command("hover", {{"id", layerIDOf("b")}});
    settle();
    for (const auto& message : takeMessages())
        EXPECT_NE(message.value("kind", ""), "hover");
    // The command still has to draw the outline, here at b's left edge, even though it posts no
    // hover message.
    EXPECT_EQ(inChrome("getComputedStyle(chrome.querySelector('.hover')).display"), "block");
    EXPECT_EQ(inChrome("chrome.querySelector('.hover').style.left"), "300px");
}

TEST_F(GestureSelectionTest, APressReachesTheLayerBeneathAShieldOrBehindAPopover) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:400px">
  <div id="preview" style="position:absolute;left:100px;top:100px;width:200px;height:100px">
    <p id="covered" style="margin:0;font:20px sans-serif">Covered</p>
    <div data-morvex-overlay="shield" style="position:absolute;inset:0"></div>
  </div>
  <button id="opener" aria-controls="menu other" style="position:absolute;left:400px;top:100px">Open</button>
</div>
<div id="menu" style="position:absolute;left:400px;top:450px;width:100px;height:60px;background:#ccc">
  <span id="entry">Entry</span></div>
</body></html>)";
    struct Case {
        const char* pressed;
        const char* selected;
    };
    // The shield lies over the paragraph, yet the paragraph is selected. The menu sits outside the
    // design root, so a press in it selects the button whose aria-controls list names it.
    const Case cases[] = {{"covered", "covered"}, {"entry", "opener"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        ASSERT_TRUE(open(page));
        auto at = centreOf(c.pressed);
        pointer("pointerdown", at.x, at.y);
        pointer("pointerup", at.x, at.y);
        EXPECT_EQ(selectedIDs(), nlohmann::json({layerIDOf(c.selected)}));
    }
}

TEST_F(GestureSelectionTest, ADoubleClickDrillsIntoTheSelectionAndThenEditsText) {
    ASSERT_TRUE(open(kSelectionPage));
    command("select", {{"id", layerIDOf("card")}});
    auto label = centreOf("label");
    // The paragraph is as wide as its card, so its centre at x 180 is far to the right of the
    // short word. Five pixels in from the left, at 105, the point is on the text.
    label.x = boxOf("label")["left"].get<double>() + 5;
    doubleClick(label);
    EXPECT_EQ(selectedIDs(), nlohmann::json({layerIDOf("label")}));
    // Drained so that the snapshot awaited below comes from the second double click.
    takeMessages();
    doubleClick(label);
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["snapshot"]["editingText"], true);
    EXPECT_EQ(evaluate("document.getElementById('label').isContentEditable"), true);
}

} // namespace
} // namespace morvex::test
