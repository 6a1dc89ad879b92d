/*
 * Drives the component list with real key presses and checks where the focus goes and whether the
 * focused row is in view. The fixture fills the list with far more components than fit on screen,
 * so End and the paging keys must reach rows that have no widget yet. Keys are sent through the X
 * server and take effect later, so each step waits in the main loop for the expected focus before
 * it checks the scroll position. The steps of the test build on each other, each starting from the
 * row where the last one ended.
 */
#include "inspector/SidebarSection.h"
#include "sidebar/ComponentRowView.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtkmm/label.h>

namespace morvex::test {
namespace {

// Gives the names C000 to C299, which the key steps below count on.
constexpr int kComponents = 300;

class LibraryKeyboardTest : public SidebarTest {
  protected:
    void SetUp() override {
        SidebarTest::SetUp();
        connectProject();
        store->applyCatalog(manyComponentsIndex(kComponents));
        store->setLibrarySidebarTab(LibrarySidebarTab::components);
        show();
    }

    // The name of the component whose row has the focus; empty when none has.
    std::string focusedComponent() {
        auto* focus = window->get_focus();
        // The focus may sit on a widget inside the row, such as its toggle button, so the search
        // climbs the parents until it meets a row.
        for (auto* widget = focus; widget; widget = widget->get_parent())
            if (auto* row = dynamic_cast<ComponentRowView*>(widget)) {
                auto names = widgets<Gtk::Label>(
                    *row, [](Gtk::Label& label) { return label.has_css_class("library-component-name"); });
                return names.empty() ? "" : std::string(names[0]->get_text());
            }
        return "";
    }
    // Separates the focus on a section header from no focus at all, since focusedComponent() is
    // empty in both cases.
    bool sectionHeaderHasFocus() {
        auto* focus = window->get_focus();
        for (auto* widget = focus; widget; widget = widget->get_parent())
            if (dynamic_cast<SidebarSectionHeader*>(widget)) return true;
        return false;
    }
    // The focused row lies wholly inside the list's visible part.
    bool focusOnScreen() {
        auto* focus = window->get_focus();
        auto& list = sidebar->componentList();
        graphene_rect_t bounds;
        // The bounds are measured against the list and not its scrolled content, so 0 is the upper
        // edge of the visible part and the list's height is the lower one.
        if (!focus || !gtk_widget_compute_bounds(focus->gobj(), GTK_WIDGET(list.gobj()), &bounds))
            return false;
        return bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= list.get_height();
    }
    ::testing::AssertionResult tap(XTestPointer& keys, unsigned long keysym, const std::string& focused) {
        // Returns a result with a reason instead of asserting, so the caller's line is the one
        // reported. An empty name for the expected focus means that no component row may have it.
        if (!keys.tapKey(keysym)) return ::testing::AssertionFailure() << "the key could not be sent";
        if (!runMainLoopUntil([&] { return focusedComponent() == focused; }))
            return ::testing::AssertionFailure() << "the focus is on \"" << focusedComponent() << "\"";
        // The focus can change before the scrolling is done, so the layout must come to rest
        // before the row's place is measured.
        settle();
        if (!focusOnScreen()) return ::testing::AssertionFailure() << focused << " is not scrolled into view";
        return ::testing::AssertionSuccess();
    }
};

// The arrows and the paging keys move the focus from row to row, scrolling
// rows that had no widget yet into view, and Enter works the focused row.
TEST_F(LibraryKeyboardTest, KeysMoveTheFocusFromRowToRowAndEnterExpandsAComponent) {
    XTestPointer keys;
    ASSERT_TRUE(keys.available());
    // Key presses go to the window that has the keyboard focus, so this must come before the first
    // one.
    ASSERT_TRUE(keys.focusWindow(*sidebar));
    auto first = widgets<ComponentRowView>(sidebar->componentList(), [](ComponentRowView& row) {
        return row.get_mapped() && shows(row, "C000");
    });
    ASSERT_EQ(first.size(), 1u);
    // The keys need a row to start from, so the focus is put on the first one directly.
    first[0]->toggleButton().grab_focus();
    ASSERT_EQ(focusedComponent(), "C000");

    EXPECT_TRUE(tap(keys, XK_Down, "C001"));
    EXPECT_TRUE(tap(keys, XK_Down, "C002"));
    EXPECT_TRUE(tap(keys, XK_Up, "C001"));
    // The last row is far below the screen, so the list has to scroll to it before it can take the
    // focus.
    EXPECT_TRUE(tap(keys, XK_End, "C299"));
    EXPECT_TRUE(tap(keys, XK_Up, "C298"));
    ASSERT_TRUE(keys.tapKey(XK_Page_Up));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto name = focusedComponent();
        // Names have three digits each, so comparing text gives the same order as comparing
        // numbers. From C298, the focus must land on C289 or above, at least nine rows up.
        return !name.empty() && name < "C290";
    })) << "Page Up moves a screenful";
    settle();
    EXPECT_TRUE(focusOnScreen());

    ASSERT_TRUE(keys.tapKey(XK_Home));
    ASSERT_TRUE(runMainLoopUntil([&] { return sectionHeaderHasFocus(); })) << "the section's header is first";
    EXPECT_TRUE(tap(keys, XK_Down, "C000"));
    EXPECT_TRUE(tap(keys, XK_Down, "C001"));

    ASSERT_TRUE(keys.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(sidebar->componentList(), "Story C001"); }));
    // The list remembers open components by their full title, section included, not by the short
    // name shown in the row.
    EXPECT_EQ(sidebar->componentList().state().expandedComponents, std::set<std::string>{"Long/C001"});
    // A story row is not a component row, so the expected name is empty. The next Down leaves the
    // only story of C001 and reaches C002.
    EXPECT_TRUE(tap(keys, XK_Down, "")) << "the story row under it takes the focus";
    EXPECT_TRUE(tap(keys, XK_Down, "C002"));
}

} // namespace
} // namespace morvex::test
