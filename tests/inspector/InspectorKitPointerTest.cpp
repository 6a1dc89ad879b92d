/*
 * Sends pointer and key input to the inspector's widgets and checks the values they hand to their
 * owners. The helpers move, act and then let the main loop settle, because input reaches the
 * widgets only through that loop; outcomes are awaited and not read at once. One fixture adds a
 * store over a canvas model, so a drag on a number field can be followed into the model and the
 * undo history. Where a callback only records, the widget keeps the value its owner last set.
 */
#include "document/CanvasModel.h"
#include "inspector/GradientStopStrip.h"
#include "inspector/InspectorColorPopover.h"
#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorField.h"
#include "inspector/InspectorFontPicker.h"
#include "inspector/InspectorSearchableMenu.h"
#include "inspector/values/InspectorValue.h"
#include "platform/ManualMainQueue.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <functional>
#include <gtkmm/root.h>
#include <optional>

namespace morvex::test {
namespace {

// Real pointer and key events, through the X server, on kit widgets in a
// presented window.
class InspectorKitPointerTest : public KitWindowTest {
  protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        m_pointer.emplace();
        // A fatal failure during set-up keeps the test body from running, so no test goes on
        // without a usable pointer.
        ASSERT_TRUE(pointer().available());
    }

    // Takes the widget off the window when it goes, before the widget itself.
    struct Shown {
        // Refers to the fixture's window without owning it, so the guard has to go before the
        // window does.
        Gtk::Window& window;
        ~Shown() { window.unset_child(); }
    };
    // Keep the result in a local declared after the widget: locals are destroyed in reverse order,
    // so the window lets go of the widget while it still exists. A result thrown away would take
    // the widget off the window at once, hence nodiscard.
    [[nodiscard]] std::unique_ptr<Shown> present(Gtk::Widget& widget, int width = 320, int height = 120) {
        show(widget, width, height);
        // Key events go to the window that has the X focus, so without this they would miss the
        // widget.
        EXPECT_TRUE(pointer().focusWindow(widget));
        return std::make_unique<Shown>(*m_window);
    }
    void clickAt(Gtk::Widget& widget, double x, double y) {
        // A failed ASSERT leaves only this helper. The test is marked as failed, but its body
        // carries on after the call, and the same holds for the other helpers here.
        ASSERT_TRUE(pointer().moveTo(widget, x, y));
        ASSERT_TRUE(pointer().click());
        settle();
    }
    // Opens the menu with a click on its face; its search field takes the keys.
    void openMenu(InspectorSearchableMenu& menu) {
        clickCentre(menu.face());
        // Being presented is not enough: keys sent before the search entry has the focus would go
        // elsewhere.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return menu.presented() &&
                   gtk_widget_get_focus_child(GTK_WIDGET(menu.searchField().entry().gobj())) != nullptr;
        }));
        settle();
    }
    // Clicks into `entry` and waits until it has the keyboard.
    void clickInto(Gtk::Entry& entry) {
        clickCentre(entry);
        ASSERT_TRUE(eventually([&] { return focusedWithin(entry); }));
    }
    void clickCentre(Gtk::Widget& widget) {
        clickAt(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
    }
    // Presses at (x, y) of `widget`, moves by `dx` in small steps as a hand
    // would, and releases.
    void dragBy(Gtk::Widget& widget, double x, double y, double dx) {
        ASSERT_TRUE(pointer().moveTo(widget, x, y));
        ASSERT_TRUE(pointer().press());
        settle();
        // Four equal moves, at 2, 4, 6 and 8 pixels for a dx of 8. Settling after each lets the
        // widget handle it as a motion of its own before the next one arrives.
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(pointer().moveTo(widget, x + dx * step / 4, y));
            settle();
        }
        ASSERT_TRUE(pointer().release());
        settle();
    }
    // Types `text` and waits until `entry` shows it: on a loaded machine the
    // display may deliver the keys after the next frame.
    void type(Gtk::Entry& entry, const std::string& text) {
        for (char character : text) {
            // The keysyms of printable ASCII characters equal their codes, so a cast is enough. It
            // would not do for text with multi-byte characters, which this loop would take apart.
            unsigned long keysym = character == ' ' ? XK_space : static_cast<unsigned long>(character);
            ASSERT_TRUE(pointer().tapKey(keysym));
        }
        // Only the end is compared, since the entry may hold older text in front of what was
        // typed.
        EXPECT_TRUE(eventually([&] { return entry.get_text().raw().ends_with(text); })) << text;
        settle();
    }
    // Runs the main loop until `done` holds; false after a few seconds.
    static bool eventually(const std::function<bool()>& done) {
        return runMainLoopUntil(done, std::chrono::seconds(5));
    }
    void key(unsigned long keysym) {
        ASSERT_TRUE(pointer().tapKey(keysym));
        settle();
    }
    bool focusedWithin(Gtk::Widget& widget) {
        auto* focus = m_window->get_focus();
        // Accepts a descendant as well, because an entry passes its focus on to the text widget
        // inside it.
        return focus && (focus == &widget || focus->is_ancestor(widget));
    }

    // Made once the display is open.
    XTestPointer& pointer() { return *m_pointer; }
    // Empty until SetUp fills it, so pointer() must not be used before that.
    std::optional<XTestPointer> m_pointer;
};

TEST_F(InspectorKitPointerTest, TypedValuesAreCommittedOnReturnAndDroppedOnEscape) {
    std::vector<std::string> applied;
    InspectorNumberField field("W", "10", "px", [&](const std::string& text) { applied.push_back(text); });
    auto shown = present(field);

    clickInto(field.entry());
    // Control+A selects the present text, so that the typing replaces it and is not added to it.
    ASSERT_TRUE(pointer().holdControl(true));
    key(XK_a);
    ASSERT_TRUE(pointer().holdControl(false));
    // The blanks on both sides must be trimmed off before the value is handed over as "42".
    type(field.entry(), " 42 ");
    key(XK_Return);
    EXPECT_TRUE(eventually([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, std::vector<std::string>{"42"});
    EXPECT_FALSE(focusedWithin(field.entry())) << "Return gives up focus";
    EXPECT_EQ(field.entry().get_text(), "10") << "the owner kept its value";

    // Up steps and commits at once; Shift steps by ten.
    clickInto(field.entry());
    key(XK_Up);
    ASSERT_TRUE(pointer().holdKey(XK_Shift_L, true));
    key(XK_Up);
    ASSERT_TRUE(pointer().holdKey(XK_Shift_L, false));
    EXPECT_TRUE(eventually([&] { return applied.size() >= 3; }));
    // Steps start from the text shown in the field, not from the owner's value, which is still 10:
    // 10 + 1 is 11, and with Shift 11 + 10 is 21.
    EXPECT_EQ(applied, (std::vector<std::string>{"42", "11", "21"}));

    // Escape drops what was typed and commits nothing.
    field.setValue("21");
    ASSERT_TRUE(pointer().holdControl(true));
    key(XK_a);
    ASSERT_TRUE(pointer().holdControl(false));
    type(field.entry(), "99");
    key(XK_Escape);
    // Escape returns to the value set last, 21, and not to the 10 the field was made with.
    EXPECT_TRUE(eventually([&] { return field.entry().get_text() == "21"; })) << field.entry().get_text();
    EXPECT_EQ(applied.size(), 3u);
}

// A tab's store over a real model, with one selected item whose width the
// field edits through the store's edit road.
class InspectorScrubTest : public InspectorKitPointerTest {
  protected:
    void SetUp() override {
        InspectorKitPointerTest::SetUp();
        // The store works on the fixture's own model, view and queue, so the tests can look at the
        // model and at the history side by side.
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = canvas,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = nullptr,
            .makeWorkspaceDocuments = {},
        });
        auto id = model.add(CanvasNode::make("Card", 0, 0, 100, 80,
                                             HTMLArtboardContent{"<main></main>", false, "src/styles.css"}),
                            false);
        // Checked before the id is dereferenced; without an item there would be no width to edit.
        ASSERT_TRUE(id);
        item = *id;
        canvas.select(item, false);
    }
    double width() { return model.items().at(0).width; }
    void applyWidth(const std::string& text) {
        // std::stod throws on text without a number, so this helper suits only fields that hand
        // over plain numbers.
        auto value = std::stod(text);
        // Goes through the store and not straight to the model, so that the change reaches the
        // undo history counted by the tests.
        store->editCanvas("Width", [&] { model.updateFrame(item, {.width = value}); });
    }

    // The order matters: the model and the workspace service take the queue, and the store takes
    // all of them, so the store's reference is released before the things it works on.
    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::shared_ptr<WorkspaceService> workspaceService = WorkspaceService::create({.queue = queue});
    std::shared_ptr<AppStore> store;
    Uuid item;
};

TEST_F(InspectorScrubTest, DraggingTheCaptionIsOneUndoStep) {
    std::vector<std::string> applied;
    InspectorNumberField field("W", "100", "", [&](const std::string& text) {
        applied.push_back(text);
        applyWidth(text);
    });
    // Has to be set before the drag, so that the many edits made during it are gathered into one
    // undo step.
    field.setScrubSession(store->inspectorScrubSession());
    auto shown = present(field);
    // Taken as the baseline, so that only steps added by the drag are counted.
    auto steps = store->history().undoCount();

    Gtk::Widget& caption = field.caption();
    dragBy(caption, caption.get_width() / 2.0, caption.get_height() / 2.0, 8);
    // One pixel of travel is one unit: 100 + 8.
    EXPECT_EQ(width(), 108);
    EXPECT_GE(applied.size(), 2u) << "each new value reaches the owner at once";
    EXPECT_FALSE(field.scrubbing());
    EXPECT_EQ(store->history().undoCount(), steps + 1);
    EXPECT_EQ(store->history().undoActionName(), "Adjust value");
    // This puts the model back, but nothing here passes the old width on to the field, which is
    // why it is given 100 again before the second drag.
    store->undo();
    EXPECT_EQ(width(), 100);

    // Shift scales the whole drag by ten.
    field.setValue("100");
    // Shift is held from before the press until after the release, so all of the travel is scaled:
    // -3 pixels count as -30 and take 100 to 70.
    ASSERT_TRUE(pointer().holdKey(XK_Shift_L, true));
    dragBy(caption, caption.get_width() / 2.0, caption.get_height() / 2.0, -3);
    ASSERT_TRUE(pointer().holdKey(XK_Shift_L, false));
    EXPECT_EQ(width(), 70);
    // The count is the same as after the first drag, since the undo took that step away and this
    // drag added one.
    EXPECT_EQ(store->history().undoCount(), steps + 1);
}

TEST_F(InspectorScrubTest, MixedFieldsDoNotScrubAndRemovedFieldsCloseTheirScrub) {
    int applied = 0;
    auto mixed =
        std::make_unique<InspectorNumberField>("W", "Mixed", "", [&](const std::string&) { ++applied; });
    mixed->setScrubSession(store->inspectorScrubSession());
    auto shown = present(*mixed);
    dragBy(mixed->caption(), 4, mixed->caption().get_height() / 2.0, 10);
    // "Mixed" gives no number to start from, so the drag reports nothing and leaves no empty undo
    // step behind.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(store->history().undoCount(), 0u);

    // A field taken off the screen while the button is still down.
    InspectorNumberField field("W", "100", "", [&](const std::string& text) { applyWidth(text); });
    field.setScrubSession(store->inspectorScrubSession());
    // The first guard is still alive, so the window is emptied by hand before the second field
    // goes in.
    m_window->unset_child();
    auto shownField = present(field);
    Gtk::Widget& caption = field.caption();
    ASSERT_TRUE(pointer().moveTo(caption, caption.get_width() / 2.0, caption.get_height() / 2.0));
    // Pressed and moved step by step instead of through dragBy, which would release the button
    // before the field can be removed.
    ASSERT_TRUE(pointer().press());
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(
            pointer().moveTo(caption, caption.get_width() / 2.0 + step * 2, caption.get_height() / 2.0));
        settle();
    }
    // Makes sure that a scrub is open; otherwise its being closed after the removal would prove
    // nothing.
    ASSERT_TRUE(field.scrubbing());
    // The field must end its scrub on being removed, because it is no longer in the window when
    // the button goes up.
    m_window->unset_child();
    ASSERT_TRUE(pointer().release());
    settle();
    EXPECT_FALSE(field.scrubbing());
    // The changes made before the removal stay in the history as one finished step.
    EXPECT_EQ(store->history().undoActionName(), "Adjust value");
}

TEST_F(InspectorKitPointerTest, ColourRowPicksInThePopoverAndTakesHexAndOpacity) {
    std::vector<std::string> applied;
    InspectorColorRow row("Fill", "rgba(255, 0, 0, 0.5)",
                          [&](const std::string& css) { applied.push_back(css); });
    auto shown = present(row);
    // The row splits its colour in two: six hex digits without the alpha, and the alpha as a
    // percentage, so 0.5 shows as 50.
    EXPECT_EQ(row.hexField().entry().get_text(), "FF0000");
    EXPECT_EQ(row.opacityField().entry().get_text(), "50");

    clickCentre(row.swatch());
    ASSERT_TRUE(eventually([&] { return row.picker() != nullptr; }));
    // Waits for a real width as well, because the click below is aimed at the centre of the square
    // and a width of zero would put it in the corner.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return row.picker()->get_mapped() && row.picker()->square().get_width() > 0; }));
    EXPECT_TRUE(applied.empty()) << "opening applies nothing";
    Gtk::DrawingArea& square = row.picker()->square();
    clickAt(square, square.get_width() / 2.0, square.get_height() / 2.0);
    ASSERT_TRUE(eventually([&] { return !applied.empty(); }));
    // The centre stands for half saturation and half brightness at the hue of red. Red is 0.5 *
    // 255 = 127.5, rounded to 128; green and blue are 0.5 * 0.5 * 255 = 63.75, rounded to 64. The
    // row's alpha is kept.
    EXPECT_EQ(applied.back(), "rgba(128, 64, 64, 0.5)");
    key(XK_Escape);
    ASSERT_TRUE(runMainLoopUntil([&] { return !row.picker()->get_visible(); }));

    // The picker may have reported more than once, so the hex check starts from an empty list.
    applied.clear();
    clickInto(row.hexField().entry());
    ASSERT_TRUE(pointer().holdControl(true));
    key(XK_a);
    ASSERT_TRUE(pointer().holdControl(false));
    type(row.hexField().entry(), "00ff00");
    key(XK_Return);
    EXPECT_TRUE(eventually([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, std::vector<std::string>{"rgba(0, 255, 0, 0.5)"}) << "six digits keep the row's alpha";

    clickInto(row.opacityField().entry());
    key(XK_Down);
    EXPECT_TRUE(eventually([&] { return applied.size() >= 2; }));
    // Down takes one percent off 50. The colour is red again and not the green just entered,
    // because the callback only recorded it and the row still holds its first CSS.
    EXPECT_EQ(applied.back(), "rgba(255, 0, 0, 0.49)");

    struct OpacityCase {
        const char* typed;
        std::optional<std::string> applied;
    };
    // The entry is a percentage with or without its sign, clamped to 0 to 100 and divided by 100:
    // 150 gives 1 and -3 gives 0. Text that is not a finite number gives nullopt, so there is
    // nothing to apply.
    for (const OpacityCase& test : std::initializer_list<OpacityCase>{{"150", "rgba(255, 0, 0, 1)"},
                                                                      {"-3", "rgba(255, 0, 0, 0)"},
                                                                      {"50%", "rgba(255, 0, 0, 0.5)"},
                                                                      {"abc", std::nullopt},
                                                                      {"inf", std::nullopt}}) {
        SCOPED_TRACE(test.typed);
        EXPECT_EQ(row.colorForOpacity(test.typed), test.applied);
    }

    // Mixed colours: both fields say so and opacity entries are ignored.
    row.setCSS("#fff #000");
    settle();
    EXPECT_EQ(row.hexField().entry().get_text(), "Mixed");
    EXPECT_EQ(row.colorForOpacity("50"), std::nullopt);
    // A hex entry needs no single colour to build on. Four digits bring their own alpha: the 8 is
    // doubled to 0x88, and 136 / 255 is written as 0.53.
    EXPECT_EQ(row.colorForHex("0f08"), "rgba(0, 255, 0, 0.53)");
    EXPECT_EQ(row.colorForHex("12345"), std::nullopt);
}

TEST_F(InspectorKitPointerTest, SearchableMenuFiltersAndIsDrivenByKeys) {
    std::vector<std::string> applied;
    InspectorSearchableMenu menu("Font", "georgia", "Georgia",
                                 {{"arial", "Arial"}, {"georgia", "Georgia"}, {"times", "Times"}},
                                 [&](const std::string& id) { applied.push_back(id); });
    auto shown = present(menu);

    openMenu(menu);
    EXPECT_EQ(menu.highlighted(), "georgia");
    type(menu.searchField().entry(), "tim");
    ASSERT_EQ(menu.filtered().size(), 1u);
    // The entry highlighted at opening has been filtered out, so the highlight moves to the one
    // that is left, and Return applies that.
    EXPECT_EQ(menu.highlighted(), "times");
    key(XK_Return);
    EXPECT_TRUE(eventually([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, std::vector<std::string>{"times"});
    EXPECT_FALSE(menu.presented());

    // Nothing matches: Down and Return do nothing and it stays open.
    openMenu(menu);
    EXPECT_TRUE(menu.filtered().size() == 3u) << "every opening starts with an empty query";
    type(menu.searchField().entry(), "zz");
    EXPECT_TRUE(menu.filtered().empty());
    // With an empty list there is no highlighted entry, so neither key may move to or apply one.
    key(XK_Down);
    key(XK_Return);
    EXPECT_TRUE(menu.presented());
    EXPECT_EQ(applied.size(), 1u);
    key(XK_Escape);
    EXPECT_FALSE(menu.presented());
    EXPECT_EQ(applied.size(), 1u);

    // Up from the top stays there; a click on a row applies it at once.
    openMenu(menu);
    key(XK_Up);
    key(XK_Up);
    // The owner never took over "times", so the menu opened on georgia again. The first Up reaches
    // arial, and the second does not wrap round to the last entry.
    EXPECT_EQ(menu.highlighted(), "arial");
    Gtk::Widget* firstRow = menu.list().get_first_child();
    ASSERT_TRUE(firstRow);
    clickCentre(*firstRow);
    EXPECT_TRUE(eventually([&] { return applied.size() >= 2; }));
    EXPECT_EQ(applied.back(), "arial");
    EXPECT_FALSE(menu.presented());
}

TEST_F(InspectorKitPointerTest, FontPickerAppliesAnInstalledFamily) {
    const auto& installed = InspectorFontPicker::installedFamilies();
    // The test relies on this family being installed and stops here, with a plain cause, where it
    // is not.
    ASSERT_NE(std::find(installed.begin(), installed.end(), "DejaVu Sans"), installed.end());
    std::vector<std::string> applied;
    InspectorFontPicker picker("'Helvetica Neue', Arial",
                               [&](const std::string& value) { applied.push_back(value); });
    auto shown = present(picker);

    openMenu(picker.menu());
    // Of a list of families the first one counts as the current entry, and its single quotes are
    // turned into double ones.
    EXPECT_EQ(picker.menu().highlighted(), "\"Helvetica Neue\"");
    type(picker.menu().searchField().entry(), "dejavu sans m");
    // Stops the test on an empty list, because front() must not be called on one.
    ASSERT_FALSE(picker.menu().filtered().empty());
    EXPECT_EQ(picker.menu().filtered().front().title, "DejaVu Sans Mono · Installed");
    key(XK_Return);
    EXPECT_TRUE(eventually([&] { return !applied.empty(); }));
    // Only the quoted family is applied; the word after the dot in the title is there for the
    // reader of the list.
    EXPECT_EQ(applied, std::vector<std::string>{"\"DejaVu Sans Mono\""});
}

TEST_F(InspectorKitPointerTest, GradientStripSelectsMovesAndAddsStops) {
    std::vector<std::string> calls;
    std::vector<InspectorGradientStop> stops{{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 50}, {{1, 0, 0, 1}, 100}};
    // All three callbacks write into one list, so the order between different kinds of call is
    // checked as well.
    GradientStopStrip strip(
        stops, 0, [&](int index) { calls.push_back("select " + std::to_string(index)); },
        [&](double position) { calls.push_back("add " + InspectorValue::number(position)); },
        [&](int index, double position) {
            calls.push_back("move " + std::to_string(index) + " " + InspectorValue::number(position));
        });
    Gtk::Box frame;
    // A fixed width of 200, kept from stretching to the window's 320, makes two pixels one percent
    // in the numbers below.
    strip.set_size_request(200, -1);
    strip.set_hexpand(false);
    strip.set_halign(Gtk::Align::START);
    frame.append(strip);
    auto shown = present(frame);
    ASSERT_EQ(strip.get_width(), 200);

    // Starts on the middle stop, whose handle is centred at 100. 40 pixels are 20 percent, so it
    // goes from 50 to 70.
    dragBy(strip, 100, 13, 40);
    EXPECT_TRUE(eventually([&] { return calls.size() >= 2; }));
    // Selecting comes first, at the press. Although the pointer moved in four steps, a single move
    // with the final position is reported.
    EXPECT_EQ(calls, (std::vector<std::string>{"select 1", "move 1 70"}));

    calls.clear();
    clickAt(strip, 100, 13); // a press without travel only selects
    EXPECT_TRUE(eventually([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"select 1"});

    calls.clear();
    // Takes the middle stop away, so that x = 100 is free. The strip changes its stops only here,
    // as the callbacks above pass nothing back to it.
    strip.setStops({stops[0], stops[2]}, -1);
    clickAt(strip, 100, 13);
    clickAt(strip, 20, 13); // 10 %, near no stop
    EXPECT_TRUE(eventually([&] { return calls.size() >= 2; }));
    // 100 of 200 pixels is 50 percent and 20 is 10. The second tap lies 13 pixels from the handle
    // at 7, far enough to add a stop instead of selecting one.
    EXPECT_EQ(calls, (std::vector<std::string>{"add 50", "add 10"}));
}

} // namespace
} // namespace morvex::test
