/*
 * Plays page editor reports, clicks, hovers and drops into the Layers tab, then checks the rows it
 * shows and the commands it sends to the page. Snapshots enter through the recording canvas view's
 * hook, while gestures go to a row looked up by its identifier. Results are read back from the
 * rows, the store, the model and the recorder's lists of commands, selections and hovers. Order
 * matters: an item has to be the selected one for its report to show as a tree, and where rows are
 * rebuilt, settle() comes before they are read.
 */
#include "sidebar/LayerTree.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/store/StoreFixture.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <stdexcept>

namespace morvex::test {
namespace {

using layer_tree::frameRowID;
using layer_tree::layerRowID;

// Builds one snapshot entry. hasChildren is passed by hand and not worked out from the other
// entries, so a caller has to keep it in step with the parents it names.
DesignEditorLayer layer(std::string id, std::optional<std::string> parent, std::int64_t depth,
                        bool hasChildren = false, std::string tag = "div") {
    DesignEditorLayer row;
    // The inner assignment moves the text into name and yields name, which is then copied into id,
    // so both end up holding it.
    row.id = row.name = std::move(id);
    row.parentID = std::move(parent);
    row.depth = depth;
    row.hasChildren = hasChildren;
    row.tag = std::move(tag);
    return row;
}

// A ⊃ B ⊃ C, then D beside A.
DesignEditorSnapshot nestedPage(std::vector<std::string> selected = {}, std::int64_t revision = 1) {
    DesignEditorSnapshot snapshot;
    // The tree is a flat list with parents ahead of their children, and parent and depth have to
    // agree: C names B, at depth 1, and so has depth 2. C is a "p" because the drop test needs a
    // target that cannot hold children.
    snapshot.layers = {layer("A", std::nullopt, 0, true), layer("B", "A", 1, true),
                       layer("C", "B", 2, false, "p"), layer("D", std::nullopt, 0)};
    snapshot.selectedIDs = std::move(selected);
    // Stays 1 unless a test passes another number. The test that reopens a closed tree reports
    // revision 2 after a first report with 1, which marks the selection as a new one.
    snapshot.selectionRevision = revision;
    snapshot.tool = "move";
    return snapshot;
}

// The Layers tab over a real store, whose page editor reports are played
// through the canvas view's hook as a page would send them.
class CanvasLayersViewTest : public SidebarTest {
  protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone. The macro ends this
        // one too, before store is used.
        ASSERT_NO_FATAL_FAILURE(SidebarTest::SetUp());
        store->setLibrarySidebarTab(LibrarySidebarTab::layers);
    }

    CanvasLayersView& layers() const { return sidebar->layersList(); }
    std::vector<std::string> shownRows() {
        std::vector<std::string> identifiers;
        for (auto* row : layers().rows())
            identifiers.push_back(row->content().identifier);
        return identifiers;
    }
    LayerRowView& row(const std::string& identifier) const {
        // The test stops here when the row is missing.
        auto* found = layers().row(identifier);
        if (!found) throw std::runtime_error(identifier + " is not shown");
        return *found;
    }
    // Throws because the ASSERT macros return without a value and so cannot be used in a function
    // that returns a reference. GoogleTest reports the exception as a failure of the running test.
    const RecordingCanvasView::Command& lastCommand() const {
        if (canvas.commands.empty()) throw std::runtime_error("no page command was sent");
        return canvas.commands.back();
    }
    static Gtk::Button& disclosure(LayerRowView& row) {
        if (!row.disclosure()) throw std::runtime_error(row.content().identifier + " has no disclosure");
        return *row.disclosure();
    }
    static bool selected(Gtk::Widget& widget) {
        // Masks out the one flag, since a widget can carry others, such as focus or hover, at the
        // same time.
        return (widget.get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED;
    }
    void report(const Uuid& item, DesignEditorSnapshot snapshot) {
        // Calls the hook directly, then settles so that a caller can read the rebuilt rows at
        // once.
        canvas.hooks.onDesignEditorSnapshot(item, snapshot);
        settle();
    }
    // A frame selected on the canvas whose page reports `nestedPage`.
    Uuid reportingFrame(std::vector<std::string> selected = {}) {
        Uuid frame = addItem(htmlItem("Frame"));
        show();
        // Selecting comes before the report because a tree is shown for the selected item; without
        // it the frame would stay a single row.
        canvas.select(frame, true);
        report(frame, nestedPage(std::move(selected)));
        return frame;
    }
};

TEST_F(CanvasLayersViewTest, AnEmptyPageShowsTheHeaderAndItemsFollowInDocumentOrder) {
    show();
    EXPECT_TRUE(shownRows().empty());
    EXPECT_TRUE(layers().newFrameButton().get_mapped());
    EXPECT_TRUE(shows(layers().section(), "Layers"));

    // Two kinds of item, a frame and a web item, are listed together in the order they were added.
    Uuid first = addItem(htmlItem("First"));
    Uuid second = addItem(webItem("Second"));
    settle();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{frameRowID(first), frameRowID(second)}));
    EXPECT_TRUE(shows(layers().section(), "2")) << "the section counts the items";
    EXPECT_NE(row(frameRowID(first)).disclosure(), nullptr) << "a frame can always be opened";
}

TEST_F(CanvasLayersViewTest, TheSelectedFramesTreeOpensClosesAndReopensForANewSelection) {
    Uuid frame = reportingFrame();
    EXPECT_EQ(shownRows(),
              (std::vector<std::string>{frameRowID(frame), layerRowID(frame, "A"), layerRowID(frame, "B"),
                                        layerRowID(frame, "C"), layerRowID(frame, "D")}));
    // The expected margin is 3 * 14 + 6 = 48: C has depth 2, and its place below the frame's row
    // adds a third step.
    EXPECT_EQ(row(layerRowID(frame, "C")).get_margin_start(), 3 * 14 + 6) << "indented by depth";
    EXPECT_EQ(row(layerRowID(frame, "C")).disclosure(), nullptr) << "C has no children";

    // Closing A hides B and also C, which is A's grandchild, so five rows become three. Closing
    // the frame next leaves its own row.
    click(disclosure(row(layerRowID(frame, "A"))));
    settle();
    EXPECT_EQ(shownRows(),
              (std::vector<std::string>{frameRowID(frame), layerRowID(frame, "A"), layerRowID(frame, "D")}));
    click(disclosure(row(frameRowID(frame))));
    settle();
    EXPECT_EQ(shownRows(), std::vector<std::string>{frameRowID(frame)});

    // Both the frame and A are closed at this point, so a single report has to open two levels to
    // bring C back.
    report(frame, nestedPage({"C"}, 2));
    EXPECT_EQ(shownRows().size(), 5u) << "selecting C opened the frame and C's ancestors";
    EXPECT_TRUE(selected(row(layerRowID(frame, "C"))));
    EXPECT_FALSE(selected(row(layerRowID(frame, "B"))));
}

TEST_F(CanvasLayersViewTest, ATreeBelongsToTheSelectedItemOnly) {
    Uuid frame = reportingFrame();
    Uuid other = addItem(htmlItem("Other"));
    settle();
    canvas.select(other, true);
    settle();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{frameRowID(frame), frameRowID(other)}))
        << "the report still held is of another item";

    // The canvas.select() calls made so far leave no entry in frameSelections, so the one entry
    // expected below comes from this click.
    click(disclosure(row(frameRowID(frame))));
    settle();
    EXPECT_EQ(store->selectedItemID(), frame) << "opening an unselected item selects it";
    EXPECT_EQ(canvas.frameSelections, std::vector<Uuid>{frame})
        << "as a frame, resetting its page's selection";
}

TEST_F(CanvasLayersViewTest, ALooseElementIsItsItemRowUntilItsPageSelectsAChild) {
    auto text = htmlItem("Label");
    text.canvasKind = HTMLCanvasKind::text;
    Uuid loose = addItem(text);
    show();
    canvas.select(loose, true);
    DesignEditorSnapshot own;
    // The page's one layer is the loose element itself. It gets no row of its own, so its
    // selection has to show on the item's row.
    own.layers = {layer("own", std::nullopt, 0, false, "p")};
    own.selectedIDs = {"own"};
    report(loose, own);
    EXPECT_EQ(shownRows(), std::vector<std::string>{frameRowID(loose)});
    EXPECT_EQ(row(frameRowID(loose)).disclosure(), nullptr);
    EXPECT_TRUE(selected(row(frameRowID(loose))));

    auto withChild = own;
    withChild.layers = {layer("own", std::nullopt, 0, true), layer("child", "own", 1, false, "span")};
    withChild.selectedIDs = {"child"};
    report(loose, withChild);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{frameRowID(loose), layerRowID(loose, "child")}))
        << "the item's own element is not listed";
    EXPECT_FALSE(selected(row(frameRowID(loose)))) << "the highlight moved to the child's row";
    EXPECT_TRUE(selected(row(layerRowID(loose, "child"))));
}

TEST_F(CanvasLayersViewTest, ClickingALayerRowSelectsItInThePage) {
    Uuid frame = reportingFrame();
    click(row(layerRowID(frame, "B")).label());
    // Read without a settle(), so the command has to be sent by the time the click returns.
    ASSERT_FALSE(canvas.commands.empty());
    EXPECT_EQ(lastCommand().itemID, frame);
    EXPECT_EQ(lastCommand().action, "select");
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "B"}}));
}

TEST_F(CanvasLayersViewTest, ALateExitKeepsTheHoverTheNextRowSet) {
    Uuid frame = reportingFrame();
    auto& first = row(layerRowID(frame, "A"));
    auto& next = row(layerRowID(frame, "B"));
    // Plays a pointer crossing from A to B with B's enter ahead of A's leave. A leave that cleared
    // the hover without checking whose it is would wipe out B.
    first.onHover(true);
    next.onHover(true);
    first.onHover(false);
    settle();
    // Held by reference, so the checks further down read the session as it is after each later
    // step.
    const auto& session = store->designEditorSession();
    EXPECT_EQ(session.hoveredItemID(), frame);
    EXPECT_EQ(session.hoveredLayerID(), "B");
    ASSERT_FALSE(canvas.sidebarHovers.empty());
    EXPECT_EQ(canvas.sidebarHovers.back(),
              (std::pair<std::optional<Uuid>, std::optional<std::string>>{frame, "B"}));
    EXPECT_TRUE(next.has_css_class("hovered"));

    // This time the leave comes from the row that holds the hover, so it does clear it.
    next.onHover(false);
    settle();
    EXPECT_FALSE(session.hoveredItemID());
    EXPECT_FALSE(next.has_css_class("hovered"));

    // A hover on the canvas shows on the item row too.
    canvas.hooks.onLayerHover(frame, std::nullopt);
    settle();
    EXPECT_TRUE(row(frameRowID(frame)).has_css_class("hovered"));
    // No settle() follows: hiding the window has to clear the hover at once and also tell the
    // canvas, whose last recorded hover is then a pair of empty values.
    window->set_visible(false);
    EXPECT_FALSE(session.hoveredItemID()) << "a hidden tab hovers nothing";
    ASSERT_FALSE(canvas.sidebarHovers.empty());
    EXPECT_EQ(canvas.sidebarHovers.back(),
              (std::pair<std::optional<Uuid>, std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST_F(CanvasLayersViewTest, DroppedLayersMoveByTheRowsBandsAndTheOutlineFollowsTheDrag) {
    Uuid frame = reportingFrame();
    auto& a = row(layerRowID(frame, "A"));
    auto& b = row(layerRowID(frame, "B"));
    // The same crossing order as for hovers: B's enter arrives before A's leave, and the leave
    // must not take the target from B.
    a.onDragOver(true);
    b.onDragOver(true);
    a.onDragOver(false);
    EXPECT_EQ(layers().dropTarget(), "B") << "leaving A after B took the drag keeps B";
    EXPECT_TRUE(b.showsDropOutline());
    EXPECT_FALSE(a.showsDropOutline());

    // The height within the row picks the placement. At 10, B takes D inside, while C gets the
    // same payload at the same height and places it before itself.
    EXPECT_TRUE(b.drop(layer_tree::dragPayload(frame, "D"), 10));
    EXPECT_FALSE(layers().dropTarget());
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "D"}, {"targetId", "B"}, {"placement", "inside"}}));
    EXPECT_TRUE(row(layerRowID(frame, "C")).drop(layer_tree::dragPayload(frame, "D"), 10));
    EXPECT_EQ(lastCommand().values.at("placement"), "before") << "a paragraph takes no children";
    EXPECT_FALSE(b.drop(layer_tree::dragPayload(frame, "B"), 10)) << "onto itself";

    // A drop on the item's row goes out as a "reparent" command; C, two levels deep, is the layer
    // dragged here.
    EXPECT_TRUE(row(frameRowID(frame)).drop(layer_tree::dragPayload(frame, "C"), 3));
    EXPECT_EQ(lastCommand().action, "reparent");
    EXPECT_FALSE(row(frameRowID(frame)).showsDropOutline()) << "item rows show no outline";
}

TEST_F(CanvasLayersViewTest, MoveUpAndDownAreOfferedWhereANeighbourIs) {
    Uuid frame = reportingFrame();
    // Neighbours are siblings, not adjacent rows. Row B follows A on screen but is its child, so
    // A's next neighbour is D, and "Move down" places A after D.
    auto& first = row(layerRowID(frame, "A"));
    EXPECT_EQ(first.menu().items(),
              (std::vector<std::pair<std::string, bool>>{{"Move up", false}, {"Move down", true}}));
    EXPECT_EQ(row(layerRowID(frame, "D")).menu().items(),
              (std::vector<std::pair<std::string, bool>>{{"Move up", true}, {"Move down", false}}));
    EXPECT_TRUE(first.menu().choose("Move down"));
    EXPECT_EQ(lastCommand().action, "moveLayer");
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "A"}, {"targetId", "D"}, {"placement", "after"}}));
}

TEST_F(CanvasLayersViewTest, ItemRowsSelectExtendAndDelete) {
    Uuid first = addItem(htmlItem("First"));
    Uuid second = addItem(htmlItem("Second"));
    show();
    click(row(frameRowID(first)).label());
    settle();
    EXPECT_EQ(canvas.frameSelections, std::vector<Uuid>{first});
    EXPECT_EQ(store->selectedItemID(), first);
    EXPECT_TRUE(selected(row(frameRowID(first))));

    // The argument stands for a held Shift. The first call turns {first} into {first, second}; the
    // second call, on a row already selected, leaves {second}.
    row(frameRowID(second)).onActivate(true);
    settle();
    EXPECT_EQ(canvas.selection, (std::set<Uuid>{first, second})) << "Shift adds to the selection";
    row(frameRowID(first)).onActivate(true);
    settle();
    EXPECT_EQ(canvas.selection, std::set<Uuid>{second}) << "and takes a selected item out";

    // First is no longer selected when it is deleted, while Second is; the canvas selection is
    // still expected to be empty afterwards.
    EXPECT_TRUE(row(frameRowID(first)).menu().choose("Delete"));
    settle();
    EXPECT_EQ(shownRows(), std::vector<std::string>{frameRowID(second)});
    EXPECT_EQ(store->history().undoActionName(), "Delete objects");
    EXPECT_TRUE(canvas.selection.empty());
}

TEST_F(CanvasLayersViewTest, ARowGivenAnotherItemActsOnThatItem) {
    Uuid first = addItem(htmlItem("First"));
    Uuid second = addItem(htmlItem("Second"));
    Uuid third = addItem(htmlItem("Third"));
    show();
    // Keeps the widget's address to show that it is reused for another item. The pointer is used
    // after the first deletion only once the row now at the top is found to have the same address.
    auto* top = &row(frameRowID(first));
    EXPECT_TRUE(top->menu().choose("Delete"));
    settle();
    ASSERT_EQ(shownRows(), (std::vector<std::string>{frameRowID(second), frameRowID(third)}));
    // The rows below moved up into the widgets that were there.
    ASSERT_EQ(&row(frameRowID(second)), top);

    click(top->label());
    settle();
    EXPECT_EQ(store->selectedItemID(), second);
    EXPECT_TRUE(selected(*top));
    // Entries left over from the deleted item would push the count above two, and choosing
    // "Delete" could then act on the wrong item.
    EXPECT_EQ(top->menu().items().size(), 2u) << "the menu is the new item's alone";
    EXPECT_TRUE(top->menu().choose("Delete"));
    settle();
    EXPECT_EQ(shownRows(), std::vector<std::string>{frameRowID(third)});
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].id, third);
}

TEST_F(CanvasLayersViewTest, TheSelectionIsScrolledIntoView) {
    std::vector<Uuid> items;
    for (int index = 0; index < 60; ++index)
        items.push_back(addItem(htmlItem("Item " + std::to_string(index))));
    show();
    auto scrollers = widgets<Gtk::ScrolledWindow>(
        *sidebar, [&](Gtk::ScrolledWindow& candidate) { return layers().is_ancestor(candidate); });
    ASSERT_FALSE(scrollers.empty());
    auto* scroller = scrollers.front();
    ASSERT_TRUE(scroller);
    // True when the whole row lies inside the scroller. For example, a row 30 high at 580 in a
    // scroller 600 high ends at 610 and counts as not shown.
    auto shown = [&](const std::string& identifier) {
        auto& target = row(identifier);
        double x = 0, top = 0;
        target.translate_coordinates(*scroller, 0, 0, x, top);
        return top >= 0 && top + target.get_height() <= scroller->get_height();
    };
    ASSERT_FALSE(shown(frameRowID(items.back()))) << "the last item starts out of view";

    canvas.select(items.back(), true);
    // shown() reads laid-out positions, so the list has to be updated and scrolled before the
    // check; the settle() calls give the main loop time for that.
    settle();
    settle();
    EXPECT_TRUE(shown(frameRowID(items.back())));
    EXPECT_TRUE(layers().section().isExpanded());

    // The page selects a layer of a tree opened at the same time: the new row is scrolled to.
    auto deep = nestedPage({"D"}, 3);
    // Adds 30 siblings of A and D to the 4 layers of the nested page. Below 60 item rows, E29 is
    // then the last of 94 rows, well away from its item's row.
    for (int index = 0; index < 30; ++index)
        deep.layers.push_back(layer("E" + std::to_string(index), std::nullopt, 0));
    deep.selectedIDs = {"E29"};
    report(items.back(), deep);
    settle();
    EXPECT_TRUE(shown(layerRowID(items.back(), "E29")));
}

TEST_F(CanvasLayersViewTest, TheHeaderInsertsElements) {
    show();
    click(layers().newFrameButton());
    settle();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items().front().title, "Frame");
    // Clears the selection so that the text is inserted with nothing selected and is expected as a
    // second item of the canvas.
    canvas.select(std::nullopt, true);
    // Looks the action up by name from the layers widget, as a menu entry would; the call returns
    // false when no such action is found.
    EXPECT_TRUE(layers().activate_action("layers.insert-text"));
    settle();
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_EQ(model.items().back().canvasKind, HTMLCanvasKind::text);
}

} // namespace
} // namespace morvex::test
