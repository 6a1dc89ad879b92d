/*
 * Checks what the editor posts and how the page changes when a layer is pressed, dragged and
 * released, inside and outside the viewport. Most tests open a page, discard the messages posted
 * so far with `takeMessages`, send pointer events, then read the new messages and the layer's
 * inline style. Install options vary the outcome: managed history, composition, active or
 * previewing state, and the hand tool. Clearing the messages before the gesture matters where a
 * test checks the first message or expects none.
 */
#include "tests/design/GesturePage.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// With no body margin, page and viewport coordinates agree: layer "a" covers x 100 to 150 and y 10
// to 60, so its centre is (125, 35).
const char* const kDragOutPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <p id="title" style="position:absolute;left:20px;top:300px;margin:0;font:16px sans-serif;color:#123">Title</p>
  <div id="a" style="position:absolute;left:100px;top:10px;width:50px;height:50px;background:#f00"></div>
</div></body></html>)";

// Extra event fields for the drags. With Ctrl held, the tests expect exact positions, such as 100
// + 200 = 300.
const nlohmann::json kDragOutNoSnap = {{"ctrlKey", true}};

using GestureDragOutTest = GesturePageTest;

// `from` is capped at the list's size so that the search cannot start past the end. The result
// counts from the start of the list, not from `from`, and is -1 when nothing is found.
std::ptrdiff_t indexOf(const std::vector<std::string>& kinds, const std::string& kind, std::size_t from = 0) {
    auto found = std::find(kinds.begin() + static_cast<std::ptrdiff_t>(std::min(from, kinds.size())),
                           kinds.end(), kind);
    return found == kinds.end() ? -1 : found - kinds.begin();
}

TEST_F(GestureDragOutTest, ALayerReleasedOutsideTheViewportLeavesAsADropAndStaysInPlace) {
    // The page is opened afresh for each mode, and the expectations are the same with and without
    // managed history.
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "managed history" : "local history");
        EditorInstall install;
        install.managedHistory = managed;
        ASSERT_TRUE(open(kDragOutPage, install));
        const auto id = layerIDOf("a");
        takeMessages();
        auto start = centreOf("a");
        drag(start, {-30, 120}, kDragOutNoSnap);
        auto messages = takeMessages();
        auto kinds = kindsOf(messages);

        auto end = indexOf(kinds, "layerDragPreviewEnd");
        // Asserted first because -1 would make the index lookups below meaningless.
        ASSERT_GE(end, 0);
        auto snapshot = indexOf(kinds, "snapshot", static_cast<std::size_t>(end));
        auto drop = indexOf(kinds, "layerDrop");
        // The order matters: the preview ends, a snapshot follows, and the drop comes after that
        // snapshot.
        ASSERT_GT(snapshot, end);
        ASSERT_GT(drop, snapshot);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "layerDragPreviewEnd"), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "historyTransaction"), 0);

        const auto& payload = messages[static_cast<std::size_t>(drop)]["payload"];
        EXPECT_EQ(payload["id"], id);
        EXPECT_EQ(payload["kind"], "shape");
        // The source fields give the layer's own left, top and size before the drag, while
        // `clientX` and `clientY` give the point of release.
        EXPECT_EQ(payload["sourceX"], 100);
        EXPECT_EQ(payload["sourceY"], 10);
        EXPECT_EQ(payload["width"], 50);
        EXPECT_EQ(payload["height"], 50);
        EXPECT_EQ(payload["clientX"], -30);
        EXPECT_EQ(payload["clientY"], 120);
        EXPECT_NE(payload["html"].get<std::string>().find("<div"), std::string::npos);
        // The source document without the layer.
        EXPECT_EQ(payload["sourceHTML"].get<std::string>().find("data-morvex-node=\"" + id + "\""),
                  std::string::npos);
        EXPECT_NE(payload["sourceHTML"].get<std::string>().find("Title"), std::string::npos);

        // The page shows the layer where it was until the application decides.
        EXPECT_EQ(inlineStyle("a", "left"), "100px");
        EXPECT_EQ(inlineStyle("a", "top"), "10px");
    }
}

TEST_F(GestureDragOutTest, TheDropPlaceFollowsThePointerEvenWhenMovesStopAtThePageEdge) {
    ASSERT_TRUE(open(kDragOutPage));
    takeMessages();
    auto start = centreOf("a");
    // The last move the page hears is inside; the release comes from far outside.
    pointer("pointerdown", start.x, start.y);
    // The pointer ends these moves at (165, 120), well inside the page, so the position in the
    // drop cannot come from the last move.
    moveSteps(start, {start.x + 40, 120}, kDragOutNoSnap);
    pointer("pointerup", -300, 400, kDragOutNoSnap);
    settle();
    auto messages = takeMessages();
    auto drop = std::find_if(messages.begin(), messages.end(),
                             [](const auto& message) { return message.value("kind", "") == "layerDrop"; });
    ASSERT_NE(drop, messages.end());
    // The drop position is the layer's start plus the whole pointer travel. From a press at (125,
    // 35), x is 100 + (-300 - 125) = -325 and y is 10 + (400 - 35) = 375.
    EXPECT_EQ((*drop)["payload"]["x"], 100 + (-300 - start.x));
    EXPECT_EQ((*drop)["payload"]["y"], 10 + (400 - start.y));
    EXPECT_EQ((*drop)["payload"]["sourceX"], 100);
}

TEST_F(GestureDragOutTest, AReleaseInsideTheViewportIsAnOrdinaryMove) {
    ASSERT_TRUE(open(kDragOutPage));
    takeMessages();
    auto start = centreOf("a");
    // The release at (325, 135) is inside the page, so the layer moves by the full 200 pixels and
    // its left goes from 100px to 300px.
    drag(start, {start.x + 200, start.y + 100}, kDragOutNoSnap);
    auto kinds = kindsOf(takeMessages());
    EXPECT_EQ(indexOf(kinds, "layerDrop"), -1);
    EXPECT_EQ(kinds.front(), "snapshot"); // the press selects
    EXPECT_GE(indexOf(kinds, "layerDragBegin"), 0);
    EXPECT_GE(indexOf(kinds, "layerDragPreviewStart"), 0);
    EXPECT_GE(indexOf(kinds, "layerDragPreviewUpdate"), 0);
    EXPECT_EQ(inlineStyle("a", "left"), "300px");
}

TEST_F(GestureDragOutTest, AReleaseOverAContainerMovesTheLayerIntoItWherever) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="a" style="position:absolute;left:100px;top:10px;width:50px;height:50px;background:#f00"></div>
  <div id="panel" style="position:absolute;left:300px;top:200px;width:300px;height:200px;background:#eee">
    <div style="width:20px;height:20px"></div></div>
  <div id="row" style="position:absolute;left:300px;top:450px;width:300px;height:100px;display:flex">
    <div style="width:20px;height:20px"></div></div>
</div></body></html>)";
    struct Case {
        const char* container;
        PagePoint drop;
        const char* position;
    };
    // Both points lie inside their container: the panel spans x 300 to 600 and y 200 to 400, the
    // row x 300 to 600 and y 450 to 550. The flex row makes the layer "relative", as its layout
    // places the children, while in the panel it stays "absolute".
    const Case cases[] = {{"panel", {400, 300}, "absolute"}, {"row", {500, 500}, "relative"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        ASSERT_TRUE(open(page));
        auto start = centreOf("a");
        drag(start, c.drop, kDragOutNoSnap);
        // Reads the new parent's id, the inline position and the centre of the box in viewport
        // coordinates. The layer was grabbed at its centre, so that centre should end under the
        // pointer.
        auto placed =
            evaluate("(() => { const a = document.getElementById('a'); const r = a.getBoundingClientRect(); "
                     "return [a.parentElement.id, a.style.position, r.left + r.width / 2, "
                     "r.top + r.height / 2]; })()");
        EXPECT_EQ(placed[0], c.container);
        EXPECT_EQ(placed[1], c.position);
        // In the flex row the layout decides the place, so the drop point is not compared there.
        if (std::string(c.position) == "absolute") {
            // It stays where it was dropped.
            EXPECT_NEAR(placed[2].get<double>(), c.drop.x, 0.5);
            EXPECT_NEAR(placed[3].get<double>(), c.drop.y, 0.5);
        }
    }
}

TEST_F(GestureDragOutTest, ALiveLayerOfACompositionIsRefusedAndSnapsBack) {
    EditorInstall install;
    install.composition = true;
    ASSERT_TRUE(open(kDragOutPage, install));
    takeMessages();
    auto start = centreOf("a");
    drag(start, {-30, 120}, kDragOutNoSnap);
    auto messages = takeMessages();
    auto kinds = kindsOf(messages);
    EXPECT_EQ(indexOf(kinds, "layerDrop"), -1);
    auto refusal = indexOf(kinds, "transferError");
    ASSERT_GE(refusal, 0);
    // The refusal carries its text directly in `message`, not inside a `payload` as the drop does.
    EXPECT_EQ(
        messages[static_cast<std::size_t>(refusal)]["message"],
        "This layer belongs to the live React source. Move authored text, shapes, and images between frames; "
        "use the component library to place another live instance.");
    EXPECT_EQ(inlineStyle("a", "left"), "100px");
}

TEST_F(GestureDragOutTest, APressOnADisabledPageActivatesItFirstButNotWhilePlaying) {
    struct Case {
        const char* name;
        bool active;
        bool previewing;
        bool activates;
    };
    // In the first case a single gesture both activates the page and moves the layer, from 100px
    // to 130px. In the second, previewing outweighs `active`: no message is posted and the layer
    // stays.
    const Case cases[] = {{"inactive", false, false, true}, {"playing", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInstall install;
        install.active = c.active;
        install.previewing = c.previewing;
        ASSERT_TRUE(open(kDragOutPage, install));
        takeMessages();
        auto start = centreOf("a");
        drag(start, {start.x + 30, start.y}, kDragOutNoSnap);
        auto kinds = kindsOf(takeMessages());
        if (c.activates) {
            ASSERT_FALSE(kinds.empty());
            EXPECT_EQ(kinds.front(), "activate");
            EXPECT_EQ(inlineStyle("a", "left"), "130px");
        } else {
            // `front()` is evaluated only when the expectation fails, and then the list is not
            // empty.
            EXPECT_TRUE(kinds.empty()) << kinds.front();
            EXPECT_EQ(inlineStyle("a", "left"), "100px");
        }
    }
}

TEST_F(GestureDragOutTest, TheHandToolPansInScreenPixels) {
    EditorInstall install;
    install.selectedTool = "hand";
    ASSERT_TRUE(open(kDragOutPage, install));
    takeMessages();
    pointer("pointerdown", 400, 400, {{"screenX", 1000}, {"screenY", 500}});
    // Each pan reports the step since the previous event, not since the press: 1000 to 1010 gives
    // 10, then 1010 to 1015 gives 5, where a total would be 15.
    pointer("pointermove", 410, 395, {{"screenX", 1010}, {"screenY", 495}});
    pointer("pointermove", 415, 395, {{"screenX", 1015}, {"screenY", 495}});
    pointer("pointerup", 415, 395, {{"screenX", 1015}, {"screenY", 495}});
    settle();
    std::vector<std::pair<double, double>> pans;
    for (const auto& message : takeMessages())
        if (message.value("kind", "") == "pan")
            pans.emplace_back(message["dx"].get<double>(), message["dy"].get<double>());
    // Two moves give two pans, so neither the press nor the release posts one.
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans[0], std::make_pair(10.0, -5.0));
    EXPECT_EQ(pans[1], std::make_pair(5.0, 0.0));
    EXPECT_EQ(inlineStyle("a", "left"), "100px");
}

} // namespace
} // namespace morvex::test
