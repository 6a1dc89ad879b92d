/*
 * Checks the geometry of moving, resizing, scaling, rotating and drawing layers, along with the
 * history messages that a move leaves behind. A typical test opens a page, selects or presses a
 * layer, feeds moves through drag or moveSteps, and reads back inline styles or the bounding box
 * after the release. Handles live in the overlay's shadow root, so a press on one goes through
 * pointerOnChrome, while the moves and release that follow use the ordinary pointer. Most moves
 * hold Ctrl, because a snap would alter the exact pixel values expected. Tables of cases reopen
 * the page for each row, so no row sees the edits of another.
 */
#include "tests/design/GesturePage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace morvex::test {
namespace {

// Two free boxes: a at (100, 10), b at (300, 200), both 50 × 50.
const char* const kFreeBoxes = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="a" style="position:absolute;left:100px;top:10px;width:50px;height:50px;background:#f00"></div>
  <div id="b" style="position:absolute;left:300px;top:200px;width:50px;height:50px;background:#0f0"></div>
</div></body></html>)";

// Moves with Ctrl held do not snap.
const nlohmann::json kNoSnap = {{"ctrlKey", true}};

class GestureTransformTest : public GesturePageTest {
  protected:
    // a's inline left and top in a serialised document.
    nlohmann::json positionIn(const nlohmann::json& html) {
        // Dumping the HTML string makes it a JavaScript literal. DOMParser then builds a separate
        // document, so reading a's position there leaves the live page untouched.
        return evaluate("(() => { const a = new DOMParser().parseFromString(" + html.dump() +
                        ", 'text/html').getElementById('a'); return [a.style.left, a.style.top]; })()");
    }
};

TEST_F(GestureTransformTest, ADragStartsAfterFourScreenPixelsAtAnyZoom) {
    struct Case {
        double zoom;
        // Page pixels, which the zoom turns into screen pixels: 7 at zoom 0.5 is 3.5 on screen and
        // stays put, while 8 is exactly 4 and moves.
        double travel;
        bool moves;
    };
    const Case cases[] = {{0.5, 7, false}, {0.5, 8, true},  {2, 1.5, false},
                          {2, 2, true},    {1, 3.9, false}, {1, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + ", travel " + std::to_string(c.travel));
        EditorInstall install;
        install.zoom = c.zoom;
        ASSERT_TRUE(open(kFreeBoxes, install));
        auto start = centreOf("a");
        // One single move, so the full travel is judged at once. Once the threshold is met the
        // layer moves by all of it, with nothing held back: 8 gives 108px.
        drag(start, {start.x + c.travel, start.y}, kNoSnap, 1);
        EXPECT_EQ(inlineStyle("a", "left"),
                  c.moves ? std::to_string(static_cast<int>(100 + c.travel)) + "px" : "100px");
    }
}

TEST_F(GestureTransformTest, AMoveSnapsToASiblingEdgeWithinFourScreenPixels) {
    struct Case {
        const char* name;
        // Pointer travel in page pixels. With 197, a's left edge would land at 297, and being 3 px
        // from b's edge it is pulled to 300. With 195 it would land at 295, which is 5 px away,
        // and it stays there.
        double dx;
        double dy;
        // Shift locks the move to the axis with the longer travel: (60, 20) keeps x and gives
        // 160px and 10px, and (20, 60) keeps y and gives 100px and 70px. Those rows hold Ctrl too,
        // so that only the lock affects the result.
        nlohmann::json modifiers;
        const char* left;
        const char* top;
    };
    // b's left edge is at 300; a starts at (100, 10).
    const Case cases[] = {
        {"3 px short", 197, 0, nlohmann::json::object(), "300px", "10px"},
        {"3 px past", 203, 0, nlohmann::json::object(), "300px", "10px"},
        {"5 px short", 195, 0, nlohmann::json::object(), "295px", "10px"},
        {"5 px past", 205, 0, nlohmann::json::object(), "305px", "10px"},
        {"snapping off", 197, 0, {{"ctrlKey", true}}, "297px", "10px"},
        {"shift keeps x", 60, 20, {{"ctrlKey", true}, {"shiftKey", true}}, "160px", "10px"},
        {"shift keeps y", 20, 60, {{"ctrlKey", true}, {"shiftKey", true}}, "100px", "70px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(kFreeBoxes));
        auto start = centreOf("a");
        // The modifiers go with the moves and the release but not with the press, so Shift here
        // acts on the move and does not extend the selection.
        drag(start, {start.x + c.dx, start.y + c.dy}, c.modifiers, 3);
        EXPECT_EQ(inlineStyle("a", "left"), c.left);
        EXPECT_EQ(inlineStyle("a", "top"), c.top);
    }
}

TEST_F(GestureTransformTest, SnappingUsesTheViewportWhenNoOtherLayerIsNear) {
    ASSERT_TRUE(open(kFreeBoxes));
    auto start = centreOf("a");
    // a's centre line passes 2 px from the viewport's centre line.
    double viewportCentre = evaluate("window.innerWidth / 2").get<double>();
    // No modifiers, so snapping stays on.
    drag(start, {viewportCentre + 2, start.y}, {}, 3);
    // A box 50 px wide has its left edge 25 px before its centre. In a window 1280 px wide the
    // centre is 640, the pointer stops at 642 and the left edge is expected at 615px. The cast is
    // exact when the window's width is even.
    EXPECT_EQ(inlineStyle("a", "left"), std::to_string(static_cast<int>(viewportCentre - 25)) + "px");
}

// A 200 × 100 box at (100, 100), selected, dragged by its south-east handle by (100, 10).
TEST_F(GestureTransformTest, CornerResizeKeepsTheRatioWithShiftAndGrowsBothSidesWithAlt) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="box" style="position:absolute;left:100px;top:100px;width:200px;height:100px;background:#fc0"></div>
</div></body></html>)";
    struct Case {
        const char* name;
        // Ctrl is in each row to rule out snapping. Shift takes the width's factor, 300 / 200 =
        // 1.5, and applies it to the height, giving 150. Alt mirrors the drag on the opposite
        // sides: the width grows by 2 × 100 to 400 and the height by 2 × 10 to 120, while left
        // drops by 100 to 0 and top by 10 to 90.
        nlohmann::json modifiers;
        const char* width;
        const char* height;
        const char* left;
        const char* top;
    };
    const Case cases[] = {
        {"plain", {{"ctrlKey", true}}, "300px", "110px", "100px", "100px"},
        {"shift", {{"ctrlKey", true}, {"shiftKey", true}}, "300px", "150px", "100px", "100px"},
        {"alt", {{"ctrlKey", true}, {"altKey", true}}, "400px", "120px", "0px", "90px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(page));
        // The handles belong to the selection, so the layer has to be selected before one is
        // pressed.
        command("select", {{"id", layerIDOf("box")}});
        EXPECT_EQ(inChrome("chrome.querySelector('.handle[data-edge=\"se\"]').title"),
                  "Resize · Shift keeps proportions · Alt from center")
            << "the tooltip names the keys the resize reads";
        // (300, 200) is the box's south-east corner, so the pointer's travel equals the travel of
        // the corner.
        pointerOnChrome("pointerdown", ".handle[data-edge=\"se\"]", {300, 200});
        moveSteps({300, 200}, {400, 210}, c.modifiers, 2);
        pointer("pointerup", 400, 210, c.modifiers);
        settle();
        EXPECT_EQ(inlineStyle("box", "width"), c.width);
        EXPECT_EQ(inlineStyle("box", "height"), c.height);
        EXPECT_EQ(inlineStyle("box", "left"), c.left);
        EXPECT_EQ(inlineStyle("box", "top"), c.top);
    }
}

TEST_F(GestureTransformTest, ResizingTextSidewaysWrapsItAndFromACornerFixesItsSize) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <p id="text" data-morvex-text-sizing="auto-width" style="position:absolute;left:100px;top:100px;margin:0;
     width:max-content;height:auto;white-space:pre;font:20px sans-serif">Some words to wrap</p>
</div></body></html>)";
    struct Case {
        const char* handle;
        // The side handle sets the width and leaves the height to follow the wrapped lines. The
        // corner handle sets both, so the text no longer sizes itself.
        const char* sizing;
        bool autoHeight;
    };
    const Case cases[] = {{".edge[data-edge=\"e\"]", "auto-height", true},
                          {".handle[data-edge=\"se\"]", "fixed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        ASSERT_TRUE(open(page));
        command("select", {{"id", layerIDOf("text")}});
        // Measured at run time, because the size of max-content text depends on the fonts present.
        auto box = boxOf("text");
        PagePoint corner{box["left"].get<double>() + box["width"].get<double>(),
                         box["top"].get<double>() + box["height"].get<double>()};
        // The event is dispatched at the named handle itself, so the bottom right corner serves as
        // the starting point for the side handle as well.
        pointerOnChrome("pointerdown", c.handle, corner);
        // Both handles get the same diagonal travel. The side handle must ignore the 10 px
        // downwards.
        moveSteps(corner, {corner.x - 60, corner.y + 10}, kNoSnap, 2);
        pointer("pointerup", corner.x - 60, corner.y + 10, kNoSnap);
        settle();
        EXPECT_EQ(evaluate("document.getElementById('text').getAttribute('data-morvex-text-sizing')"),
                  c.sizing);
        auto width = box["width"].get<double>() - 60;
        // stod reads the leading number and stops at the unit. An empty style would make it throw.
        EXPECT_NEAR(std::stod(inlineStyle("text", "width")), width, 0.01);
        if (c.autoHeight) {
            EXPECT_EQ(inlineStyle("text", "height"), "auto");
        } else {
            EXPECT_NEAR(std::stod(inlineStyle("text", "height")), box["height"].get<double>() + 10, 0.01);
        }
    }
}

TEST_F(GestureTransformTest, AChildOfATransformedParentFollowsThePointer) {
    const std::string page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="parent" style="position:absolute;left:300px;top:200px;width:200px;height:200px;background:#eee;TRANSFORM">
    <div id="child" style="position:absolute;left:20px;top:20px;width:40px;height:40px;background:#00f"></div>
  </div>
</div></body></html>)";
    for (const std::string transform :
         {"rotate: 90deg", "scale: 2", "transform: rotate(30deg) scale(1.5)", "rotate: -45deg; scale: 0.5"}) {
        SCOPED_TRACE(transform);
        std::string html = page;
        // Each case works on its own copy of the page, in which the nine letters of the marker are
        // replaced by real declarations.
        html.replace(html.find("TRANSFORM"), 9, transform);
        ASSERT_TRUE(open(html));
        auto before = centreOf("child");
        // The press takes hold of the child without selecting it first. The pointer's travel has
        // to be converted into the parent's own axes: with the parent turned by 90°, 40 px to the
        // right on the page is -40 in the child's top, and 25 px down is +25 in its left. With
        // scale 2, 40 px on the page is 20 in left.
        drag(before, {before.x + 40, before.y + 25}, kNoSnap, 4);
        auto after = centreOf("child");
        // The centre of the bounding box is also the centre of a rotated element, so it can be
        // compared directly whatever the transform.
        EXPECT_NEAR(after.x - before.x, 40, 0.6);
        EXPECT_NEAR(after.y - before.y, 25, 0.6);
    }
}

TEST_F(GestureTransformTest, AMoveIsOneHistoryStepWhoseSnapshotCarriesTheNewPosition) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kFreeBoxes, install));
    // Drops whatever opening the page queued, so the messages read below belong to the drag.
    takeMessages();
    auto start = centreOf("a");
    drag(start, {start.x + 50, start.y + 30}, kNoSnap);
    auto messages = takeMessages();
    int transactions = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].value("kind", "") != "historyTransaction") continue;
        ++transactions;
        const auto& transaction = messages[i]["transaction"];
        EXPECT_EQ(transaction["name"], "Move layer");
        // Guards the index below, which would wrap around at 0. The order is part of what is
        // checked: the snapshot must come immediately before its transaction.
        ASSERT_GT(i, 0u);
        const auto& snapshot = messages[i - 1];
        ASSERT_TRUE(isSnapshot(snapshot));
        ASSERT_TRUE(snapshot["html"].is_string());
        const auto html = snapshot["html"].get<std::string>();
        // The transaction holds whole documents from both sides of the move. The drag of (50, 30)
        // takes a from (100, 10) to (150, 40), and the snapshot must agree with the later one.
        EXPECT_EQ(positionIn(transaction["before"]["documentHTML"]), nlohmann::json({"100px", "10px"}));
        EXPECT_EQ(positionIn(transaction["after"]["documentHTML"]), nlohmann::json({"150px", "40px"}));
        EXPECT_EQ(positionIn(html), nlohmann::json({"150px", "40px"}));
        // The editor's overlay must not end up in the HTML it hands out.
        EXPECT_EQ(html.find("data-morvex-overlay"), std::string::npos);
    }
    // Counted outside the loop, whose checks would all be skipped if no transaction came.
    EXPECT_EQ(transactions, 1);
}

TEST_F(GestureTransformTest, ACancelledMovePutsTheLayerBackAndRecordsNothing) {
    EditorInstall install;
    install.managedHistory = true;
    ASSERT_TRUE(open(kFreeBoxes, install));
    auto start = centreOf("a");
    pointer("pointerdown", start.x, start.y);
    moveSteps(start, {start.x + 60, start.y}, kNoSnap);
    // The move is written to the element's inline style while the drag is still going on, so a
    // cancel has something to undo.
    EXPECT_EQ(inlineStyle("a", "left"), "160px");
    pointer("pointercancel", start.x + 60, start.y);
    settle();
    EXPECT_EQ(inlineStyle("a", "left"), "100px");
    auto kinds = kindsOf(takeMessages());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "historyTransaction"), 0);
    // A cancelled drag must still announce the end of its preview, and do so once, even though it
    // adds no history step.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "layerDragPreviewEnd"), 1);
}

TEST_F(GestureTransformTest, APressOnOneMemberOfASelectionSelectsItAloneUnlessItDrags) {
    ASSERT_TRUE(open(kFreeBoxes));
    auto a = centreOf("a");
    auto b = centreOf("b");
    pointer("pointerdown", a.x, a.y);
    pointer("pointerup", a.x, a.y);
    // Shift on the press adds b to the selection that already holds a.
    pointer("pointerdown", b.x, b.y, {{"shiftKey", true}});
    pointer("pointerup", b.x, b.y, {{"shiftKey", true}});
    settle();
    // Reads only the number of selected layers, from a snapshot requested after the queue is
    // emptied. If none arrives the count is 0, which fails the comparisons below.
    auto selected = [&]() -> std::size_t {
        takeMessages();
        command("refresh");
        auto last = waitForSnapshot();
        return last ? (*last)["snapshot"]["selectedIDs"].size() : 0u;
    };
    ASSERT_EQ(selected(), 2u);

    // A drag moves both.
    drag(a, {a.x + 20, a.y}, kNoSnap);
    EXPECT_EQ(inlineStyle("a", "left"), "120px");
    EXPECT_EQ(inlineStyle("b", "left"), "320px");
    EXPECT_EQ(selected(), 2u);

    // A press and release without moving selects only the pressed member.
    auto moved = centreOf("a");
    // While two layers are selected, a plain press cannot yet settle which one is meant. Only the
    // release without travel narrows the selection, which is why the drag above could still move
    // both.
    pointer("pointerdown", moved.x, moved.y);
    pointer("pointerup", moved.x, moved.y);
    settle();
    EXPECT_EQ(selected(), 1u);
}

TEST_F(GestureTransformTest, TheFrameToolDrawsByDraggingOrPlacesTheDefaultSizeOnAClick) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px"></div></body></html>)";
    struct Case {
        const char* name;
        // Where the pointer is released. The click row ends where it began, so its moves cover no
        // distance and the default size applies. The drag row spans (180 - 100) × (150 - 100),
        // which is 80 × 50.
        PagePoint to;
        const char* width;
        const char* height;
    };
    const Case cases[] = {{"click", {100, 100}, "200px", "140px"}, {"drag", {180, 150}, "80px", "50px"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInstall install;
        // The tool is set at opening, so it is in force at the first press.
        install.selectedTool = "frame";
        ASSERT_TRUE(open(page, install));
        drag({100, 100}, c.to, kNoSnap);
        auto frame =
            evaluate("(() => { const f = document.querySelector('[data-morvex-kind=\"frame\"]'); return f ? "
                     "[f.style.left, f.style.top, f.style.width, f.style.height, "
                     "f.getAttribute('data-morvex-name')] : null; })()");
        // The script returns null when no frame was drawn, and the indexing below needs an array.
        ASSERT_TRUE(frame.is_array());
        EXPECT_EQ(frame[0], "100px");
        EXPECT_EQ(frame[1], "100px");
        EXPECT_EQ(frame[2], c.width);
        EXPECT_EQ(frame[3], c.height);
        EXPECT_EQ(frame[4], "Frame");
        // Drawing tools are one-shot.
        takeMessages();
        command("refresh");
        auto snapshot = waitForSnapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ((*snapshot)["snapshot"]["tool"], "move");
    }
}

TEST_F(GestureTransformTest, TheTextToolDrawsATextLayerThatOpensForTyping) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px"></div></body></html>)";
    struct Case {
        const char* name;
        // Sideways travel only; each row also moves 30 px down. Without sideways travel the text
        // stays auto-width, while 150 px across fixes the width at 150px and leaves the height
        // automatic.
        double travel;
        const char* sizing;
        const char* width;
    };
    const Case cases[] = {{"click", 0, "auto-width", "max-content"}, {"drag", 150, "auto-height", "150px"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInstall install;
        install.selectedTool = "text";
        ASSERT_TRUE(open(page, install));
        drag({100, 100}, {100 + c.travel, 130}, kNoSnap);
        auto text =
            evaluate("(() => { const p = document.querySelector('p[data-morvex-kind=\"text\"]'); return p ? "
                     "[p.textContent, p.getAttribute('data-morvex-text-sizing'), p.style.width, "
                     "p.isContentEditable, String(window.getSelection())] : null; })()");
        ASSERT_TRUE(text.is_array());
        EXPECT_EQ(text[0], "Text");
        EXPECT_EQ(text[1], c.sizing);
        EXPECT_EQ(text[2], c.width);
        EXPECT_EQ(text[3], true);
        // The placeholder text is selected as well as editable, so the first typed characters
        // replace it.
        EXPECT_EQ(text[4], "Text");
    }
}

TEST_F(GestureTransformTest, TheScaleToolScalesProportionallyFromTheTopLeft) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="box" style="position:absolute;left:100px;top:100px;width:200px;height:100px;background:#fc0"></div>
</div></body></html>)";
    EditorInstall install;
    install.selectedTool = "scale";
    ASSERT_TRUE(open(page, install));
    command("select", {{"id", layerIDOf("box")}});
    // The middle of the right edge: x is 100 + 200 and y is 100 + 50.
    pointerOnChrome("pointerdown", ".edge[data-edge=\"e\"]", {300, 150});
    moveSteps({300, 150}, {400, 150}, kNoSnap, 2);
    pointer("pointerup", 400, 150, kNoSnap);
    settle();
    // 100 px of travel on a width of 200 is a factor of 300 / 200 = 1.5. It goes into the scale
    // property, and the width below stays as it was, unlike in a resize.
    EXPECT_EQ(inlineStyle("box", "scale"), "1.5");
    EXPECT_EQ(inlineStyle("box", "width"), "200px");
    auto box = boxOf("box");
    // Scaling about the centre, the CSS default, would put the corner at (50, 75). The corner must
    // stay at (100, 100), with the height growing to 150 although only the side edge was dragged.
    EXPECT_NEAR(box["left"].get<double>(), 100, 0.01);
    EXPECT_NEAR(box["top"].get<double>(), 100, 0.01);
    EXPECT_NEAR(box["width"].get<double>(), 300, 0.01);
    EXPECT_NEAR(box["height"].get<double>(), 150, 0.01);
}

TEST_F(GestureTransformTest, RotatingWithShiftTurnsInStepsOfFifteenDegrees) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="box" style="position:absolute;left:300px;top:300px;width:100px;height:100px;background:#fc0"></div>
</div></body></html>)";
    ASSERT_TRUE(open(page));
    command("select", {{"id", layerIDOf("box")}});
    // The knob sits above the box's centre (350, 350); turning the pointer to the right of the
    // centre is +90°, minus a little: 80° rounds to 75° with Shift.
    pointerOnChrome("pointerdown", ".rotate", {350, 276});
    // The knob is pressed 74 px above the centre, and the end point keeps that radius. Screen y
    // runs downwards, so -10° lies slightly above the horizontal, at about (422.9, 337.2).
    PagePoint to{350 + 74 * std::cos(-10 * M_PI / 180), 350 + 74 * std::sin(-10 * M_PI / 180)};
    moveSteps({350, 276}, to, {{"shiftKey", true}}, 3);
    // Read before the release, as this is the angle shown during the drag. It must already be the
    // rounded one.
    EXPECT_EQ(inChrome("chrome.querySelector('.dimensions').textContent"), "75°");
    pointer("pointerup", to.x, to.y, {{"shiftKey", true}});
    settle();
    EXPECT_EQ(inlineStyle("box", "rotate"), "75deg");
}

TEST_F(GestureTransformTest, RotatingSeveralLayersTurnsThemAroundTheirCommonCentre) {
    const char* page = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:800px;height:600px">
  <div id="left" style="position:absolute;left:100px;top:100px;width:50px;height:50px;background:#f00"></div>
  <div id="right" style="position:absolute;left:200px;top:100px;width:50px;height:50px;background:#0f0"></div>
</div></body></html>)";
    ASSERT_TRUE(open(page));
    for (const char* id : {"left", "right"}) {
        auto at = centreOf(id);
        // Shift on both presses lets the second add to the first. On an empty selection it simply
        // selects.
        pointer("pointerdown", at.x, at.y, {{"shiftKey", true}});
        pointer("pointerup", at.x, at.y, {{"shiftKey", true}});
    }
    ASSERT_EQ(selectedIDs().size(), 2u);
    // The bounds' centre is (175, 125); from straight above it to straight right of it is 90°.
    pointerOnChrome("pointerdown", ".rotate", {175, 76});
    // The start is 49 px from the centre and the end 60 px. Only the direction counts, so the
    // unequal distances do not alter the 90° turn.
    moveSteps({175, 76}, {235, 125}, {}, 3);
    pointer("pointerup", 235, 125);
    settle();
    // The centres start 50 px to either side of (175, 125). A clockwise quarter turn takes the
    // left one from (125, 125) to (175, 75) and the right one from (225, 125) to (175, 175).
    for (const auto& [id, x, y] : {std::tuple{"left", 175.0, 75.0}, std::tuple{"right", 175.0, 175.0}}) {
        SCOPED_TRACE(id);
        // Each layer turns by the full angle itself, besides being carried around the common
        // centre.
        EXPECT_EQ(inlineStyle(id, "rotate"), "90deg");
        auto centre = centreOf(id);
        EXPECT_NEAR(centre.x, x, 0.6);
        EXPECT_NEAR(centre.y, y, 0.6);
    }
}

} // namespace
} // namespace morvex::test
