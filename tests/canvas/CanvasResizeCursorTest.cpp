/*
 * Tests how the core turns a pointer position into a cursor change: it asks a callback for the
 * cursor of a selected frame and reports names through `onCursorChange`. The fixture plays both
 * ends, so `asked` shows which questions reached a frame and `cursors` which names came out. Tests
 * clear these lists after selecting or changing tool, so that what follows comes from
 * `updateResizeCursor` alone.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// The camera maps canvas points one to one onto view points. Every frame
// answers "se-resize" within 10 points of its bottom-right corner, in its
// own coordinates (y down), and records what it was asked.
class CanvasResizeCursorTest : public CanvasCoreTest {
  protected:
    CanvasResizeCursorTest() {
        core->setCamera(CanvasCamera{1, {0, 0}});
        // The name arrives as a view and is copied into a string, so the list does not depend on
        // how long the caller's text lives.
        core->onCursorChange = [this](std::string_view name) { cursors.emplace_back(name); };
        frameCursor = [this](const CanvasNode& item, const CanvasFrameView& view,
                             CanvasPoint point) -> std::optional<std::string> {
            // Recorded before the answer is worked out, so a question that gets no cursor counts
            // too.
            asked.push_back({item.title, point});
            const CanvasRect& frame = view.frame();
            if (std::abs(point.x - frame.width) <= 10 && std::abs(point.y - frame.height) <= 10)
                return "se-resize";
            return std::nullopt;
        };
        frame = add(htmlNode("Frame", 100, 100, 200, 150));
        core->syncArtboardFrames(false);
    }
    // Just outside the frame's bottom-right corner, in view coordinates (y up).
    CanvasPoint nearCorner() const {
        // `frame.y` is the bottom edge here, and 3 less lies below it. In the frame's own
        // coordinates the point is 3 past both width and height, within the 10 allowed.
        const CanvasRect& frame = views().frame();
        return {frame.x + frame.width + 3, frame.y - 3};
    }
    const FakeFrameView& views() const { return const_cast<CanvasResizeCursorTest*>(this)->view(frame); }

    struct Question {
        std::string title;
        CanvasPoint point;
    };
    CanvasViewCore::FrameResizeCursor frameCursor;
    Uuid frame;
    std::vector<std::string> cursors;
    std::vector<Question> asked;
};

TEST_F(CanvasResizeCursorTest, ASelectedFrameAnswersInItsOwnCoordinatesAndTheArrowComesBackOnce) {
    EXPECT_FALSE(core->updateResizeCursor(nearCorner(), frameCursor));
    EXPECT_TRUE(asked.empty()) << "an unselected frame is not asked";
    EXPECT_TRUE(cursors.empty()) << "a cursor set elsewhere is left alone";

    core->select(frame, true);
    cursors.clear();
    ASSERT_TRUE(core->updateResizeCursor(nearCorner(), frameCursor));
    EXPECT_EQ(cursors, std::vector<std::string>{"se-resize"});
    ASSERT_EQ(asked.size(), 1u);
    const CanvasRect& placed = views().frame();
    EXPECT_EQ(asked.front().point.x, placed.width + 3);
    EXPECT_EQ(asked.front().point.y, placed.height + 3) << "down from the frame's top";

    const CanvasPoint middle{placed.x + placed.width / 2, placed.y + placed.height / 2};
    // The first call leaves the corner and gives the arrow back; the second finds no resize cursor
    // to undo, so it must stay silent.
    EXPECT_FALSE(core->updateResizeCursor(middle, frameCursor));
    EXPECT_FALSE(core->updateResizeCursor(middle, frameCursor));
    EXPECT_EQ(cursors, (std::vector<std::string>{"se-resize", CanvasCursor::arrow})) << "the arrow once";
}

TEST_F(CanvasResizeCursorTest, DrawingToolsShowTheCrosshairAndHandOrCommentsShowNoResizeCursor) {
    core->select(frame, true);
    core->setTool(CanvasTool::frame);
    cursors.clear();
    EXPECT_TRUE(core->updateResizeCursor(CanvasPoint{900, 600}, frameCursor));
    EXPECT_EQ(cursors, std::vector<std::string>{CanvasCursor::crosshair});
    EXPECT_FALSE(core->updateResizeCursor(CanvasPoint{2000, 600}, frameCursor)) << "outside the view";
    EXPECT_FALSE(core->updateResizeCursor(std::nullopt, frameCursor)) << "the pointer left";

    core->setTool(CanvasTool::select);
    // An unselected frame is not asked, so it is selected again: otherwise the empty `asked` below
    // would prove nothing about the hand.
    core->select(frame, true);
    KeyInput hand;
    hand.characters = "h";
    ASSERT_TRUE(core->keyDown(hand));
    cursors.clear();
    asked.clear();
    EXPECT_FALSE(core->updateResizeCursor(nearCorner(), frameCursor));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(cursors.empty()) << "the hand stays";

    core->setTool(CanvasTool::comment);
    ASSERT_TRUE(core->commentMode());
    core->select(frame, true);
    cursors.clear();
    EXPECT_FALSE(core->updateResizeCursor(nearCorner(), frameCursor));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(cursors.empty()) << "the comment cursor stays";
}

} // namespace
} // namespace morvex::test
