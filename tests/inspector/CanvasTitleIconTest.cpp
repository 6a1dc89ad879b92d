/*
 * Builds title icons from symbol names and checks which widget comes back: none, a plain image, or
 * a pair with a badge. The pair has to be placed in a window before it can be measured, while a
 * single image can be asked for its icon name and pixel size at once. Images that never get a
 * parent still have a floating reference, so the first test takes and releases it by hand.
 */
#include "preview/CanvasTitleIcon.h"

#include "tests/inspector/KitWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

namespace morvex::test {
namespace {

using CanvasTitleIconTest = KitWindowTest;

TEST_F(CanvasTitleIconTest, BuildsASingleIconAPairOrNothing) {
    // Unknown primary: nothing, even with a known badge.
    EXPECT_EQ(CanvasTitleIcon::image("made.up", std::string_view("circle.grid.cross"), std::nullopt),
              nullptr);

    auto* single = dynamic_cast<Gtk::Image*>(CanvasTitleIcon::image("viewfinder", std::nullopt, "Frame"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->get_icon_name(), "view-fullscreen-symbolic");
    EXPECT_EQ(single->get_pixel_size(), 13);
    // Unknown badge: the primary alone.
    auto* degraded = dynamic_cast<Gtk::Image*>(
        CanvasTitleIcon::image("viewfinder", std::string_view("made.up"), std::nullopt));
    ASSERT_NE(degraded, nullptr);
    // Managed widgets nobody adopted.
    for (Gtk::Widget* orphan : {static_cast<Gtk::Widget*>(single), static_cast<Gtk::Widget*>(degraded)})
        g_object_ref_sink(orphan->gobj()), g_object_unref(orphan->gobj());
}

TEST_F(CanvasTitleIconTest, PairIsThirtyEightByEighteenWithTwoPixelsBetween) {
    Gtk::Box holder;
    Gtk::Widget* pair =
        CanvasTitleIcon::image("viewfinder", std::string_view("circle.grid.cross"), "Design page");
    ASSERT_NE(pair, nullptr);
    holder.append(*pair);
    // Widgets have no size until they are laid out, so the measurements below are only meaningful
    // after this call.
    show(holder, 100, 40);
    EXPECT_EQ(pair->get_width(), 38);
    EXPECT_EQ(pair->get_height(), 18);
    Gtk::Widget* first = pair->get_first_child();
    ASSERT_NE(first, nullptr);
    Gtk::Widget* second = first->get_next_sibling();
    ASSERT_NE(second, nullptr);
    double atX = 0, atY = 0;
    ASSERT_TRUE(second->translate_coordinates(*pair, 0, 0, atX, atY));
    // The second icon starts after the 18 pixels of the first and the gap of 2. Its own 18 pixels
    // bring the pair to 38.
    EXPECT_EQ(atX, 20);
    EXPECT_EQ(first->get_width(), 18);
    EXPECT_EQ(dynamic_cast<Gtk::Image*>(second)->get_icon_name(), "view-app-grid-symbolic");
}

} // namespace
} // namespace morvex::test
