/*
 * Checks what the sidebar presents and, just as much, when it leaves its widgets alone. Rebuilds
 * are measured with presentationCount(), read before and after a change with a settle() in
 * between, and kept rows are recognised by the identity of their list items. The remaining tests
 * go from a click to the store, the canvas double and the widgets that should follow.
 */
#include "inspector/InspectorStyle.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

namespace morvex::test {
namespace {

// Two components in two groups make four rows: the Forms heading at 0, Button at 1, the Layout
// heading at 2 and Card at 3. The row numbers used below rest on this order.
const std::string kPresentationIndex = indexJson({
    {"forms-button--primary", "Forms/Button", "Primary"},
    {"layout-card--basic", "Layout/Card", "Basic"},
});

using SidebarPresentationTest = SidebarTest;

TEST_F(SidebarPresentationTest, SelectionAndToolChangesRebuildNothingButCountsDo) {
    connectProject();
    store->applyCatalog(kPresentationIndex);
    store->setLibrarySidebarTab(LibrarySidebarTab::components);
    // Added before show(), so the first artboard is already part of the presentation that the
    // count is measured from.
    Uuid card = addItem(storyArtboard("layout-card--basic"));
    show();
    auto presented = sidebar->presentationCount();

    canvas.select(card, false);
    store->setSelectedItemID(std::nullopt);
    store->setActiveTool(CanvasTool::frame);
    store->setInspectorCollapsed(true);
    settle();
    EXPECT_EQ(sidebar->presentationCount(), presented) << "nothing the sidebar shows changed";

    addItem(storyArtboard("layout-card--basic"));
    settle();
    // Exactly one more: settle() both runs the main loop and calls presentIfChanged(), and the two
    // together must not present the same change twice.
    EXPECT_EQ(sidebar->presentationCount(), presented + 1);
    EXPECT_NE(shownButton(*sidebar, "2 on canvas"), nullptr) << "the Card row counts both artboards";
}

TEST_F(SidebarPresentationTest, UnchangedRowsKeepTheirModelItems) {
    connectProject();
    store->applyCatalog(kPresentationIndex);
    store->setLibrarySidebarTab(LibrarySidebarTab::components);
    show();
    auto rows = sidebar->componentList().rows();
    // Kept for comparison by identity: a rebuilt row with equal content would still fail the
    // checks below.
    auto firstSection = rows->get_item(0);
    auto button = rows->get_item(1);

    addItem(storyArtboard("layout-card--basic"));
    settle();
    EXPECT_EQ(rows->get_item(0), firstSection) << "the Forms heading did not change";
    EXPECT_EQ(rows->get_item(1), button) << "nor did the Button row";
    EXPECT_NE(rows->get_item(3)->row().component->instanceIDs.size(), 0u) << "the Card row did";
}

// Layers are expected in the order they were added, so rows[1] is the second item. One click has
// to reach the store's selection, the canvas double and the row's own highlight.
TEST_F(SidebarPresentationTest, ClickingALayerSelectsItsItem) {
    Uuid first = addItem(htmlItem("First"));
    Uuid second = addItem(webItem("Second"));
    store->setLibrarySidebarTab(LibrarySidebarTab::layers);
    show();
    const auto& rows = sidebar->layersList().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->content().identifier, layer_tree::frameRowID(first));
    EXPECT_TRUE(shows(*rows[1], "Second"));

    auto presented = sidebar->presentationCount();
    click(rows[1]->label());
    settle();
    EXPECT_EQ(store->selectedItemID(), second);
    ASSERT_FALSE(canvas.selects.empty());
    EXPECT_EQ(canvas.selects.back(), (std::pair<std::optional<Uuid>, bool>{second, true}));
    // The flags are masked because a row can carry others at the same time, such as hover or
    // focus.
    EXPECT_TRUE((rows[1]->get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED);
    EXPECT_FALSE((rows[0]->get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED);
    EXPECT_EQ(sidebar->presentationCount(), presented) << "selecting moved the mark, it rebuilt nothing";
}

// No tab is set before show(), so the first checks see the store's default. The mapped state tells
// the open tab's widgets from those that exist but are hidden.
TEST_F(SidebarPresentationTest, TabsShowTheirOwnContent) {
    addItem(htmlItem("Sketch"));
    show();
    EXPECT_TRUE(sidebar->has_css_class(InspectorStyle::kDarkScheme));
    EXPECT_EQ(sidebar->tabs().selected(), std::optional<std::size_t>(0)) << "a new tab starts on Agent";
    EXPECT_TRUE(sidebar->agentConnectLine().get_mapped());
    EXPECT_FALSE(sidebar->filterBar().get_mapped());

    selectTab(LibrarySidebarTab::components);
    EXPECT_EQ(store->librarySidebarTab(), LibrarySidebarTab::components);
    EXPECT_TRUE(sidebar->filterBar().get_mapped());
    // The document has an item, but no project is connected and no catalog applied, so the
    // component list is still empty.
    EXPECT_NE(sidebar->emptyState(), nullptr);

    selectTab(LibrarySidebarTab::layers);
    EXPECT_FALSE(sidebar->filterBar().get_mapped());
    EXPECT_TRUE(sidebar->layersList().get_mapped());
}

TEST_F(SidebarPresentationTest, CollapseHidesTheSidebar) {
    show();
    // The click handler runs within this call, so the store can be read straight away without
    // settle().
    click(sidebar->header().collapseButton());
    EXPECT_TRUE(store->sidebarCollapsed());
}

} // namespace
} // namespace morvex::test
