/*
 * Drives the reordering of layers on a real page and checks where the grip is offered, where a
 * dropped layer lands and what is reported afterwards. Each test opens its own HTML, selects or
 * drags elements found by id, and then reads the outcome from the document through evaluate and
 * from the overlay through inChrome. Tests that look at history steps or saved HTML install with
 * managedHistory and empty the message list before the step they measure, so what they find
 * afterwards belongs to that step. Positions are worked out from the fixed sizes in the pages, so
 * a changed width or gap there moves the expected slots too.
 */
#include "tests/design/GesturePage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

class OverlayReorderTest : public GesturePageTest {
  protected:
    // Reads the children from the live DOM, so this is document order, whatever the layout shows
    // on screen. The page under test needs an element with the id "cards".
    nlohmann::json cardOrder() {
        return evaluate("[...document.getElementById('cards').children].map(card => card.id)");
    }
};

TEST_F(OverlayReorderTest, TheGripIsOfferedOnlyWhereDocumentOrderDrivesTheLayout) {
    struct Case {
        const char* name;
        const char* container;
        const char* secondChild;
        bool grip;
    };
    // The varied style sits on the second child while the first is selected, so the answer has to
    // come from the siblings and the container as well as from the selected layer. In the last
    // case only the second child floats, and the first still loses its grip.
    const Case cases[] = {
        {"block column", "", "height:30px", true},
        {"flex row", "display:flex", "width:50px;height:30px", true},
        {"flex row with order", "display:flex", "width:50px;height:30px;order:2", false},
        {"grid with placement", "display:grid", "height:30px;grid-row-start:1", false},
        {"floats", "", "height:30px;float:left;width:40px", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = std::string(R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="list" data-morvex-name="List" style="width:300px;)") +
                                 c.container + R"(">
    <div id="first" data-morvex-name="First" style="width:50px;height:30px"></div>
    <div id="second" style=")" + c.secondChild +
                                 R"("></div>
    <div id="third" style="width:50px;height:30px"></div>
  </div>
</div></body></html>)";
        ASSERT_TRUE(open(html));
        command("select", {{"id", layerIDOf("first")}});
        EXPECT_EQ(inChrome("chrome.querySelector('.grip').hidden"), !c.grip);
        // The tooltip is built from the data-morvex-name values of the layer and its parent, and
        // is compared only where the grip is visible.
        if (c.grip) {
            EXPECT_EQ(inChrome("chrome.querySelector('.grip').title"), "Drag First to reorder within List");
        }
    }
}

// What the layout says of a parent is read once per change of the page: a
// change to a sibling's style, made after the grip was offered, is seen at
// the next repaint, and so is its undoing.
TEST_F(OverlayReorderTest, TheGripFollowsAChangeOfTheLayoutItWasOfferedFor) {
    ASSERT_TRUE(open(R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="list" data-morvex-name="List" style="display:flex;width:300px">
    <div id="first" data-morvex-name="First" style="width:50px;height:30px"></div>
    <div id="second" style="width:50px;height:30px"></div>
  </div>
</div></body></html>)"));
    const std::string first = layerIDOf("first");
    command("select", {{"id", first}});
    ASSERT_EQ(inChrome("chrome.querySelector('.grip').hidden"), false);
    // An order of 0 is the CSS initial value, so the second round puts the row back into document
    // order without removing the property. Selecting the same layer again in each round is what
    // brings the repaint.
    for (const auto& [order, hidden] : {std::pair{"2", true}, std::pair{"0", false}}) {
        SCOPED_TRACE(order);
        evaluate(std::string("document.getElementById('second').style.order = '") + order + "'");
        command("select", {{"id", first}});
        EXPECT_EQ(inChrome("chrome.querySelector('.grip').hidden"), hidden);
    }
}

// Cards of a wrapping row: three of 100 × 50 on the first line, one of 200 × 50 below.
const char* const kWrappingCards = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="cards" style="display:flex;flex-wrap:wrap;gap:10px;width:330px">
    <div id="c0" style="width:100px;height:50px;background:#f00"></div>
    <div id="c1" style="width:100px;height:50px;background:#0f0"></div>
    <div id="c2" style="width:100px;height:50px;background:#00f"></div>
    <div id="c3" style="width:200px;height:50px;background:#ff0"></div>
  </div>
</div></body></html>)";

TEST_F(OverlayReorderTest, AWrappingRowChoosesTheSlotUnderThePointerByRectangleDistance) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kWrappingCards, install));
    takeMessages();
    // (190, 70) lies inside c3's box, but nearer to c1's centre line horizontally.
    drag(centreOf("c0"), {190, 70});
    // c3 covers x 0 to 200 and y 60 to 110, so its distance to the pointer is zero, while c1 ends
    // at y 50, 20 above it. The pointer at x 190 is right of c3's middle at 100, and c0 lands
    // behind c3.
    EXPECT_EQ(cardOrder(), nlohmann::json({"c1", "c2", "c3", "c0"}));
    std::string step;
    for (const auto& message : takeMessages())
        if (message.value("kind", "") == "historyTransaction") step = message["transaction"]["name"];
    EXPECT_EQ(step, "Reorder layer");
    // A reorder moves the element within the document. An inline left would mean that the drag had
    // positioned the card instead.
    EXPECT_EQ(inlineStyle("c0", "left"), "");
}

TEST_F(OverlayReorderTest, NothingOfTheChromeOrTheDragPreviewReachesSavedHTML) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kWrappingCards, install));
    // The gesture is played in parts here, press, moves and release, because the mask and the
    // floating copy can be looked at only while the pointer is still down.
    auto start = centreOf("c0");
    pointer("pointerdown", start.x, start.y);
    moveSteps(start, {165, 25}, {}, 3);
    // Mid-drag the mask hides the dragged card and its floating copy follows the pointer.
    EXPECT_NE(evaluate("document.querySelector('[data-morvex-overlay=\"reorder-mask\"]').textContent"), "");
    EXPECT_EQ(inChrome("chrome.querySelector('.reorder-preview').childElementCount"), 1);
    // Messages from the press and the moves are dropped, so the HTML picked up below was sent
    // after the release.
    takeMessages();
    pointer("pointerup", 165, 25);
    settle();
    std::string html;
    // A snapshot can come without HTML, hence the check for a string. The last one that has HTML
    // wins, which is the state after the drop has settled.
    for (const auto& message : takeMessages())
        if (isSnapshot(message) && message["html"].is_string()) html = message["html"];
    ASSERT_FALSE(html.empty());
    for (const char* chrome : {"data-morvex-overlay", "opacity:0!important", "reorder", "contenteditable"})
        EXPECT_EQ(html.find(chrome), std::string::npos) << chrome;
    // c1 spans x 110 to 210 with its middle at 160. The release at 165 is just past it, so c0 goes
    // between c1 and c2.
    EXPECT_EQ(cardOrder(), nlohmann::json({"c1", "c0", "c2", "c3"}));
    EXPECT_EQ(inChrome("chrome.querySelector('.reorder-preview').childElementCount"), 0);
}

TEST_F(OverlayReorderTest, TheGripDragsALayerToAnotherPlaceInItsColumn) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="cards" style="width:300px">
    <div id="y1" style="height:30px;background:#f00"></div>
    <div id="y2" style="height:30px;background:#0f0"></div>
    <div id="y3" style="height:30px;background:#00f"></div>
  </div>
</div></body></html>)";
    ASSERT_TRUE(open(page));
    command("select", {{"id", layerIDOf("y1")}});
    ASSERT_EQ(inChrome("chrome.querySelector('.grip').hidden"), false);
    // The press has to hit the grip inside the chrome, while the moves and the release that follow
    // are sent at plain page positions.
    pointerOnChrome("pointerdown", ".grip", {150, 15});
    EXPECT_EQ(inChrome("chrome.querySelector('.grip').hidden"), true);
    moveSteps({150, 15}, {150, 78});
    pointer("pointerup", 150, 78);
    settle();
    // The rows are 30 high, so y3 runs from 60 to 90 with its middle at 75. Releasing at 78 is
    // past that middle and puts y1 last.
    EXPECT_EQ(cardOrder(), nlohmann::json({"y2", "y3", "y1"}));
    // The layer id is looked up again after the drop, so this asks whether the moved element is
    // selected, whatever id it has by then.
    EXPECT_EQ(selectedIDs(), nlohmann::json({layerIDOf("y1")}));
}

TEST_F(OverlayReorderTest, ChromeKeepsItsScreenSizeAtAnyZoom) {
    EditorInstall install;
    install.zoom = 0.25;
    ASSERT_TRUE(open(kWrappingCards, install));
    command("select", {{"id", layerIDOf("c1")}});
    auto sizes = inChrome(
        "(() => { const host = chrome.host.style; return [host.getPropertyValue('--line'), "
        "host.getPropertyValue('--font'), getComputedStyle(chrome.querySelector('.box')).borderTopWidth,"
        " chrome.querySelector('.dimensions').textContent, chrome.querySelector('.label-text').textContent];"
        " })()");
    ASSERT_TRUE(sizes.is_array());
    // At zoom 0.25 a length must be divided by 0.25 to look the same on screen: a 1px line becomes
    // 4px and a 10px font 40px. The dimensions text stays in page units, 100 × 50, and the label
    // shows the tag because c1 has no data-morvex-name.
    EXPECT_EQ(sizes[0], "4px");
    EXPECT_EQ(sizes[1], "40px");
    EXPECT_EQ(sizes[2], "4px");
    EXPECT_EQ(sizes[3], "100 × 50");
    EXPECT_EQ(sizes[4], "div");
}

} // namespace
} // namespace morvex::test
