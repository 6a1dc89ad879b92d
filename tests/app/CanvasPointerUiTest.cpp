/*
 * Drives the canvas with clicks, marquee drags, a shift click and the drawing tools, and compares
 * what the canvas core, the store and the model report. Each test starts from two items of 100 by
 * 60, one on either side of the canvas centre, and gives its points as offsets from that centre.
 * The undo count taken at the end of setup lets a test tell a mere selection from a document edit.
 */
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <cmath>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// The frame's x and y are its lower left corner, since canvas y grows upwards.
CanvasNode pointerHTMLItem(const std::string& title, const CanvasRect& frame) {
    return CanvasNode::make(title, frame.x, frame.y, frame.width, frame.height,
                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
}

// The real document window with real pointer input. The camera maps canvas
// points one to one onto view points, so a widget point (x, y) is the canvas
// point (x, height − y).
class CanvasPointerUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        // A fatal failure in the base setup returns from that function alone. The wrapper ends
        // this one as well, before the canvas is used.
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        // Between the side panels, which float over the canvas's edges.
        centre = {std::round(canvas().get_width() / 2.0), std::round(canvas().get_height() / 2.0)};
        // Scale 1 and an offset of (0, 0) are what make the one-to-one mapping true, and the
        // points in the tests rely on it.
        core().setCamera(CanvasCamera{1, {0, 0}});
        core().syncArtboardFrames(false);
        // Left spans x −200 to −100 from the centre and Right +100 to +200, both y −50 to +10, so
        // the 200 points between them are empty. Right is added last and so lies in front.
        left = *model().add(pointerHTMLItem("Left", {centre.x - 200, centre.y - 50, 100, 60}), false);
        right = *model().add(pointerHTMLItem("Right", {centre.x + 100, centre.y - 50, 100, 60}), false);
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().size() == 2; }));
        // Read after both items are in, so whatever adding them recorded is already counted.
        baseSteps = store().history().undoCount();
    }

    // Moves the pointer to a view point (y up) of the canvas.
    bool pointAt(CanvasPoint view) {
        // Widget y grows downwards: on a canvas 800 high, view y 500 becomes widget y 300.
        return m_pointer.moveTo(canvas(), view.x, canvas().get_height() - view.y);
    }
    bool clickAt(CanvasPoint view) { return pointAt(view) && m_pointer.click(); }
    // Stops halfway with the button held, so the canvas gets a move before the end point as well
    // as the one onto it. The first step that fails ends the drag with false.
    bool dragAlong(CanvasPoint from, CanvasPoint to) {
        if (!pointAt(from) || !m_pointer.press()) return false;
        CanvasPoint middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
        return pointAt(middle) && pointAt(to) && m_pointer.release();
    }
    // Returns the first item that is neither Left nor Right, which is clear only while a test
    // keeps a single extra item. The result is a copy and stays readable after the item is
    // removed.
    std::optional<CanvasNode> newItem() {
        for (const auto& item : model().items())
            if (item.id != left && item.id != right) return item;
        return std::nullopt;
    }

    // Rounded to whole numbers, so frames drawn from it can be compared exactly: a width of 801
    // gives x 401.
    CanvasPoint centre;
    Uuid left;
    Uuid right;
    std::size_t baseSteps = 0;
};

TEST_F(CanvasPointerUiTest, ClicksAndMarqueesSelectExactlyWhatTheyTouch) {
    core().select(left, true);
    // 200 above the centre is well clear of both items, whose top edges are at +10.
    ASSERT_TRUE(clickAt({centre.x, centre.y + 200}));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs().empty(); }))
        << "a click on empty canvas selects nothing";
    EXPECT_EQ(store().selectedItemID(), std::nullopt);

    // From above-left of Left to a point inside it, short of Right.
    ASSERT_TRUE(dragAlong({centre.x - 260, centre.y + 80}, {centre.x - 150, centre.y}));
    // The marquee spans x −260 to −150 and y 0 to +80, so it overlaps only Left's upper left
    // corner: touching is enough, enclosing is not needed. Waiting for the marquee to vanish means
    // the selection is read after the release.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !core().selectedNodeIDs().empty() && !core().marqueeFrame(); }));
    EXPECT_EQ(core().selectedNodeIDs(), std::set<Uuid>{left});

    // The same start, but reaching x +150, halfway into Right, so both items are touched.
    ASSERT_TRUE(dragAlong({centre.x - 260, centre.y + 80}, {centre.x + 150, centre.y}));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs().size() == 2; }));
    EXPECT_EQ(core().selectedID(), right) << "the frontmost item is the primary one";

    // Runs through the gap between the items and above them. Two items are still selected at this
    // point, so an empty selection is a real change.
    ASSERT_TRUE(dragAlong({centre.x - 20, centre.y + 150}, {centre.x + 20, centre.y + 250}));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs().empty(); }))
        << "a marquee over empty canvas selects nothing";
    EXPECT_EQ(store().history().undoCount(), baseSteps) << "selecting is no document edit";
}

TEST_F(CanvasPointerUiTest, ShiftClickAddsAnItemToTheSelection) {
    core().select(left, true);
    // Right spans x +100 to +200 and y −50 to +10, so this point is inside it. Shift goes down
    // only once the pointer is there and is let go straight after the click.
    ASSERT_TRUE(pointAt({centre.x + 150, centre.y - 20}));
    ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, true));
    ASSERT_TRUE(m_pointer.click());
    ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs().size() == 2; }));
    EXPECT_EQ(core().selectedNodeIDs(), (std::set<Uuid>{left, right}));
    // The store names one item where the core holds a set, and the item clicked last is the one it
    // names.
    EXPECT_EQ(store().selectedItemID(), right);
}

TEST_F(CanvasPointerUiTest, DrawingToolsMakeItemsOfTheirSizeThatUndoAndRedoAsOneStep) {
    // A case without dragTo is a click, which gives the item its tool's own size.
    struct Case {
        const char* name;
        CanvasTool tool;
        CanvasPoint press;
        std::optional<CanvasPoint> dragTo;
        CanvasRect expected;
        HTMLCanvasKind kind;
    };
    const double x = centre.x, y = centre.y;
    // The upper left corner of each item is the press point. The clicked text is 32 high, so it
    // runs from y − 132 up to y − 100; the dragged shape takes 120 by 80 from the distance between
    // its two points.
    const std::vector<Case> cases{
        {"text click",
         CanvasTool::text,
         {x, y - 100},
         std::nullopt,
         {x, y - 132, 180, 32},
         HTMLCanvasKind::text},
        {"frame click",
         CanvasTool::frame,
         {x, y - 100},
         std::nullopt,
         {x, y - 220, 160, 120},
         HTMLCanvasKind::frame},
        {"shape drag",
         CanvasTool::shape,
         {x, y - 100},
         CanvasPoint{x + 120, y - 180},
         {x, y - 180, 120, 80},
         HTMLCanvasKind::shape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so steps left by earlier cases do not count.
        std::size_t steps = store().history().undoCount();
        store().chooseTool(c.tool);
        ASSERT_EQ(core().activeTool(), c.tool);
        ASSERT_EQ(store().activeTool(), c.tool);
        if (c.dragTo)
            ASSERT_TRUE(dragAlong(c.press, *c.dragTo));
        else
            ASSERT_TRUE(clickAt(c.press));
        ASSERT_TRUE(runMainLoopUntil([&] { return newItem().has_value(); }));
        // A copy, so its id and frame can still be compared after the item has been undone and
        // redone.
        CanvasNode drawn = *newItem();
        EXPECT_EQ((CanvasRect{drawn.x, drawn.y, drawn.width, drawn.height}), c.expected);
        EXPECT_EQ(drawn.canvasKind, c.kind);
        EXPECT_EQ(core().selectedID(), drawn.id);
        EXPECT_EQ(store().activeTool(), CanvasTool::select) << "every drawing returns to the select tool";
        EXPECT_EQ(store().history().undoCount(), steps + 1);
        EXPECT_EQ(store().history().undoActionName(), "Create object");
        // The new item's page editor takes over from the drawn outline well
        // before the outline would give up waiting (a new text item would
        // start editing its text then, which the undo below would only end).
        if (c.tool != CanvasTool::text) {
            EXPECT_TRUE(runMainLoopUntil([&] { return !core().drawingOutline(); }, std::chrono::seconds(4)));
        }

        m_running.command("undo");
        EXPECT_FALSE(newItem()) << "undo removes the item";
        EXPECT_EQ(model().items().size(), 2u);
        m_running.command("redo");
        ASSERT_TRUE(newItem()) << "redo brings it back";
        // Redo has to bring back the same item under the same id, not an equal new one.
        EXPECT_EQ(newItem()->id, drawn.id);
        EXPECT_EQ((CanvasRect{newItem()->x, newItem()->y, newItem()->width, newItem()->height}), c.expected);
        // The next case starts from the two items alone.
        model().remove({drawn.id});
        // The text case has not waited for its outline yet, so the wait happens here, before the
        // next tool is chosen.
        ASSERT_TRUE(runMainLoopUntil([&] { return !core().drawingOutline(); }, std::chrono::seconds(6)));
    }
}

} // namespace
} // namespace morvex::test
