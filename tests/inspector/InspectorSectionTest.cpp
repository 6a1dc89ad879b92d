/*
 * Drives collapsible sections and rows through clicks, reveal() and setActive(), and checks
 * whether the body is open and on screen. Three sources can change the open state: the user's
 * press, a newly revealed value and a change of the active flag. The tests mix them in sequence,
 * because the result depends on the last value the section was given and not only on the current
 * call. Layout results are read after settle(), whereas isExpanded() is also read straight after a
 * press.
 */
#include "inspector/InspectorSection.h"

#include "inspector/InspectorDetailRow.h"
#include "inspector/InspectorDisclosureRow.h"
#include "inspector/SidebarSection.h"
#include "tests/inspector/KitWindow.h"

#include <gtkmm/label.h>

namespace morvex::test {
namespace {

using InspectorSectionTest = KitWindowTest;

// The visible flag alone says nothing about the parents, and mapped requires that they are shown
// too, so both must hold.
bool bodyShown(InspectorSection& section) {
    return section.content().get_visible() && section.content().get_mapped();
}

TEST_F(InspectorSectionTest, HeaderClicksOpenAndShutTheBody) {
    InspectorSection section("Layout", false, std::nullopt, 3, "Frame and spacing");
    section.content().append(*Gtk::make_managed<Gtk::Label>("body"));
    show(section);
    // headerButton() is a pointer that is null while a section is inactive, so it is checked
    // before it is dereferenced.
    ASSERT_NE(section.headerButton(), nullptr);
    EXPECT_EQ(section.headerButton()->get_tooltip_text(), "Frame and spacing");
    EXPECT_FALSE(bodyShown(section));

    ASSERT_TRUE(press(*section.headerButton()));
    settle();
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(bodyShown(section));
    ASSERT_TRUE(press(*section.headerButton()));
    EXPECT_FALSE(section.isExpanded());
}

TEST_F(InspectorSectionTest, RevealOpensOnlyForANewPresentValue) {
    InspectorSection section("Layers", false);
    show(section);
    // The value given first is what the section starts with.
    section.reveal(std::string("node-1"));
    EXPECT_FALSE(section.isExpanded());

    struct Step {
        std::optional<std::string> id;
        bool userShutsBefore;
        bool expanded;
    };
    const Step steps[] = {
        {"node-2", false, true},      // a new value opens
        {"node-2", true, false},      // the same value again leaves the user's choice
        {std::nullopt, false, false}, // none does nothing
        {"node-2", false, true},      // back from none is a change
        {"node-3", true, true},       // another value opens what the user shut
    };
    // The steps share one section and build on each other, so their order matters. The run is:
    // node-2 opens it, the user shuts it, node-2 again leaves it shut, none leaves it shut, node-2
    // opens it, the user shuts it, node-3 opens it.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id.value_or("none"));
        // A press toggles, so it may only be sent while the section is open; on a shut one it
        // would open it and spoil the step.
        if (step.userShutsBefore && section.isExpanded()) {
            ASSERT_TRUE(press(*section.headerButton()));
        }
        section.reveal(step.id);
        EXPECT_EQ(section.isExpanded(), step.expanded);
    }
}

TEST_F(InspectorSectionTest, ActiveForcesTheBlockOpenOrShut) {
    // Expanded is true but active is false, and active wins: the section starts shut and without a
    // header button.
    InspectorSection section("Shadow", true, false);
    show(section);
    // Off: no button, no body, whatever the flag says.
    EXPECT_EQ(section.headerButton(), nullptr);
    EXPECT_FALSE(bodyShown(section));

    section.setActive(true);
    settle();
    EXPECT_TRUE(section.isExpanded());
    EXPECT_TRUE(bodyShown(section));

    ASSERT_TRUE(press(*section.headerButton()));
    EXPECT_FALSE(section.isExpanded());
    // The same value is no change.
    section.setActive(true);
    EXPECT_FALSE(section.isExpanded());
    // None keeps the state.
    ASSERT_TRUE(press(*section.headerButton()));
    // None is different from false: the section stays open and keeps its button, while false below
    // shuts it and takes the button away.
    section.setActive(std::nullopt);
    EXPECT_TRUE(section.isExpanded());
    EXPECT_NE(section.headerButton(), nullptr);

    section.setActive(false);
    EXPECT_FALSE(section.isExpanded());
    EXPECT_EQ(section.headerButton(), nullptr);
}

TEST_F(InspectorSectionTest, ActionsStayVisibleInEveryHeaderForm) {
    InspectorSection section("Fill", false, std::nullopt);
    auto* action = Gtk::make_managed<Gtk::Label>("+");
    section.actions().append(*action);
    show(section);
    for (std::optional<bool> active :
         {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
        // The section starts with no active value, so the first pass changes nothing and the next
        // two switch to the forms with and without a button. The same action widget has to survive
        // each switch.
        section.setActive(active);
        settle();
        EXPECT_TRUE(action->get_mapped());
        double atX = 0, atY = 0;
        ASSERT_TRUE(action->translate_coordinates(section, 0, 0, atX, atY));
        EXPECT_GT(atX, section.get_width() / 2) << "the action left the trailing edge";
    }
}

TEST_F(InspectorSectionTest, SidebarSectionStartsAsAskedAndOpensOnReveal) {
    SidebarSection section("Components", std::nullopt, "", false);
    show(section);
    // None counts as the first value given. The text that follows is therefore a change and opens
    // the section, unlike a section whose first value is already a text.
    section.reveal(std::nullopt);
    section.reveal(std::string("Button"));
    EXPECT_TRUE(section.isExpanded());
    // Going back to none does not shut what a reveal has opened.
    section.reveal(std::nullopt);
    EXPECT_TRUE(section.isExpanded());
    ASSERT_NE(section.headerButton(), nullptr);
    EXPECT_EQ(section.headerButton()->get_tooltip_text(), "Components");
}

TEST_F(InspectorSectionTest, DetailRowAddsSixteenPixelsAndDividerAddsNone) {
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    InspectorDetailRow plain(false), divided(true);
    for (InspectorDetailRow* row : {&plain, &divided}) {
        auto* filler = Gtk::make_managed<Gtk::Box>();
        // The filler is 20 pixels high, so a row of 36 has 16 of its own. The divided row must
        // also be 36, which means its divider takes no space in the layout.
        filler->set_size_request(10, 20);
        row->content().append(*filler);
        column.append(*row);
    }
    show(column);
    EXPECT_EQ(outerHeight(plain), 36);
    EXPECT_EQ(outerHeight(divided), 36);
}

TEST_F(InspectorSectionTest, DisclosureRowStartsShutAndFlipsOnItsButton) {
    InspectorDisclosureRow row("A very long property name that will not fit", std::string("2"), true);
    row.content().append(*Gtk::make_managed<Gtk::Label>("inline"));
    // At 160 pixels the title cannot fit in full, which is what gives the width check at the end
    // its meaning.
    show(row, 160);
    EXPECT_FALSE(row.isExpanded());
    EXPECT_FALSE(row.content().get_mapped());
    // The row's content is mapped only after layout has run, so settle() has to come between this
    // press and the check on it.
    ASSERT_TRUE(press(row.button()));
    settle();
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(row.content().get_mapped());
    EXPECT_LE(row.get_width(), 160) << "the long title must shorten, not widen the row";
}

} // namespace
} // namespace morvex::test
