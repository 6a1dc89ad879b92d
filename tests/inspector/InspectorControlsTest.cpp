/*
 * Drives the inspector's small controls with presses, direct calls and entry edits, and checks
 * what they report and show. The menu, the tabs and the icon button only report a press; their
 * shown value or selection changes when the owner calls setValue or setSelected. A control is
 * first shown in the fixture's window where a test needs real sizes, presses or focus.
 */
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorMenu.h"
#include "inspector/SidebarSearchField.h"
#include "inspector/SidebarTabs.h"
#include "inspector/WidgetTooltip.h"
#include "tests/inspector/KitWindow.h"
#include "tests/support/ui/MainLoopWait.h"

#include <string>
#include <vector>

namespace morvex::test {
namespace {

using InspectorControlsTest = KitWindowTest;

TEST_F(InspectorControlsTest, DisabledIconButtonIgnoresClicksAndKeepsItsTitle) {
    int runs = 0;
    InspectorIconButton button("Refresh all stories", "arrow.clockwise", [&] { ++runs; });
    show(button);
    EXPECT_EQ(outerWidth(button), 26);
    EXPECT_EQ(outerHeight(button), 26);
    EXPECT_TRUE(press(button));
    EXPECT_EQ(runs, 1);

    button.setEnabled(false);
    EXPECT_FALSE(button.is_sensitive());
    (void)press(button);
    // A click that reaches it anyway, from code, still does nothing.
    g_signal_emit_by_name(button.gobj(), "clicked");
    EXPECT_EQ(runs, 1);
    // Being disabled is also made visible by dimming, and the tooltip checked next must survive
    // it.
    EXPECT_NEAR(button.get_opacity(), 0.35, 0.01);
    EXPECT_EQ(button.get_tooltip_text(), "Refresh all stories");

    button.setEnabled(true);
    EXPECT_TRUE(press(button));
    EXPECT_EQ(runs, 2);
}

TEST_F(InspectorControlsTest, IconButtonSelectedStateFollowsTheOwner) {
    InspectorIconButton button("Layers", "square.grid.2x2", [] {});
    show(button);
    // The state flags form a bit mask that also carries hover, focus and the like, so SELECTED is
    // masked out before the comparison.
    auto selected = [&] {
        return (button.get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED;
    };
    EXPECT_FALSE(selected());
    button.setSelected(true);
    EXPECT_TRUE(selected());
    // Clicking does not select: the owner decides.
    button.setSelected(false);
    // The button starts this press unselected, so one that selected itself would be caught on the
    // next line.
    EXPECT_TRUE(press(button));
    EXPECT_FALSE(selected());
}

TEST_F(InspectorControlsTest, MenuShowsTheMatchingTitleOrTheCapitalisedValue) {
    struct Case {
        std::string value;
        std::vector<InspectorOption> options;
        std::string closedTitle;
        std::vector<std::string> checked;
    };
    const std::vector<InspectorOption> sizes = {{"fill", "Fill container"}, {"hug", "Hug contents"}};
    // A value is matched to an option by its exact id. Without a match nothing is checked and the
    // title is made from the value, each word capitalised and the rest in lower case: "fixed
    // width" gives "Fixed Width", and "FILL" gives "Fill" and not "Fill container".
    const Case cases[] = {
        {"hug", sizes, "Hug contents", {"hug"}},
        {"auto", sizes, "Auto", {}},
        {"fixed width", sizes, "Fixed Width", {}},
        {"FILL", sizes, "Fill", {}},
        {"auto", {}, "Auto", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        InspectorMenu menu("Width", c.value, c.options, std::nullopt, [](const std::string&) {});
        EXPECT_EQ(menu.currentTitle(), c.closedTitle);
        EXPECT_EQ(menu.checkedIds(), c.checked);
        EXPECT_EQ(menu.button().get_tooltip_text(), "Width");
    }
}

TEST_F(InspectorControlsTest, ATooltipIsSetAgainOnlyWhenItsTextChanges) {
    Gtk::Button button("Go");
    show(button);
    int settings = 0;
    auto watch = button.property_tooltip_text().signal_changed().connect([&] { ++settings; });
    for (const char* text : {"Open", "Open", "Open again", "", ""})
        setTooltipWhenChanged(button, text);
    // The counter is destroyed before the button, as locals go in reverse order, so the handler
    // that refers to it is taken off first.
    watch.disconnect();
    EXPECT_EQ(button.get_tooltip_text(), "");
    // "Open", "Open again" and the first empty text make three changes; the second "Open" and the
    // second empty text are skipped.
    EXPECT_EQ(settings, 3) << "the same text again sets nothing";
}

TEST_F(InspectorControlsTest, ChoosingAnItemAppliesItsIdAndLeavesTheValueToTheOwner) {
    std::vector<std::string> applied;
    InspectorMenu menu("Align", "start", {{"start", "Start"}, {"center", "Center"}},
                       std::string("chevron.down"), [&](const std::string& id) { applied.push_back(id); });
    show(menu);
    menu.choose("center");
    // The choice has only been reported. The title stays at Start until setValue is called below,
    // so an owner that turns a choice down has nothing to undo in the menu.
    EXPECT_EQ(menu.currentTitle(), "Start");
    // The current option again still applies.
    menu.choose("start");
    EXPECT_EQ(applied, (std::vector<std::string>{"center", "start"}));

    menu.setValue("center");
    EXPECT_EQ(menu.currentTitle(), "Center");
    EXPECT_EQ(menu.checkedIds(), std::vector<std::string>{"center"});
}

TEST_F(InspectorControlsTest, TheSameOptionsAgainKeepTheMenusItemsAndOthersReplaceThem) {
    std::vector<InspectorOption> options{{"start", "Start"}, {"center", "Center"}};
    InspectorMenu menu("Align", "center", options, std::nullopt, [](const std::string&) {});
    auto* items = menu.button().get_popover()->get_child();
    ASSERT_NE(items, nullptr);
    // The address of the first item serves as its identity: if it is still the first child after
    // setOptions, the items were not rebuilt.
    auto* first = items->get_first_child();
    menu.setOptions(options);
    EXPECT_EQ(items->get_first_child(), first);
    EXPECT_EQ(menu.checkedIds(), std::vector<std::string>{"center"});

    menu.setOptions({{"center", "Middle"}});
    EXPECT_NE(items->get_first_child(), first);
    // Having no sibling shows that the two old items were removed and the new one was not just
    // added to them.
    EXPECT_EQ(items->get_first_child()->get_next_sibling(), nullptr);
    // The value is still "center"; only the label now comes from the new options.
    EXPECT_EQ(menu.currentTitle(), "Middle");
}

TEST_F(InspectorControlsTest, MenuItemsApplyWhenClickedInThePopover) {
    std::vector<std::string> applied;
    InspectorMenu menu("Align", "start", {{"start", "Start"}, {"center", "Center"}}, std::nullopt,
                       [&](const std::string& id) { applied.push_back(id); });
    show(menu);
    // Other tests' windows share the display: one taking the focus would close an autohiding popover.
    menu.button().get_popover()->set_autohide(false);
    menu.button().popup();
    settle();
    auto* items = menu.button().get_popover()->get_child();
    ASSERT_NE(items, nullptr);
    // Items follow the order of the options, so the second child is Center. The cast also makes
    // sure that it is a button before it is pressed.
    auto* second = dynamic_cast<Gtk::Button*>(items->get_first_child()->get_next_sibling());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(press(*second));
    EXPECT_EQ(applied, std::vector<std::string>{"center"});
}

TEST_F(InspectorControlsTest, TabsReportEveryPressAndShowTheOwnersSelection) {
    SidebarTabs tabs({"Agent", "Layers", "Components"});
    std::vector<std::size_t> pressed;
    // Plays the owner: the strip passes on the index, and the selection moves because this
    // callback calls setSelected.
    tabs.onSelect = [&](std::size_t index) {
        pressed.push_back(index);
        tabs.setSelected(index);
    };
    // Alone in a window the strip would be stretched to the window's height.
    tabs.set_valign(Gtk::Align::START);
    show(tabs, 360);
    auto isSelected = [&](std::size_t index) {
        return (tabs.tab(index).get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED;
    };
    EXPECT_TRUE(press(tabs.tab(1)));
    EXPECT_TRUE(press(tabs.tab(1)));
    // A press on the tab that is already selected is reported too, so a callback must cope with an
    // unchanged index.
    EXPECT_EQ(pressed, (std::vector<std::size_t>{1, 1}));
    EXPECT_TRUE(isSelected(1));
    EXPECT_FALSE(isSelected(0));

    tabs.setSelected(std::nullopt);
    // An empty selection has to clear the tab that was selected before, not just leave the others
    // alone.
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_FALSE(isSelected(index));
    // Equal widths, whatever the labels.
    EXPECT_NEAR(tabs.tab(0).get_width(), tabs.tab(2).get_width(), 1);
    EXPECT_EQ(outerHeight(tabs.tab(0)), 28);
    // The strip adds 6 to the height of its 28 high tabs.
    EXPECT_EQ(outerHeight(tabs), 34);
}

TEST_F(InspectorControlsTest, SearchFieldWritesEveryKeystrokeAndSetTextDoesNotEcho) {
    SidebarSearchField field("Filter stories…", false);
    std::vector<std::string> changes;
    field.onChanged = [&](const std::string& text) { changes.push_back(text); };
    show(field);
    EXPECT_EQ(outerHeight(field), 28);
    EXPECT_EQ(field.entry().get_placeholder_text(), "Filter stories…");

    for (const char* keystroke : {"b", "u"}) {
        // insert_text takes the position by reference and moves it on, so each round needs its own
        // variable, set to the current end of the text.
        int end = field.entry().get_text_length();
        field.entry().insert_text(keystroke, 1, end);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"b", "bu"}));
    field.setText("button");
    EXPECT_EQ(field.text(), "button");
    // Still the two typed changes. If setText called onChanged, an owner that sets the text from
    // its callback would be called again by its own write.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(InspectorControlsTest, AutofocusedSearchFieldTakesFocusWhenShown) {
    SidebarSearchField field("Search conversations", true);
    show(field);
    // Focus may arrive only after show() has returned, so the main loop runs until it is there.
    EXPECT_TRUE(runMainLoopUntil([&] {
        Gtk::Widget* focus = m_window->get_focus();
        // GTK gives the focus to the text widget inside an entry, so the test looks for a
        // descendant and not for the entry itself.
        return focus && focus->is_ancestor(field.entry());
    }));
}

TEST_F(InspectorControlsTest, ActionButtonRunsItsActionOnItsSurface) {
    int runs = 0;
    InspectorActionButton button("Reset properties", [&] { ++runs; });
    show(button);
    EXPECT_TRUE(press(button));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(outerHeight(button), 28);
    button.setTitle("Reset");
    EXPECT_EQ(button.get_label(), "Reset");
}

} // namespace
} // namespace morvex::test
