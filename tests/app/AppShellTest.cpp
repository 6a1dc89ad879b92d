/*
 * Runs the application in a temporary home and checks that its side panels, canvas, floating
 * controls, menu titles and tab title agree with one another. Panels are switched through the
 * store, the shell's own buttons or application commands, and the effect is read back from
 * viewport insets, widget positions and menu titles. Each test starts its own application and
 * waits until it is ready before using its window or active tab. Panels slide and layout settles
 * over later turns of the main loop, so positions are read after a wait for the state they depend
 * on.
 */
#include "app/AppShellView.h"
#include "app/DocumentWindow.h"
#include "app/InspectorColumn.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Where a widget lies in its window, in the window's coordinates.
Gdk::Rectangle boundsInWindow(Gtk::Widget& widget) {
    double x = 0, y = 0;
    // The widget has to be inside a window already, because its root is dereferenced without a
    // check.
    widget.translate_coordinates(*dynamic_cast<Gtk::Widget*>(widget.get_root()), 0, 0, x, y);
    return Gdk::Rectangle(int(x), int(y), widget.get_width(), widget.get_height());
}

// The menu item of the application's menu bar that runs `action`, with its title.
std::optional<std::string> menuTitle(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& action) {
    // Searches depth first in menu order and returns the first match, testing an item's own action
    // before going into what it links to.
    for (int index = 0; index < menu->get_n_items(); ++index) {
        auto target =
            menu->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
        // The attribute is null for an item without a string action, such as one that only holds a
        // section, so it is tested before the cast.
        if (target &&
            std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get()) ==
                action) {
            auto label =
                menu->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
            return std::string(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        }
        for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU})
            if (auto inner = menu->get_item_link(index, link))
                if (auto found = menuTitle(inner, action)) return found;
    }
    // An empty result equals no title, so a missing item fails the caller's comparison instead of
    // passing unnoticed.
    return std::nullopt;
}

class AppShellTest : public testing::Test {
  protected:
    // Has to stay above the document: members are initialized in the order they are declared, and
    // the document's path is built from this home.
    TempHome home;
    fs::path document = writeDocument(home.root() / "Designs" / "Shell.morvex", "Shell", {"Landing"});
};

TEST_F(AppShellTest, SidePanelsCollapseAndReopenWithoutMovingTheCanvas) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    ASSERT_TRUE(tab);
    AppStore& store = tab->store();
    AppShellView& shell = tab->shell();
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    // The child counts as revealed only when its slide has ended; bounds taken earlier would catch
    // the panel partway.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return shell.get_width() >= 1000 && shell.libraryHost().get_child_revealed(); }));

    auto library = boundsInWindow(shell.libraryHost());
    auto inspector = boundsInWindow(shell.inspectorHost());
    auto canvas = boundsInWindow(tab->canvasView());
    // The panels cover the canvas instead of shrinking it, and the insets report the covered
    // widths. In a canvas 1400 wide starting at 0, the inspector would begin at 1115 and 830 would
    // stay uncovered between the panels.
    EXPECT_EQ(library.get_width(), 285);
    EXPECT_EQ(inspector.get_width(), 285);
    EXPECT_EQ(library.get_x(), canvas.get_x()) << "the library lies over the canvas's left edge";
    EXPECT_EQ(inspector.get_x() + 285, canvas.get_x() + canvas.get_width());
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{285, 285}));
    EXPECT_FALSE(shell.showLibraryButton().get_visible());
    // With nothing selected the inspector offers the preview servers; a selection replaces them.
    auto& servers = shell.inspectorColumn().previewServers();
    ASSERT_TRUE(runMainLoopUntil([&] { return servers.get_mapped(); }));
    saveScreenshot(window, "shell-both-panels.png");
    tab->canvasView().core().select(tab->model().items().front().id, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !servers.get_mapped(); }));
    tab->canvasView().core().select(std::nullopt, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return servers.get_mapped(); }));

    // Hiding a panel gives its width to the canvas without moving what it shows.
    auto camera = tab->canvasView().core().camera();
    // The camera and the canvas bounds were taken while both panels were shown, so equality below
    // means that only the inset changed, from 285 to 0.
    store.showLibrarySidebar(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !shell.libraryHost().get_child_revealed(); }));
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{0, 285}));
    EXPECT_EQ(tab->canvasView().core().camera(), camera);
    EXPECT_EQ(boundsInWindow(tab->canvasView()).get_width(), canvas.get_width());
    EXPECT_TRUE(shell.showLibraryButton().get_visible());
    saveScreenshot(window, "shell-library-hidden.png");

    shell.showLibraryButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return shell.libraryHost().get_child_revealed(); }));
    // The button was pressed, not the store called, so this shows that the press reached the
    // shared state and did not merely slide the panel.
    EXPECT_FALSE(store.sidebarCollapsed());
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{285, 285}));
    EXPECT_EQ(tab->canvasView().core().camera(), camera);

    // The inspector's own header hides it; its button brings it back.
    shell.inspectorColumn().collapseButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !shell.inspectorHost().get_child_revealed(); }));
    EXPECT_TRUE(store.inspectorCollapsed());
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{285, 0}));
    shell.showInspectorButton().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return shell.inspectorHost().get_child_revealed(); }));
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{285, 285}));
}

// The palette keeps to the middle of the canvas the panels leave, and the
// command bar button to the corner beside the inspector, as panels come and go.
TEST_F(AppShellTest, FloatingControlsFollowThePanels) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    AppShellView& shell = tab->shell();
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1400, 900);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return shell.get_width() >= 1000 && shell.toolPalette().get_mapped(); }));

    auto& button = shell.commandBarButton();
    EXPECT_EQ(std::string(button.get_label()), "Ctrl+K");
    EXPECT_EQ(std::string(button.get_tooltip_text()), "Open command bar");
    auto& palette = shell.toolPalette();
    // Both lie in the shell, so their allocations are in its coordinates.
    auto paletteMiddle = [&] {
        // Halving whole pixels can lose half a pixel, here and in the expected middle, which is
        // why the comparison below allows a difference of 1.
        return palette.get_allocation().get_x() + palette.get_allocation().get_width() / 2;
    };
    auto gapBelow = [&](Gtk::Widget& control) {
        return shell.get_height() -
               (control.get_allocation().get_y() + control.get_allocation().get_height());
    };
    auto gapTrailing = [&](Gtk::Widget& control) {
        return shell.get_width() - (control.get_allocation().get_x() + control.get_allocation().get_width());
    };
    struct Case {
        bool library, inspector;
        int leading, trailing;
    };
    // Each case starts from the panels the previous one left. Going from the second to the third
    // switches both at once, one in and one out.
    for (auto [library, inspector, leading, trailing] : std::vector<Case>{
             {true, true, 285, 285}, {false, true, 0, 285}, {true, false, 285, 0}, {false, false, 0, 0}}) {
        SCOPED_TRACE(std::string(library ? "library" : "no library") + ", " +
                     (inspector ? "inspector" : "no inspector"));
        store.showLibrarySidebar(library);
        store.showInspector(inspector);
        // With a shell 1400 wide, the library alone gives 285 + 1115 / 2 = 842 and the inspector
        // alone gives 557. Both panels and no panels give 700 alike, so only the button's gap, 299
        // against 14, tells those two apart.
        int canvasMiddle = leading + (shell.get_width() - leading - trailing) / 2;
        // Both follow the panels' slide and come to rest where the panels leave them.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return std::abs(paletteMiddle() - canvasMiddle) <= 1 && gapTrailing(button) == trailing + 14;
        })) << "palette middle "
            << paletteMiddle() << ", canvas middle " << canvasMiddle << ", button " << gapTrailing(button)
            << " from the trailing edge";
        EXPECT_EQ(gapBelow(palette), 20);
        EXPECT_EQ(gapBelow(button), 14);
        EXPECT_TRUE(button.get_mapped());
    }
    // The last case left both panels hidden; the screenshot is taken with the library back and the
    // inspector still away.
    store.showLibrarySidebar(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return shell.libraryHost().get_child_revealed(); }));
    saveScreenshot(window, "shell-floating-controls.png");
}

TEST_F(AppShellTest, ViewMenuTogglesThePanelsAndSaysWhatItWillDo) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    // The model is fetched once and read again after every command, so the titles have to change
    // in this same menu, not in a replacement.
    auto menu = running.delegate().menuBar();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTitle(menu, "app.toggle-sidebars"), "Hide Sidebars");
    EXPECT_EQ(menuTitle(menu, "app.toggle-stories-sidebar"), "Hide Stories Sidebar");
    EXPECT_EQ(menuTitle(menu, "app.toggle-inspector"), "Hide Inspector");

    running.command("toggle-stories-sidebar");
    EXPECT_TRUE(store.sidebarCollapsed());
    EXPECT_FALSE(store.inspectorCollapsed());
    EXPECT_EQ(menuTitle(menu, "app.toggle-stories-sidebar"), "Show Stories Sidebar");
    EXPECT_EQ(menuTitle(menu, "app.toggle-sidebars"), "Hide Sidebars") << "one panel is still shown";

    // With only the inspector showing, the joint command hides what is left and does not flip each
    // panel, which would bring the library back. Once both are hidden, the same command shows
    // both.
    running.command("toggle-sidebars");
    EXPECT_TRUE(store.sidebarCollapsed());
    EXPECT_TRUE(store.inspectorCollapsed());
    EXPECT_EQ(menuTitle(menu, "app.toggle-sidebars"), "Show Sidebars");
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{0, 0}));

    running.command("toggle-sidebars");
    EXPECT_FALSE(store.sidebarCollapsed());
    EXPECT_FALSE(store.inspectorCollapsed());
    running.command("toggle-inspector");
    EXPECT_TRUE(store.inspectorCollapsed());
    EXPECT_EQ(menuTitle(menu, "app.toggle-inspector"), "Show Inspector");
    EXPECT_EQ(tab->canvasView().viewportInsets(), (ViewportInsets{285, 0}));

    // A document that was never connected has no project to find again.
    auto reconnect = std::dynamic_pointer_cast<Gio::SimpleAction>(
        running.app().gtkApplication().lookup_action("reconnect-project"));
    // The action has to exist and merely be disabled; a failed lookup or cast gives null, which
    // must stop the test before the next line uses it.
    ASSERT_TRUE(reconnect);
    EXPECT_FALSE(reconnect->get_enabled());
}

TEST_F(AppShellTest, TabTitlesAreCutOnlyWhenSpaceRunsOut) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& window = *running.delegate().documentWindow();
    window.set_default_size(1200, 800);
    Gtk::Label* title = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Cleared on every attempt, so that a label found in an earlier turn, which may be
        // unmapped or gone by now, is not kept.
        title = nullptr;
        // A std::function, because the lambda calls itself by name to walk down the widget tree.
        std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
                label && label->has_css_class("tab-title") && label->get_mapped())
                title = label;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                visit(*child);
        };
        visit(window);
        // Until the label has been given a width, its layout says nothing about whether the text
        // fits.
        return title && title->get_width() > 0;
    }));
    EXPECT_EQ(std::string(title->get_text()), std::string(MorvexDocumentContext::kUntitledTitle));
    int minimum = 0, natural = 0, ignored = 0;
    // Measured for the failure message alone, to set the width the text wants beside the width it
    // got; the baselines are discarded.
    title->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    EXPECT_FALSE(title->get_layout()->is_ellipsized())
        << "the title has " << title->get_width() << " px for a text of " << natural << " px";
}

} // namespace
} // namespace morvex::test
