/*
 * Lays out inspector and sidebar widgets in a window and checks the sizes and positions that
 * result. Each test builds its main widgets on the stack, passes the outermost one to show() and
 * measures afterwards, since a widget has no size until it is laid out. When the scroll test swaps
 * content later, it calls settle() before reading the position again. outerWidth() can be larger
 * than get_width(), as the badge test shows, so the two must not be swapped in an expectation.
 */
#include "inspector/InspectorHeader.h"
#include "inspector/InspectorPanel.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SidebarTreeRow.h"
#include "inspector/StatusBadge.h"
#include "inspector/StatusNotice.h"
#include "tests/inspector/KitWindow.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace morvex::test {
namespace {

using InspectorPanelsTest = KitWindowTest;

TEST_F(InspectorPanelsTest, SurfaceIsTwentyEightPixelsHighUnlessItGrows) {
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    Gtk::Entry oneLine;
    Gtk::Box tall(Gtk::Orientation::VERTICAL);
    Gtk::Box tallContent;
    tallContent.set_size_request(10, 60);
    tall.append(tallContent);
    applyInspectorSurface(oneLine);
    // The second argument lets the surface grow: this box asks for 60 pixels and must get at least
    // that, while the entry above, without the argument, stays at 28.
    applyInspectorSurface(tall, true);
    column.append(oneLine);
    column.append(tall);
    show(column);
    EXPECT_EQ(outerHeight(oneLine), 28);
    EXPECT_GE(outerHeight(tall), 60);
}

TEST_F(InspectorPanelsTest, TreeRowHeightsFollowNesting) {
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    Gtk::Label top("Page"), nested("Frame");
    applySidebarTreeRow(top, false, false);
    applySidebarTreeRow(nested, true, true);
    column.append(top);
    column.append(nested);
    show(column);
    EXPECT_EQ(outerHeight(top), 28);
    EXPECT_EQ(outerHeight(nested), 25);
    EXPECT_TRUE((nested.get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED);
    // The style is applied twice to the same label, so a call with false has to clear the selected
    // state that the earlier call set, not just leave it alone.
    applySidebarTreeRow(nested, false, true);
    EXPECT_FALSE((nested.get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED);
}

TEST_F(InspectorPanelsTest, HeaderKeepsActionsVisibleBesideALongTitle) {
    InspectorHeader header(std::string(200, 'W'), std::string("sidebar.leading"));
    auto* action = Gtk::make_managed<Gtk::Label>("x");
    header.actions().append(*action);
    show(header, 240);
    EXPECT_EQ(outerHeight(header), 43);
    EXPECT_LE(outerWidth(header), 240);
    EXPECT_TRUE(action->get_mapped());
    double atX = 0, atY = 0;
    // Gives the action's left edge in header coordinates. The call returns false when the two
    // widgets share no ancestor, and atX would then mean nothing, hence the assertion.
    ASSERT_TRUE(action->translate_coordinates(header, 0, 0, atX, atY));
    // Header coordinates start inside its padding.
    EXPECT_GT(atX, header.get_width() / 2);
    EXPECT_LE(atX + action->get_width(), header.get_width());
}

// 2000 pixels of content in a panel 400 high leave at least 1600 to scroll, so a position of 500
// is within range and is not clamped.
struct TallContent : Gtk::Box {
    TallContent() : Gtk::Box(Gtk::Orientation::VERTICAL) { set_size_request(100, 2000); }
};

TEST_F(InspectorPanelsTest, ScrollIdentityResetsOrKeepsThePosition) {
    InspectorHeader header("Library");
    SidebarPanel panel;
    TallContent first, second;
    panel.setHeader(header);
    panel.setContent(first, true, "components");
    show(panel, 300, 400);
    // This one adjustment is read after both later setContent calls, so the checks also need the
    // panel to go on using it.
    auto adjustment = panel.scroller().get_vadjustment();
    adjustment->set_value(500);

    panel.setContent(first, true, "components");
    settle();
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 500);

    // Both the widget and the identity differ from the call before, so the position goes from 500
    // back to 0 and the old content is unmapped.
    panel.setContent(second, true, "layers");
    settle();
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 0);
    EXPECT_TRUE(second.get_mapped());
    EXPECT_FALSE(first.get_mapped());
}

TEST_F(InspectorPanelsTest, UnscrolledContentFillsTheRestOfThePanel) {
    InspectorHeader header("Agent");
    SidebarPanel panel;
    Gtk::Box content;
    panel.setHeader(header);
    // With false the content is not scrolled and gets the height that is left, 356 of 400 pixels,
    // although it asks for no size itself.
    panel.setContent(content, false, "agent");
    show(panel, 300, 400);
    // Header 43, divider 1.
    EXPECT_EQ(outerHeight(content), 400 - 43 - 1);
}

TEST_F(InspectorPanelsTest, WideContentDoesNotWidenTheWindow) {
    InspectorHeader header("Inspector");
    InspectorPanel panel(header);
    Gtk::Box wide;
    wide.set_size_request(900, 50);
    panel.sections().append(wide);
    show(panel, 280, 300);
    // A window reports width 0 until it is laid out, so wait for a real width before comparing.
    // The 900 pixel child must then not have pushed it past 280.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_window->get_width() > 0; }));
    EXPECT_EQ(m_window->get_width(), 280);
    EXPECT_EQ(panel.get_width(), 280);
}

TEST_F(InspectorPanelsTest, EmptyPanelShowsHeaderAndDivider) {
    InspectorHeader header("Design");
    InspectorPanel panel(header);
    show(panel, 280, 300);
    EXPECT_EQ(outerHeight(header), 43);
    // The header sits inside a wrapper, and the divider is the wrapper's next sibling, not the
    // header's. A change to that nesting breaks this lookup.
    Gtk::Widget* divider = header.get_parent()->get_next_sibling();
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->has_css_class(InspectorStyle::kDivider));
    EXPECT_EQ(divider->get_height(), 1);
}

TEST_F(InspectorPanelsTest, BadgeHugsItsTextAndNoticeKeepsItsActions) {
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    StatusNotice notice(std::string(300, 'm'), "exclamationmark.triangle.fill");
    auto* action = Gtk::make_managed<Gtk::Label>("Retry");
    notice.actions().append(*action);
    StatusBadge badge("3 outdated");
    column.append(notice);
    column.append(badge);
    show(column, 300);
    EXPECT_LE(notice.get_width(), 300);
    EXPECT_TRUE(action->get_mapped());
    int minimum = 0, natural = 0, baseline = -1;
    // The -1 asks for the width with no limit on height. A child of a vertical box is stretched
    // across it by default, so equality with the natural width shows that the badge is not.
    badge.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    EXPECT_EQ(outerWidth(badge), natural);
    EXPECT_EQ(outerWidth(badge), badge.get_width() + 14);
    EXPECT_LT(badge.get_width(), 300);
}

} // namespace
} // namespace morvex::test
