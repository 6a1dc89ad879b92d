/*
 * Checks the pure rules behind the layer tree: where a drop lands, how row ids and drag payloads
 * are written and read, which layers are shown, and what a selection opens and scrolls to. The
 * tests need no window or store; they build small page snapshots by hand and pass them in, often
 * inside an ItemContext that points at the snapshot. Several functions return positions in the
 * snapshot's layer list, which a helper turns into ids for comparison.
 */
#include "sidebar/LayerTree.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

using namespace layer_tree;

// Written in upper case on purpose: a payload test below spells kOther in lower case and must
// still find the same item.
const Uuid kFrame = *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001");
const Uuid kOther = *Uuid::parse("BBBBBBBB-0000-4000-8000-000000000002");

// The name is set equal to the id, and a parent of nullopt puts the layer at the top level.
DesignEditorLayer layer(std::string id, std::optional<std::string> parent, std::string tag = "div") {
    DesignEditorLayer row;
    row.id = row.name = std::move(id);
    row.parentID = std::move(parent);
    row.tag = std::move(tag);
    return row;
}

// Turns positions into layer ids in the order given. Each position must lie within the snapshot,
// as there is no range check.
std::vector<std::string> ids(const DesignEditorSnapshot& snapshot,
                             const std::vector<std::size_t>& positions) {
    std::vector<std::string> found;
    for (auto position : positions)
        found.push_back(snapshot.layers[position].id);
    return found;
}

// A ⊃ B ⊃ C, then D beside A.
DesignEditorSnapshot nestedPage() {
    DesignEditorSnapshot snapshot;
    // Parents come before their children, and the tests rely on the positions: A is 0, B is 1, C
    // is 2 and D is 3.
    snapshot.layers = {layer("A", std::nullopt), layer("B", "A"), layer("C", "B", "p"),
                       layer("D", std::nullopt)};
    return snapshot;
}

TEST(LayerTreeTest, DropBandsPlaceByHeightAndTag) {
    // A tag that can hold layers has three bands: before under 7, inside from 7 up to and
    // including 18, after beyond 18. A tag that cannot is split at 12.5, so 12.4 over p gives
    // before and 12.5 gives after. An empty tag is treated as one that can hold layers.
    struct Case {
        double y;
        const char* tag;
        Placement expected;
    };
    const Case cases[] = {
        {0, "div", Placement::before},       {6.9, "div", Placement::before},
        {7, "div", Placement::inside},       {12.5, "div", Placement::inside},
        {18, "div", Placement::inside},      {18.1, "div", Placement::after},
        {24.9, "section", Placement::after}, {7, "p", Placement::before},
        {12.4, "p", Placement::before},      {12.5, "p", Placement::after},
        {18, "img", Placement::after},       {10, "h6", Placement::before},
        {13, "svg", Placement::after},       {10, "label", Placement::inside},
        {10, "textarea", Placement::before}, {10, "", Placement::inside},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropPlacement(c.y, c.tag), c.expected) << "y " << c.y << " over <" << c.tag << ">";
    EXPECT_EQ(toString(Placement::inside), "inside");
}

TEST(LayerTreeTest, PayloadsKeepLayerIDsWithColonsAndNameTheirItem) {
    auto payload = dragPayload(kFrame, "section:hero:1");
    EXPECT_EQ(payload, "html-layer:AAAAAAAA-0000-4000-8000-000000000001:section:hero:1");
    // Plain text and the payload of another item are dropped from the list without spoiling the
    // one that fits. Only the part after the item id is returned, colons included.
    EXPECT_EQ(draggedLayerIDs({payload, "plain text", dragPayload(kOther, "x")}, kFrame),
              std::vector<std::string>{"section:hero:1"});
    EXPECT_EQ(frameRowID(kFrame), "frame:AAAAAAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(layerRowID(kFrame, "a:b"), "layer:AAAAAAAA-0000-4000-8000-000000000001:a:b");

    // The reverse question: the one dragged layer that belongs to some other item, together with
    // that item's id.
    EXPECT_EQ(foreignLayer({dragPayload(kOther, "n-1:x")}, kFrame), (ForeignLayer{kOther, "n-1:x"}));
    EXPECT_EQ(foreignLayer({"html-layer:bbbbbbbb-0000-4000-8000-000000000002:n-1"}, kFrame),
              (ForeignLayer{kOther, "n-1"}))
        << "either case names the item";
    EXPECT_FALSE(foreignLayer({dragPayload(kFrame, "n-1")}, kFrame)) << "its own item";
    EXPECT_FALSE(foreignLayer({dragPayload(kOther, "a"), dragPayload(kOther, "b")}, kFrame)) << "two layers";
    EXPECT_FALSE(foreignLayer({"html-layer:not-a-uuid:n-1"}, kFrame));
    EXPECT_FALSE(foreignLayer({"html-layer:" + kOther.toString() + ":"}, kFrame)) << "no layer id";
    // This is the form of a row id, not of a drag payload, so it must not be read as one.
    EXPECT_FALSE(foreignLayer({"layer:" + kOther.toString() + ":n-1"}, kFrame));
}

TEST(LayerTreeTest, CollapsedLayersHideTheirDescendantsOnly) {
    auto page = nestedPage();
    // The second argument tells a frame from a loose element, and the set names the collapsed
    // layers. Collapsing A hides C as well, because the check follows the parents all the way up:
    // C to B to A. A collapsed layer stays visible itself.
    EXPECT_EQ(ids(page, visibleLayers(page, true, {})), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(ids(page, visibleLayers(page, true, {"A"})), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(ids(page, visibleLayers(page, true, {"B"})), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(ids(page, visibleLayers(page, false, {})), (std::vector<std::string>{"B", "C", "D"}))
        << "a loose element's own element is its item row";

    DesignEditorSnapshot odd;
    // X and Y are each other's parent, and Z names a parent that is not in the list. Following
    // parents must therefore stop by itself in both cases, or the call would never end.
    odd.layers = {layer("X", "Y"), layer("Y", "X"), layer("Z", "missing")};
    EXPECT_EQ(ids(odd, visibleLayers(odd, true, {"missing", "W"})), (std::vector<std::string>{"X", "Y", "Z"}))
        << "a parent without a row, or a cycle, ends the walk with the layer shown";
    // Y is hidden because its parent X is collapsed. X stays although the cycle leads back to it:
    // a layer's own collapse does not hide it.
    EXPECT_EQ(ids(odd, visibleLayers(odd, true, {"X"})), (std::vector<std::string>{"X", "Z"}))
        << "rows of a cycle below a collapsed one are hidden";
}

TEST(LayerTreeTest, ATreeShowsOnlyUnderTheSelectedReportingItem) {
    auto page = nestedPage();
    DesignEditorSnapshot single;
    single.layers = {layer("own", std::nullopt, "p")};
    // The context lists, in order, the item of the row, whether it is a frame, the selected item,
    // the item whose page reported, and that report. The tree is shown only if the first, third
    // and fourth agree and there is a snapshot.
    struct Case {
        const char* what;
        ItemContext context;
        CollapseState collapse;
        bool disclosure;
        bool shown;
    };
    // A frame has a disclosure even with nothing to show. A loose element gets one only when its
    // own report holds layers besides its own element, which is why a report with a single layer
    // gives none.
    const Case cases[] = {
        {"selected frame", {kFrame, true, kFrame, kFrame, &page}, {}, true, true},
        {"collapsed frame", {kFrame, true, kFrame, kFrame, &page}, {{kFrame}, {}}, true, false},
        {"unselected frame", {kFrame, true, kOther, kFrame, &page}, {}, true, false},
        {"another item reports", {kFrame, true, kFrame, kOther, &page}, {}, true, false},
        {"no snapshot", {kFrame, true, kFrame, kFrame, nullptr}, {}, true, false},
        {"loose element alone", {kFrame, false, kFrame, kFrame, &single}, {}, false, false},
        {"loose element with children", {kFrame, false, kFrame, kFrame, &page}, {}, true, true},
        {"loose element of another report", {kFrame, false, kFrame, kOther, &page}, {}, false, false},
    };
    for (const auto& c : cases) {
        // Disclosure and visible tree are checked apart, since a collapsed frame keeps the first
        // and loses the second.
        EXPECT_EQ(hasDisclosure(c.context), c.disclosure) << c.what;
        EXPECT_EQ(expandedSnapshot(c.context, c.collapse) != nullptr, c.shown) << c.what;
    }
}

TEST(LayerTreeTest, ALooseItemLosesItsHighlightWhenItsPageSelectsAChild) {
    auto page = nestedPage();
    std::set<Uuid> selected{kFrame};
    ItemContext loose{kFrame, false, kFrame, kFrame, &page};
    // The context holds a pointer to page, so changing the selection here changes what the next
    // call sees. A is the loose item's own element, and B is a child of it.
    page.selectedIDs = {"A"};
    EXPECT_TRUE(itemRowSelected(loose, selected));
    page.selectedIDs = {"B"};
    EXPECT_FALSE(itemRowSelected(loose, selected));
    EXPECT_TRUE(itemRowSelected({kFrame, true, kFrame, kFrame, &page}, selected))
        << "a frame stays highlighted";
    // Without a report from the page, the set of selected items alone decides.
    EXPECT_TRUE(itemRowSelected({kFrame, false, kFrame, std::nullopt, nullptr}, selected));
    // An item outside the selected set is not highlighted, whatever its page says.
    EXPECT_FALSE(itemRowSelected(loose, {kOther}));
}

TEST(LayerTreeTest, NeighboursShareTheParentAndSkipALooseItemsOwnElement) {
    auto page = nestedPage();
    EXPECT_EQ(ids(page, siblings(page, 0, true)), (std::vector<std::string>{"A", "D"}));
    EXPECT_FALSE(adjacentLayer(page, 0, true, -1)) << "Move up on the first";
    // The result is a position in the whole layer list, not among the siblings: D follows A as a
    // sibling but sits at 3, after B and C.
    EXPECT_EQ(adjacentLayer(page, 0, true, 1), 3u);
    EXPECT_FALSE(adjacentLayer(page, 3, true, 1)) << "Move down on the last";
    EXPECT_FALSE(adjacentLayer(page, 3, false, -1)) << "the loose item's own element is no neighbour";
    EXPECT_FALSE(adjacentLayer(page, 2, true, 1)) << "an only child";
    // A position past the end gives no neighbour instead of reading outside the list.
    EXPECT_FALSE(adjacentLayer(page, 9, true, 1));
}

TEST(LayerTreeTest, TheRevealOpensThePathAndTargetsTheLastSelectedLayer) {
    auto page = nestedPage();
    // The order matters: the path keeps it, and the last id, C, becomes the row to reveal.
    page.selectedIDs = {"D", "C"};
    page.selectionRevision = 7;
    ItemContext context{kFrame, true, kFrame, kFrame, &page};
    EXPECT_EQ(selectionPath(context), (std::vector<std::string>{frameRowID(kFrame), layerRowID(kFrame, "D"),
                                                                layerRowID(kFrame, "C")}));
    // The key ends with the selection revision as text, so a new revision gives a new key even
    // when the path is the same. Without a snapshot, only a zero is left.
    EXPECT_EQ(selectionRevealKey(context).back(), "7");
    EXPECT_EQ(selectionRevealKey({kFrame, true, std::nullopt, kFrame, nullptr}),
              std::vector<std::string>{"0"});

    // The item itself and the layers A, B and D all start collapsed. Opening the way to C frees
    // kFrame, A and B. D is selected too, but it is a row on the path and not a parent of one, so
    // it stays collapsed, as does the other item.
    CollapseState collapse{{kFrame, kOther}, {"A", "B", "D"}};
    expandToSelection(context, collapse);
    EXPECT_EQ(collapse.frames, std::set<Uuid>{kOther});
    EXPECT_EQ(collapse.layers, std::set<std::string>{"D"}) << "only C's ancestors open";

    EXPECT_EQ(revealTarget(context, std::nullopt), layerRowID(kFrame, "C"));
    EXPECT_EQ(revealTarget({kFrame, true, kFrame, kOther, &page}, std::nullopt), frameRowID(kFrame))
        << "another item's report is no path";
    page.selectedIDs = {"A"};
    // The same selection has two targets, depending on the kind of item: text has no separate row
    // for A, while a frame does.
    EXPECT_EQ(revealTarget(context, HTMLCanvasKind::text), frameRowID(kFrame))
        << "a loose element's own element is its item row";
    EXPECT_EQ(revealTarget(context, HTMLCanvasKind::frame), layerRowID(kFrame, "A"));
    // With no item selected there is nothing to reveal, even though a page has reported.
    EXPECT_FALSE(revealTarget({kFrame, true, std::nullopt, kFrame, &page}, std::nullopt));
}

TEST(LayerTreeTest, IconsFollowTheTag) {
    EXPECT_EQ(layerIcon("img"), "photo");
    // A label shows the text icon although layers can be dropped inside it, so icons and drop
    // bands group the tags differently.
    EXPECT_EQ(layerIcon("label"), "textformat");
    EXPECT_EQ(layerIcon("h4"), "square.dashed");
}

} // namespace
} // namespace morvex::test
