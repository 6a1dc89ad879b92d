/*
 * Clicks, hovers and drags rows of the Layers tab with the real pointer and checks that the page,
 * the canvas and the document's history follow. The fixture adds one HTML frame and waits until
 * its row is shown; showTree then selects the frame, which brings up the rows of its page's
 * layers. Layer ids come from the page's reports, so tests look them up by tag and turn them into
 * row ids. Since changes travel between panel, store and page, nearly each step is followed by a
 * wait for its effect, and rows are looked up again after a change.
 */
#include "app/AppShellView.h"
#include "document/CanvasNodeAccessors.h"
#include "sidebar/CanvasLayersView.h"
#include "sidebar/StoriesSidebarView.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;
using layer_tree::frameRowID;
using layer_tree::layerRowID;

// The running window's Layers tab beside an HTML frame whose page editor
// reports through the real bridge, canvas view and store; rows are clicked
// and dragged with the real pointer.
class LayersPanelUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        core().setCamera(CanvasCamera{1, {0, 0}});
        // Half of the frame's 300 by 200 points is taken off, which puts it in the middle of the
        // canvas.
        double x = std::round(canvas().get_width() / 2.0) - 150;
        double y = std::round(canvas().get_height() / 2.0) - 100;
        // The heading sits inside the section and the div beside it, which gives the tests one
        // nested layer and one to move. Each tag occurs once, as layerWithTag answers the first
        // match.
        frame = *model().add(
            CanvasNode::make("Frame", x, y, 300, 200,
                             HTMLArtboardContent{
                                 "<main><section><h1>Title</h1></section><div>Box</div></main>", false, ""}),
            false);
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
        store().setLibrarySidebarTab(LibrarySidebarTab::layers);
        // The tests use the frame's row straight away, so the list must be on screen and hold that
        // row before SetUp ends.
        ASSERT_TRUE(runMainLoopUntil([&] { return layers().get_mapped() && row(frameRowID(frame)); }));
    }

    CanvasLayersView& layers() { return tab->shell().librarySidebar().layersList(); }
    LayerRowView* row(const std::string& identifier) { return layers().row(identifier); }
    const DesignEditorSession& session() { return store().designEditorSession(); }
    // The id of the frame's layer with `tag`, once its page reported it.
    std::optional<std::string> layerWithTag(const std::string& tag) {
        // While another item is being edited, the snapshot describes that item's page, and its
        // layers must not be taken for the frame's.
        if (session().itemID() != frame || !session().snapshot()) return std::nullopt;
        const auto& rows = session().snapshot()->layers;
        auto found = std::ranges::find_if(rows, [&](const auto& layer) { return layer.tag == tag; });
        if (found == rows.end()) return std::nullopt;
        return found->id;
    }
    std::string frameHTML() {
        for (const auto& item : model().items())
            if (item.id == frame) return htmlContent(item) ? htmlContent(item)->html : "";
        return "";
    }
    [[nodiscard]] bool clickRow(const std::string& identifier) {
        auto* shown = row(identifier);
        // A row in a folded section still exists but is not mapped, so there is nothing on screen
        // to click.
        if (!shown || !shown->get_mapped()) return false;
        auto& label = shown->label();
        return m_pointer.moveTo(label, 40, label.get_height() / 2.0) && m_pointer.click();
    }
    // The frame selected from its row, with its page's tree shown.
    [[nodiscard]] bool showTree() {
        // The section's id is unknown until the page has reported, so one wait covers both the
        // report and the row built from it.
        return clickRow(frameRowID(frame)) && runMainLoopUntil([&] {
                   auto section = layerWithTag("section");
                   auto* shown = section ? row(layerRowID(frame, *section)) : nullptr;
                   return shown && shown->get_mapped();
               });
    }
    // Where `point` of `widget` lies in the panel.
    std::pair<double, double> inPanel(Gtk::Widget& widget, double x, double y) {
        // Both ends of a drag lie in different widgets. Measured from the panel's corner, they can
        // be joined by a straight line.
        double originX = 0, originY = 0;
        EXPECT_TRUE(widget.translate_coordinates(layers(), 0, 0, originX, originY));
        return {originX + x, originY + y};
    }
    // Drags `layer`'s handle onto `target`'s row, `y` points from its top.
    void dragRow(const std::string& layer, const std::string& target, double y) {
        dragOnto(layer, layerRowID(frame, target), y);
    }
    void dragOnto(const std::string& layer, const std::string& targetRow, double y) {
        // The page may still be reporting its last change: start from rows that stay.
        std::vector<LayerRowView*> shown;
        // Each turn runs the loop for 300 ms and compares the rows with those of the turn before.
        // The first turn compares with an empty list, so a filled panel needs at least two turns,
        // and the rows found below are then unlikely to be replaced before the press.
        ASSERT_TRUE(runMainLoopUntil([&] {
            (void)runMainLoopUntil([] { return false; }, 300ms);
            return std::exchange(shown, layers().rows()) == layers().rows();
        }));
        // Rows shown a moment ago are placed at the next frame.
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(layers().gobj())));
        // Looked up after the rows have settled, because a pointer fetched earlier could belong to
        // a row that has since been replaced.
        auto* from = row(layerRowID(frame, layer));
        auto* to = row(targetRow);
        ASSERT_TRUE(from && to && from->dragHandle());
        auto& handle = *from->dragHandle();
        auto [startX, startY] = inPanel(handle, handle.get_width() / 2.0, handle.get_height() / 2.0);
        auto [endX, endY] = inPanel(*to, to->get_width() / 2.0, y);
        ASSERT_TRUE(m_pointer.moveTo(layers(), startX, startY));
        ASSERT_TRUE(m_pointer.press());
        // The drag protocol answers each position through the X server: give every step its turn.
        for (double step : {0.1, 0.3, 0.6, 0.9, 1.0}) {
            // The steps are shares of the whole way: from 0 to 300 the pointer stops at 30, 90,
            // 180, 270 and 300. The short first step starts the drag near the handle.
            ASSERT_TRUE(
                m_pointer.moveTo(layers(), startX + step * (endX - startX), startY + step * (endY - startY)))
                << "step " << step;
            (void)runMainLoopUntil([] { return false; }, 120ms);
        }
        ASSERT_TRUE(m_pointer.release());
    }

    Uuid frame;
};

TEST_F(LayersPanelUiTest, TheTabShowsTheEditedFramesTreeAndARowClickSelectsInThePage) {
    ASSERT_TRUE(showTree()) << "the frame's page never showed its layers under its row";
    EXPECT_EQ(store().selectedItemID(), frame);
    auto heading = *layerWithTag("h1");
    auto box = *layerWithTag("div");
    auto* headingRow = row(layerRowID(frame, heading));
    ASSERT_TRUE(headingRow);
    // A row's depth in the tree shows in its start margin, and the heading is one level deeper
    // than the box.
    EXPECT_GT(headingRow->get_margin_start(), row(layerRowID(frame, box))->get_margin_start())
        << "the heading sits inside the section";

    ASSERT_TRUE(clickRow(layerRowID(frame, heading)));
    // This wait asks for the page's own report and the next one for the row's state, so a row that
    // lit up without the page selecting the layer would not pass.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return session().snapshot() && session().snapshot()->selectedIDs == std::vector<std::string>{heading};
    })) << "the page did not select the clicked layer";
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto* shown = row(layerRowID(frame, heading));
        return shown && (shown->get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED;
    }));

    // Hovering a row shows its item or layer on the canvas.
    auto& frameView = *core().artboards().at(frame);
    auto& itemRow = *row(frameRowID(frame));
    ASSERT_TRUE(m_pointer.moveTo(itemRow, itemRow.get_width() - 20, itemRow.get_height() / 2.0));
    EXPECT_TRUE(runMainLoopUntil([&] { return frameView.isLayerHovered(); }))
        << "the item row marks the frame";
    ASSERT_TRUE(m_pointer.moveTo(*row(layerRowID(frame, box)), 60, 12));
    // The mark on the frame has to go as the layer's hover begins, and the hover must name both
    // the layer and the item it belongs to.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return !frameView.isLayerHovered() && session().hoveredLayerID() == box &&
               session().hoveredItemID() == frame;
    })) << "a layer row hovers the layer in the page";

    // Collapsing the frame hides its tree; a new selection in the page opens it again.
    ASSERT_TRUE(row(frameRowID(frame))->disclosure());
    m_pointer.moveTo(*row(frameRowID(frame))->disclosure(), 6, 6);
    m_pointer.click();
    ASSERT_TRUE(runMainLoopUntil([&] { return !row(layerRowID(frame, heading)); }));
    // The heading is the current selection, so the box is chosen to make this a new one; further
    // down the heading is new again for the same reason.
    store().sendDesignEditorCommand("select", {{"id", box}});
    EXPECT_TRUE(runMainLoopUntil([&] { return row(layerRowID(frame, box)) != nullptr; }));

    // The "Layers" section folds by its header; a new selection in the page opens it again.
    auto& section = layers().section();
    auto* header = section.headerButton();
    ASSERT_TRUE(header);
    ASSERT_TRUE(m_pointer.moveTo(*header, 12, header->get_height() / 2.0) && m_pointer.click());
    // Folding the section differs from collapsing the frame above: the frame's row still exists
    // and is merely unmapped, whereas collapsing made row answer null for the layer.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !section.isExpanded() && !row(frameRowID(frame))->get_mapped(); }));
    store().sendDesignEditorCommand("select", {{"id", heading}});
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto* shown = row(layerRowID(frame, heading));
        return section.isExpanded() && shown && shown->get_mapped();
    })) << "the selected layer is revealed";
}

TEST_F(LayersPanelUiTest, DraggingARowReordersOrNestsTheLayerAsOneUndoStep) {
    ASSERT_TRUE(showTree());
    auto section = *layerWithTag("section");
    auto box = *layerWithTag("div");
    // Compares where the two begin in the page's text. A box that is missing gives npos, the
    // largest position, and so does not count as first.
    auto boxFirst = [&] { return frameHTML().find(">Box<") < frameHTML().find("<section"); };
    ASSERT_FALSE(boxFirst());

    // The height within the row decides the kind of drop: 3 points from the top puts the box
    // before the section, and the 12 used further down puts it inside.
    ASSERT_NO_FATAL_FAILURE(dragRow(box, section, 3)) << "the upper band of the section's row";
    ASSERT_TRUE(runMainLoopUntil([&] { return boxFirst(); }, 10s))
        << "the box did not move before the section";
    // The page reports its new document and its history step one after the other.
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().history().undoActionName().empty(); }))
        << "the move is a step of the document's history";
    // Kept so that the redo offered after the undo can be shown to be this same step.
    auto moved = store().history().undoActionName();
    EXPECT_FALSE(layers().dropTarget()) << "the outline went with the drag";

    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return !boxFirst(); })) << "one undo puts the box back";
    EXPECT_EQ(store().history().redoActionName(), moved);

    // The box nests into the section through the middle band.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* shown = row(layerRowID(frame, box));
        return shown && shown->get_mapped() && row(layerRowID(frame, section));
    }));
    // Taken after the first undo has reached the page and the rows are back, so it is the exact
    // text the second undo must return to.
    const std::string beforeNesting = frameHTML();
    ASSERT_NO_FATAL_FAILURE(dragRow(box, section, 12));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto& rows =
                session().snapshot() ? session().snapshot()->layers : std::vector<DesignEditorLayer>{};
            // The layer keeps its id when it moves, so the box is found by the id read at the
            // start and its parent shows where it went.
            auto found = std::ranges::find_if(rows, [&](const auto& layer) { return layer.id == box; });
            return found != rows.end() && found->parentID == section;
        },
        10s))
        << "the box did not move into the section";
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto* sectionRow = row(layerRowID(frame, section));
        auto* boxRow = row(layerRowID(frame, box));
        return sectionRow && boxRow && boxRow->get_margin_start() > sectionRow->get_margin_start();
    })) << "the tree shows it nested";
    // The first undo left a step to redo, and a new step clears it. Once redo is gone the nesting
    // is in the history, and the undo below takes back that step and not an earlier one.
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().canRedo(); }))
        << "the nesting became a step of its own";
    store().undo();
    EXPECT_TRUE(runMainLoopUntil([&] { return frameHTML() == beforeNesting; }))
        << "before:\n"
        << beforeNesting << "\nafter undo:\n"
        << frameHTML();
}

TEST_F(LayersPanelUiTest, ShiftClickingItemRowsAddsAndRemovesItems) {
    // A second item to add to the selection. Its page can be empty, because rows of items are
    // clicked here and not rows of layers.
    auto other = model().add(
        CanvasNode::make("Other", 0, 0, 200, 200, HTMLArtboardContent{"<main></main>", false, ""}), false);
    ASSERT_TRUE(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return row(frameRowID(*other)) != nullptr; }));
    ASSERT_TRUE(clickRow(frameRowID(frame)));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == frame; }));
    auto shiftClick = [&](const Uuid& item) {
        ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, true));
        // EXPECT and not ASSERT: a failed click must not return from here, or Shift would stay
        // held down for whatever follows.
        EXPECT_TRUE(clickRow(frameRowID(item)));
        ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, false));
    };
    ASSERT_NO_FATAL_FAILURE(shiftClick(*other));
    EXPECT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs() == std::set<Uuid>{frame, *other}; }));
    // Shift-clicking an item that is already selected takes it out and leaves the other one.
    ASSERT_NO_FATAL_FAILURE(shiftClick(frame));
    EXPECT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs() == std::set<Uuid>{*other}; }));
}

TEST_F(LayersPanelUiTest, ALayerDroppedOnAnotherItemsRowMovesIntoItsPageAsOneUndoStep) {
    // The frame is the one item so far, so front() is its position. It is 300 points wide, and an
    // offset of 360 leaves 60 between the two.
    auto other =
        model().add(CanvasNode::make("Other", model().items().front().x + 360, model().items().front().y, 200,
                                     200, HTMLArtboardContent{"<main><p>Other</p></main>", false, ""}),
                    false);
    Uuid target = *other;
    ASSERT_TRUE(runMainLoopUntil([&] { return row(frameRowID(target)) != nullptr; }));
    ASSERT_TRUE(showTree());
    auto heading = *layerWithTag("h1");
    // Like frameHTML, but for either item. An id that is not found gives an empty text, which
    // contains no title.
    auto htmlOf = [&](const Uuid& id) {
        for (const auto& item : model().items())
            if (item.id == id && htmlContent(item)) return htmlContent(item)->html;
        return std::string();
    };
    // The target is the other item's own row, so dragOnto gets its row id; dragRow would look for
    // a layer of this frame.
    ASSERT_NO_FATAL_FAILURE(dragOnto(heading, frameRowID(target), 14));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Both halves are required: the title in both pages would be a copy, and in neither a
            // loss.
            return htmlOf(target).find("Title") != std::string::npos &&
                   htmlOf(frame).find("Title") == std::string::npos;
        },
        15s))
        << "the heading did not move from one page to the other";
    EXPECT_EQ(store().history().undoActionName(), "Move layer into frame");
    store().undo();
    // The undo has to change two pages, so both are looked at again in one condition.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return htmlOf(target).find("Title") == std::string::npos &&
               htmlOf(frame).find("Title") != std::string::npos;
    })) << "one undo puts it back";
}

} // namespace
} // namespace morvex::test
