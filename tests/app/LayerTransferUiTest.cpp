/*
 * Drags layers and whole items between HTML frames with the real pointer, then checks where they
 * ended up and that one undo takes the move back. The fixture puts two frames side by side. A test
 * turns points of a page into widget points, drags between them and waits for the model to change,
 * because the move may finish after the button is released. The result is read from the running
 * model, from the history and from the saved file opened again. A layer can be dragged once
 * activate has seen the frame's page editor report its layers.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/ManualMainQueue.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace morvex::test {
namespace {

constexpr double kFrameWidth = 300;
constexpr double kFrameHeight = 260;

// Box covers 20 to 80 in both directions, so {50, 50}, where the tests press, is its centre. Keep
// lies apart from it and must still be there when Box has gone.
const char* const kSourcePage =
    R"~(<main data-morvex-design-root style="position:relative;width:100%;height:100%;margin:0">)~"
    R"~(<div data-morvex-name="Box" style="position:absolute;left:20px;top:20px;width:60px;height:60px;)~"
    R"~(background:rgb(220, 40, 40)"></div>)~"
    R"~(<p data-morvex-name="Keep" style="position:absolute;left:20px;top:180px;margin:0">Keep</p></main>)~";
// Resident shows that a move adds to the page and does not replace what it held.
const char* const kDestinationPage =
    R"~(<main data-morvex-design-root style="position:relative;width:100%;height:100%;margin:0;)~"
    R"~(background:rgb(235, 240, 255)"><p data-morvex-name="Resident" style="margin:0">Resident</p></main>)~";

void runMainLoopFor(std::chrono::milliseconds time) {
    (void)runMainLoopUntil([] { return false; }, time);
}

// std::stod throws on an empty string, while NAN makes EXPECT_NEAR fail with a readable message.
// Parsing stops at the unit, so "120px" gives 120.
double pixels(const std::string& css) {
    return css.empty() ? NAN : std::stod(css);
}

// Two HTML frames side by side in the running window, at camera zoom 1,
// moved about with the real pointer.
class LayerTransferUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        // A fatal failure inside the base set-up returns from that function alone. The macro
        // passes it on, so core() and canvas() are not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        core().setCamera(CanvasCamera{1, {0, 0}});
        double middle = std::round(canvas().get_width() / 2.0);
        // Canvas y grows upward, so this is the frames' lower edge: half of their height below the
        // middle centres them.
        double bottom = std::round(canvas().get_height() / 2.0) - kFrameHeight / 2;
        // Source lies from 340 to 40 points left of the middle and Destination from 40 to 340
        // right of it, which leaves 80 points of empty canvas between them.
        source = addFrame("Source", middle - 340, bottom, kSourcePage);
        destination = addFrame("Destination", middle + 40, bottom, kDestinationPage);
    }

    Uuid addFrame(const std::string& title, double x, double y, const std::string& html) {
        auto id = *model().add(
            CanvasNode::make(title, x, y, kFrameWidth, kFrameHeight, HTMLArtboardContent{html, false, ""}),
            false);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The id is
        // handed back even when the artboard did not come in time.
        EXPECT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(id); }));
        return id;
    }
    // Answers a copy, which stays as it was when the model changes later. An item that has left
    // the model gives nullopt.
    std::optional<CanvasNode> item(const Uuid& id) {
        for (const auto& node : model().allItems())
            if (node.id == id) return node;
        return std::nullopt;
    }
    std::string html(const Uuid& id) {
        auto node = item(id);
        return node && htmlContent(*node) ? htmlContent(*node)->html : "";
    }
    static bool holds(const std::string& html, const std::string& name) {
        return html.find("data-morvex-name=\"" + name + "\"") != std::string::npos;
    }
    // A point of an item's page (CSS pixels from its top-left corner) in
    // the canvas widget's own coordinates, which grow downward.
    CanvasPoint widgetPoint(const Uuid& id, CanvasPoint page) {
        // The item must exist. y is turned over twice: page y runs down from the frame's top at
        // node.y + height, and the view's upward y is taken from the widget's height at the end.
        // Page point {50, 50} of a frame 260 high thus lies 210 points above its lower edge.
        CanvasNode node = *item(id);
        CanvasPoint view =
            core().camera().toView(CanvasPoint{node.x + page.x, node.y + node.height - page.y});
        return {view.x, canvas().get_height() - view.y};
    }
    // Selects the frame and waits until its page editor runs.
    void activate(const Uuid& id) {
        core().select(id, false);
        ASSERT_TRUE(runMainLoopUntil([&] {
            // The session may already belong to the frame while its page has reported nothing, so
            // the snapshot and its layers are checked as well.
            const auto& session = store().designEditorSession();
            return session.itemID() == id && session.snapshot() && !session.snapshot()->layers.empty();
        })) << "the frame's page editor never reported";
    }
    // Presses at `from`, moves there in steps as a hand does, runs
    // `beforeRelease` and releases.
    void drag(CanvasPoint from, CanvasPoint to, const std::function<void()>& beforeRelease = {}) {
        ASSERT_TRUE(m_pointer.moveTo(canvas(), from.x, from.y));
        runMainLoopFor(std::chrono::milliseconds(100));
        ASSERT_TRUE(m_pointer.press());
        runMainLoopFor(std::chrono::milliseconds(100));
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; ++step) {
            // t reaches exactly 1 at step 12, so the last move ends on `to`; a drag of 120 points
            // advances 10 at a time.
            double t = static_cast<double>(step) / kSteps;
            ASSERT_TRUE(
                m_pointer.moveTo(canvas(), from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
            runMainLoopFor(std::chrono::milliseconds(40));
        }
        runMainLoopFor(std::chrono::milliseconds(100));
        // The button is still down here, so the callback can look at the outline and the marked
        // frame, which a release clears.
        if (beforeRelease) beforeRelease();
        ASSERT_TRUE(m_pointer.release());
    }
    // The document as the file on disk holds it now, read afresh.
    std::vector<CanvasNode> savedItems() {
        // Opening the path in a second model means that the items answered went through the file
        // and are not the ones in memory.
        EXPECT_TRUE(model().save().has_value());
        ManualMainQueue queue;
        CanvasModel reopened{queue};
        EXPECT_TRUE(reopened.open(m_document).has_value());
        return reopened.allItems();
    }
    Gtk::Window& window() { return *dynamic_cast<Gtk::Window*>(canvas().get_root()); }

    Uuid source;
    Uuid destination;
};

TEST_F(LayerTransferUiTest, ALayerDraggedIntoAnotherFrameMovesThereInOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(activate(source));
    std::string sourceBefore = html(source);
    std::string destinationBefore = html(destination);

    ASSERT_NO_FATAL_FAILURE(drag(widgetPoint(source, {50, 50}), widgetPoint(destination, {150, 120}), [&] {
        EXPECT_TRUE(core().layerDragPreviewFrame()) << "the layer's outline follows the pointer";
        EXPECT_EQ(core().layerDragTargetFrame(), core().screenRect(*item(destination)))
            << "the frame under the pointer is marked";
    }));
    ASSERT_TRUE(runMainLoopUntil([&] { return holds(html(destination), "Box"); }, std::chrono::seconds(10)))
        << "the layer never arrived in the destination's page";
    EXPECT_FALSE(core().layerDragPreviewFrame()) << "the outline goes with the release";
    // Checked without another wait: once the destination holds the layer, the source must already
    // have lost it.
    EXPECT_FALSE(holds(html(source), "Box")) << "the source keeps the layer";
    EXPECT_TRUE(holds(html(source), "Keep"));
    EXPECT_TRUE(holds(html(destination), "Resident"));
    EXPECT_EQ(store().history().undoActionName(), "Move layer into frame");
    EXPECT_EQ(core().selectedID(), destination);

    // Placed where it was dropped: its corner 30 points up and left of the
    // pointer, and selected in its new page.
    auto placed = [&]() -> std::optional<DesignEditorSelection> {
        const auto& session = store().designEditorSession();
        // The selection may still be that of the source's page, or the new page may not have
        // reported yet; both count as not placed.
        if (session.itemID() != destination || !session.snapshot() || !session.snapshot()->selection)
            return std::nullopt;
        return session.snapshot()->selection;
    };
    ASSERT_TRUE(
        runMainLoopUntil([&] { return placed() && placed()->name == "Box"; }, std::chrono::seconds(10)))
        << "the placed layer is not selected in its new page";
    // Box was pressed 30 points in from its left and top edges, so a drop at {150, 120} puts its
    // corner at 120 and 90. Six pixels either way are allowed.
    EXPECT_NEAR(pixels(placed()->styles["left"]), 120, 6);
    EXPECT_NEAR(pixels(placed()->styles["top"]), 90, 6);
    // Both pages have loaded their new documents by now.
    runMainLoopFor(std::chrono::milliseconds(1500));
    saveScreenshot(window(), "layer-transfer-into-frame.png");

    auto saved = savedItems();
    auto savedDestination = std::ranges::find(saved, destination, &CanvasNode::id);
    ASSERT_NE(savedDestination, saved.end());
    EXPECT_TRUE(holds(htmlContent(*savedDestination)->html, "Box")) << "the move survives saving";

    store().undo();
    EXPECT_EQ(html(source), sourceBefore);
    EXPECT_EQ(html(destination), destinationBefore);
    EXPECT_EQ(store().history().redoActionName(), "Move layer into frame");
}

TEST_F(LayerTransferUiTest, ALayerDroppedOnEmptyCanvasBecomesAnItemOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(activate(source));
    // Page y 380 in a frame 260 high lies 120 points below its lower edge, where the canvas holds
    // no item.
    CanvasPoint empty = widgetPoint(source, {150, kFrameHeight + 120});
    ASSERT_NO_FATAL_FAILURE(drag(widgetPoint(source, {50, 50}), empty, [&] {
        EXPECT_TRUE(core().layerDragPreviewFrame());
        EXPECT_FALSE(core().layerDragTargetFrame()) << "empty canvas is marked by nothing";
    }));
    // SetUp made two frames, so a third item is the one made from the layer, and it is read from
    // the end of the list.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().allItems().size() == 3; }, std::chrono::seconds(10)))
        << "no item was made from the layer";
    CanvasNode made = model().allItems().back();
    EXPECT_EQ(made.title, "Box");
    EXPECT_EQ(made.canvasKind, HTMLCanvasKind::shape);
    EXPECT_NEAR(made.width, 60, 1);
    EXPECT_NEAR(made.height, 60, 1);
    EXPECT_FALSE(holds(html(source), "Box"));
    EXPECT_EQ(store().history().undoActionName(), "Move layer to canvas");
    EXPECT_EQ(core().selectedID(), made.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(made.id); }));
    runMainLoopFor(std::chrono::milliseconds(1500));
    saveScreenshot(window(), "layer-transfer-to-canvas.png");

    auto saved = savedItems();
    auto savedMade = std::ranges::find(saved, made.id, &CanvasNode::id);
    ASSERT_NE(savedMade, saved.end());
    EXPECT_EQ(savedMade->canvasKind, HTMLCanvasKind::shape);

    // A single undo has to do both: remove the new item and give the layer back to its page.
    store().undo();
    EXPECT_EQ(model().allItems().size(), 2u);
    EXPECT_TRUE(holds(html(source), "Box"));
}

TEST_F(LayerTransferUiTest, AnHTMLItemReleasedOverAFrameMovesIntoItsPage) {
    // Card's top edge comes to lie 60 points below Source, which leaves room for the title strip
    // the pointer takes hold of, 13 points above the page.
    Uuid loose =
        addFrame("Card", item(source)->x, item(source)->y - kFrameHeight - 60,
                 R"~(<main data-morvex-design-root style="position:relative;width:100%;height:100%;)~"
                 R"~(margin:0;background:rgb(250, 220, 120)"><p style="margin:0">Card</p></main>)~");
    // Dragged by its title strip, which lies above its page.
    CanvasPoint grip = widgetPoint(loose, {40, -13});
    // No activate is needed first, since the item itself is dragged and not a layer of its page.
    ASSERT_NO_FATAL_FAILURE(drag(grip, widgetPoint(destination, {60, 40})));
    ASSERT_TRUE(runMainLoopUntil([&] { return !item(loose).has_value(); }, std::chrono::seconds(10)))
        << "the item stayed on the canvas";
    // Card's own page names no layer, so the name found here was put in by the move.
    EXPECT_TRUE(holds(html(destination), "Card"));
    EXPECT_EQ(store().history().undoActionName(), "Move layer into frame");
    runMainLoopFor(std::chrono::milliseconds(1500));
    saveScreenshot(window(), "layer-transfer-item-into-frame.png");

    auto saved = savedItems();
    EXPECT_EQ(std::ranges::count(saved, loose, &CanvasNode::id), 0);

    store().undo();
    EXPECT_TRUE(item(loose).has_value());
    EXPECT_FALSE(holds(html(destination), "Card"));
}

} // namespace
} // namespace morvex::test
