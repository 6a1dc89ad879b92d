/*
 * Exercises the inspector's sections and popovers in a real window with synthetic pointer and
 * keyboard input, then reads the outcome from the model. A fixture adds nodes straight to the
 * model, selects them on the canvas and wraps clicking and typing with the waits they need. Input
 * reaches a widget only after the main loop has run, so the helpers let it settle around each
 * step. The popover tests put a button of their own into the inspector and take it out again at
 * the end. Changes made through the store are also undone in several tests, to show how many steps
 * they were.
 */
#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/story/StoryDescriptionPopover.h"
#include "inspector/story/StoryOptionsPopover.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// The story inspector's sections in the running application, driven by real
// clicks and keys: every change lands in the tab's model through its store.
class StoryInspectorSectionsUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        EmptyCanvasWindowTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // test the lines below would use a window or tab that may not exist.
        if (HasFatalFailure()) return;
        m_running.delegate().documentWindow()->set_default_size(1400, 1000);
        ASSERT_TRUE(tab->shell().inspectorColumn().storyInspector())
            << "the real canvas reads story controls";
    }

    StoryInspectorView& inspector() { return *tab->shell().inspectorColumn().storyInspector(); }
    // Every story is 400 by 300 at y 0, the sizes the tests compare with. Callers place a second
    // one far enough along x to keep the two apart.
    Uuid addStory(const std::string& title, double x, std::optional<std::string> viewport = std::nullopt) {
        auto id = model().add(
            CanvasNode::make(title, x, 0, 400, 300,
                             StoryArtboardContent{
                                 "http://127.0.0.1:9", "forms-button--primary", {}, {}, std::move(viewport)}),
            false);
        EXPECT_TRUE(id);
        return *id;
    }
    // Only for items whose inspector shows the viewport section, as it waits for that to appear. A
    // failed wait returns from this helper, not from the test that called it.
    void select(const Uuid& id) {
        canvas().select(id, false);
        ASSERT_TRUE(runMainLoopUntil([&] { return inspector().viewport().get_mapped(); }));
        settle();
    }
    // Returns a pointer to a copy kept in the fixture, or null for an unknown id. The copy does
    // not follow later changes of the model, and the next successful call overwrites it, so call
    // it afresh for each check and do not hold two results.
    const CanvasNode* item(const Uuid& id) {
        for (const auto& node : model().items())
            if (node.id == id) {
                m_item = node;
                return &*m_item;
            }
        return nullptr;
    }
    // The condition is never true, so this always runs the main loop for the full 50 ms. It suits
    // moments with no state to wait for.
    void settle() {
        (void)runMainLoopUntil([] { return false; }, 50ms);
    }
    // Scrolls the inspector to the widget, moves there first and lets the
    // widget see the pointer arrive, as a hand would.
    bool clickCentre(Gtk::Widget& widget) {
        scrollIntoView(widget);
        // Where it was just put, as laid out for the next paint.
        if (!waitForPaint(widget.gobj())) return false;
        if (!m_pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0)) return false;
        settle();
        bool clicked = m_pointer.click();
        // Lets the release and its handlers run before the caller looks at the result.
        settle();
        return clicked;
    }
    // Clicks into the entry, selects what it holds and types `text` over it.
    void typeInto(Gtk::Entry& entry, const std::string& text) {
        ASSERT_TRUE(clickCentre(entry));
        // In GTK 4 the keyboard focus sits on the text widget inside an entry, so the entry itself
        // may not report focus. Either sign will do.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return gtk_widget_get_focus_child(GTK_WIDGET(entry.gobj())) != nullptr || entry.has_focus();
        }));
        ASSERT_TRUE(m_pointer.holdControl(true));
        ASSERT_TRUE(m_pointer.tapKey(XK_a));
        // Control must be up before the text is typed, or the letters would arrive as shortcuts.
        ASSERT_TRUE(m_pointer.holdControl(false));
        // For printable ASCII the key symbol equals the character code, so the cast is enough: '5'
        // is 0x35 in both. Text outside ASCII cannot be typed this way.
        for (char character : text)
            ASSERT_TRUE(
                m_pointer.tapKey(character == ' ' ? XK_space : static_cast<unsigned long>(character)));
        // The keys arrive one by one through the main loop, so the entry is complete only when it
        // equals the whole text. This also proves that the old content was replaced.
        ASSERT_TRUE(runMainLoopUntil([&] { return entry.get_text().raw() == text; }, 5s))
            << entry.get_text().raw();
    }

    std::optional<CanvasNode> m_item;
};

TEST_F(StoryInspectorSectionsUiTest, TypedSizesGoToTheItemBeingEditedAsOneStepEach) {
    auto first = addStory("First", 0);
    // At x 600 it is clear of the first story, which ends at 400.
    auto second = addStory("Second", 600);
    select(first);
    auto& viewport = inspector().viewport();
    EXPECT_EQ(viewport.widthField().entry().get_text(), "400");
    EXPECT_EQ(viewport.fitButton().get_label(), "Fit frame to story");

    // Below the floor: raised to 120, one undo step.
    typeInto(viewport.widthField().entry(), "50");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return item(first)->width == 120; }, 5s)) << item(first)->width;
    EXPECT_TRUE(store().canUndo());

    // Text that is no number changes nothing.
    typeInto(viewport.heightField().entry(), "tall");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    // No change is expected, so there is nothing to wait for. The pause gives a wrong change time
    // to show up.
    settle();
    EXPECT_EQ(item(first)->height, 300);

    // Typing began on the first item: the selection moving on does not take the value with it.
    typeInto(viewport.heightField().entry(), "640");
    // Return is pressed only after the selection has moved. The 640 must then reach the first
    // story, and the second keeps its 300.
    canvas().select(second, false);
    settle();
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return item(first)->height == 640; }, 5s)) << item(first)->height;
    EXPECT_EQ(item(second)->height, 300);

    // The first undo takes the height from 640 back to 300, the second the width from 120 back to
    // 400. Had the refused "tall" left a step of its own, the second undo would not reach the
    // width.
    store().undo();
    EXPECT_EQ(item(first)->height, 300);
    store().undo();
    EXPECT_EQ(item(first)->width, 400);
}

TEST_F(StoryInspectorSectionsUiTest, APresetIsChosenFromTheMenuAndTheFitButtonAsksForTheStorysSize) {
    auto id = addStory("Card", 0);
    select(id);
    auto& viewport = inspector().viewport();
    // Shows that the request below comes from the button and was not there from the start.
    EXPECT_FALSE(model().pendingStorySizes().contains(id));
    ASSERT_TRUE(clickCentre(viewport.fitButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return model().pendingStorySizes().contains(id); }, 5s));

    EXPECT_EQ(viewport.preset().currentTitle(), "Custom size");
    // The popover belongs to the button and can be fetched before it opens, but its contents can
    // be clicked only once it is mapped.
    auto& presets = *viewport.preset().button().get_popover();
    ASSERT_TRUE(clickCentre(viewport.preset().button()));
    ASSERT_TRUE(runMainLoopUntil([&] { return presets.get_mapped(); }, 5s));
    settle();
    Gtk::Button* tablet = findButton(presets, "Tablet");
    ASSERT_TRUE(tablet);
    ASSERT_TRUE(clickCentre(*tablet));
    // The node keeps the preset's lower-case id, while the menu shows its title.
    ASSERT_TRUE(runMainLoopUntil([&] { return storyContent(*item(id))->viewport == "tablet"; }, 5s));
    EXPECT_EQ(item(id)->width, 768);
    EXPECT_EQ(item(id)->height, 1024);
    EXPECT_FALSE(model().pendingStorySizes().contains(id)) << "a preset's size replaces the request";
    // The menu catches up with the model on its own, so its title is awaited. The width entry is
    // read after it.
    ASSERT_TRUE(runMainLoopUntil([&] { return viewport.preset().currentTitle() == "Tablet"; }));
    EXPECT_EQ(viewport.widthField().entry().get_text(), "768");
    saveScreenshot(*m_running.delegate().documentWindow(), "story-inspector-sections-viewport.png");

    // One undo brings back both the missing viewport and the width of 400, so choosing a preset is
    // a single step.
    store().undo();
    EXPECT_EQ(storyContent(*item(id))->viewport, std::nullopt);
    EXPECT_EQ(item(id)->width, 400);
}

TEST_F(StoryInspectorSectionsUiTest, SectionsFollowWhatIsSelected) {
    auto story = addStory("Primary button", 0);
    // A local component with one file, an arg and a global of its own. The arg and the global are
    // there to be cleared by the two reset buttons further down.
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::localComponent;
    page.slug = "button-copy";
    page.storyID = "morvex-design--button-copy";
    page.baseURL = "http://127.0.0.1:9";
    page.files = BytesMap{{"Button.tsx", "export const Button = () => null;"}};
    page.args = StringMap{{"label", "Copy"}};
    page.globals = StringMap{{"theme", "dark"}};
    auto local = *model().add(CanvasNode::make("Button copy", 600, 0, 300, 200, page), false);
    auto web = *model().add(CanvasNode::make("Docs", 0, 600, 300, 200, WebPageContent{"https://example.com"}),
                            false);

    select(story);
    auto& shown = inspector();
    EXPECT_TRUE(shown.identity().get_visible());
    EXPECT_EQ(shown.identity().title().get_text(), "Primary button");
    EXPECT_EQ(shown.identity().storyID().get_text(), "forms-button--primary");
    EXPECT_TRUE(shown.source().get_visible());
    // This story was put into the model by hand, so only the button that needs no file is usable.
    EXPECT_FALSE(shown.source().storyFileButton().get_sensitive()) << "the catalog does not know the story";
    EXPECT_TRUE(shown.source().storybookButton().get_sensitive());
    EXPECT_FALSE(shown.localComponent().get_visible());
    EXPECT_FALSE(shown.recovery().dependenciesSection().get_visible());
    EXPECT_EQ(tab->shell().inspectorColumn().header().title(), item(story)->typeName());

    // The same inspector object is kept and its sections switch, which is why `shown` stays usable
    // after each selection.
    select(local);
    EXPECT_FALSE(shown.identity().get_visible());
    EXPECT_FALSE(shown.source().get_visible());
    EXPECT_TRUE(shown.localComponent().get_visible());
    EXPECT_EQ(shown.localComponent().originStoryID().get_text(), "morvex-design--button-copy");
    EXPECT_FALSE(shown.localComponent().viewOriginButton().get_sensitive()) << "copied from no known story";
    EXPECT_EQ(shown.viewport().fitButton().get_label(), "Fit frame to content");
    saveScreenshot(*m_running.delegate().documentWindow(), "story-inspector-sections-local-component.png");

    // Its imports still reach into the checkout: an agent is asked to copy them in.
    auto& dependencies = shown.recovery().dependenciesSection();
    ASSERT_TRUE(dependencies.get_mapped());
    ASSERT_TRUE(clickCentre(shown.recovery().copyIsolationButton()));
    // The expected text is built from the store for the same item, so the check follows the
    // prompt's wording and covers only how the two parts are joined.
    auto request =
        store().previewHelpPrompt(local) + "\n" + std::string(AppStore::kLocalComponentIsolationRequest);
    ASSERT_TRUE(runMainLoopUntil([&] { return readClipboardText() == request; }, 5s))
        << readClipboardText().value_or("");

    ASSERT_TRUE(clickCentre(shown.localControls().resetPropsButton()));
    // Reads the node anew on each call. The value_or below treats missing args and an empty map
    // alike, as both mean that nothing is set.
    auto pageOf = [&] { return *designPageContent(*item(local)); };
    ASSERT_TRUE(runMainLoopUntil([&] { return pageOf().args.value_or(StringMap{}).empty(); }, 5s));
    ASSERT_TRUE(clickCentre(shown.localControls().useCanvasGlobalsButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return pageOf().globals.value_or(StringMap{}).empty(); }, 5s));
    // Clearing the globals was the last step, so a single undo restores them.
    store().undo();
    EXPECT_EQ(pageOf().globals, (StringMap{{"theme", "dark"}}));

    // Selected directly and not through select(), which would wait for a viewport section that a
    // web page does not show.
    canvas().select(web, false);
    settle();
    EXPECT_TRUE(shown.selectFrameHint().get_visible());
    EXPECT_FALSE(shown.viewport().get_visible());
    auto& column = tab->shell().inspectorColumn();
    EXPECT_EQ(column.header().title(), item(web)->typeName());
    EXPECT_TRUE(column.header().symbol().get_visible()) << "a web page is named with its symbol";
    EXPECT_TRUE(column.collapseButton().get_visible());
}

// The options picker over a real story: a click on the control's value opens
// it, the search narrows it and a click applies the choice through the store.
TEST_F(StoryInspectorSectionsUiTest, TheOptionsPopoverSearchesAndAppliesThroughTheStore) {
    auto id = addStory("Sizes", 0);
    select(id);
    // The options carry two texts: the JSON that is saved, such as "\"Small\"" with its quotes,
    // and the bare label that is shown and searched.
    StoryControl size{"size", "Size", "How big", "select", {}, std::nullopt, false, std::nullopt};
    for (const auto* label : {"Small", "Medium", "Large", "Extra large"})
        size.options.push_back({"\"" + std::string(label) + "\"", label});
    // A local widget placed in the inspector's tree, so it has to be removed before it goes out of
    // scope. The managed popover belongs to it once it is set.
    Gtk::MenuButton opener;
    opener.set_label("Choose Size");
    inspector().prepend(opener);
    // The popover hands over only the JSON of the choice. Adding the prefix, saving and closing
    // are left to this callback.
    auto* popover = Gtk::make_managed<StoryOptionsPopover>(size, "\"Medium\"", [&](const std::string& json) {
        (void)store().setArgs({{"size", "@morvex-json:" + json}});
        opener.popdown();
    });
    opener.set_popover(*popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return opener.get_mapped(); }));
    settle();

    ASSERT_TRUE(clickCentre(opener));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    EXPECT_EQ(popover->searchField().get_placeholder_text(), "Search 4 options");
    ASSERT_EQ(popover->rows().size(), 4u);
    // The current value was given as JSON, and "\"Medium\"" matches the second option.
    EXPECT_TRUE(popover->isChosen(popover->rows()[1]));
    typeInto(popover->searchField(), "large");
    // The search ignores case and matches inside a label, so "large" leaves Large and Extra large,
    // still in the order of the options.
    ASSERT_EQ(popover->rows().size(), 2u);
    EXPECT_EQ(popover->rows()[0].option.label, "Large");
    typeInto(popover->searchField(), "tiny");
    EXPECT_TRUE(popover->rows().empty());
    EXPECT_TRUE(popover->emptyState().get_visible());
    // Each search replaces the text of the last, so rows come back after an empty result. "extra"
    // leaves one row, which is the one clicked below.
    typeInto(popover->searchField(), "extra");
    ASSERT_EQ(popover->rows().size(), 1u);
    settle();
    saveScreenshot(*m_running.delegate().documentWindow(), "story-options-popover.png");
    ASSERT_TRUE(clickCentre(*popover->rows()[0].widget));
    // The key has to be there before the next line reads it, as at() throws on a missing key.
    ASSERT_TRUE(runMainLoopUntil([&] { return storyContent(*item(id))->args.contains("size"); }, 5s));
    EXPECT_EQ(storyContent(*item(id))->args.at("size"), "@morvex-json:\"Extra large\"");
    EXPECT_TRUE(runMainLoopUntil([&] { return !popover->get_mapped(); }));
    EXPECT_TRUE(store().canUndo());
    // Takes the local button out of the inspector before it is destroyed.
    inspector().remove(opener);
}

TEST_F(StoryInspectorSectionsUiTest, SeveralOptionsAreTickedAndAppliedInOptionOrderWithReturn) {
    auto id = addStory("Tags", 0);
    select(id);
    // The "check" kind allows several choices, so its value is a JSON list and clicks only tick
    // until the list is applied.
    StoryControl tags{"tags", "Tags", "", "check", {}, std::nullopt, false, std::nullopt};
    for (const auto* label : {"alpha", "beta", "gamma"})
        tags.options.push_back({"\"" + std::string(label) + "\"", label});
    Gtk::MenuButton opener;
    opener.set_label("Choose Tags");
    inspector().prepend(opener);
    // "omega" is offered by no option: it stays counted and goes last.
    auto* popover =
        Gtk::make_managed<StoryOptionsPopover>(tags, R"(["omega","beta"])", [&](const std::string& json) {
            (void)store().setArgs({{"tags", "@morvex-json:" + json}});
            opener.popdown();
        });
    opener.set_popover(*popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return opener.get_mapped(); }));
    settle();
    ASSERT_TRUE(clickCentre(opener));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    settle();
    // Both "omega" and "beta" count, although just one of them has a row.
    EXPECT_EQ(popover->selectionCount().get_text(), "2 selected");
    // Ticked out of order on purpose, gamma before alpha: the saved list must follow the options
    // and not the clicks.
    ASSERT_TRUE(clickCentre(*popover->rows()[2].widget));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->selectionCount().get_text() == "3 selected"; }));
    ASSERT_TRUE(clickCentre(*popover->rows()[0].widget));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->selectionCount().get_text() == "4 selected"; }));
    EXPECT_TRUE(storyContent(*item(id))->args.empty()) << "nothing applies before Apply";
    // Puts the keyboard in the search field, where Return applies. All three labels contain an
    // "a".
    typeInto(popover->searchField(), "a");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return storyContent(*item(id))->args.contains("tags"); }, 5s));
    // With omega, beta, gamma and alpha chosen in that sequence, the three known options come out
    // in their own order and the unknown one follows.
    EXPECT_EQ(storyContent(*item(id))->args.at("tags"), R"(@morvex-json:["alpha","beta","gamma","omega"])");

    // Clear, then Apply: an empty list.
    ASSERT_TRUE(runMainLoopUntil([&] { return !popover->get_mapped(); }));
    ASSERT_TRUE(clickCentre(opener));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    settle();
    ASSERT_TRUE(clickCentre(popover->clearButton()));
    // Reaching 0 means that Clear drops the unknown "omega" as well as the ticked rows.
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->selectionCount().get_text() == "0 selected"; }, 5s))
        << popover->selectionCount().get_text();
    ASSERT_TRUE(clickCentre(popover->applyButton()));
    // The key is still saved from the first round, so at() finds it. Applying nothing saves an
    // empty list and does not remove the arg.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return storyContent(*item(id))->args.at("tags") == "@morvex-json:[]"; }, 5s));
    inspector().remove(opener);
}

TEST_F(StoryInspectorSectionsUiTest, TheDescriptionPopoverShowsTheNameOverTheDescription) {
    auto id = addStory("Described", 0);
    select(id);
    Gtk::MenuButton opener;
    opener.set_label("About Count");
    inspector().prepend(opener);
    auto* popover =
        Gtk::make_managed<StoryDescriptionPopover>("Count", "How many items the list shows at once.");
    opener.set_popover(*popover);
    ASSERT_TRUE(runMainLoopUntil([&] { return opener.get_mapped(); }));
    settle();
    ASSERT_TRUE(clickCentre(opener));
    ASSERT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    EXPECT_EQ(popover->nameLabel().get_text(), "Count");
    // Selectable text can be marked and copied by the reader.
    EXPECT_TRUE(popover->descriptionLabel().get_selectable());
    // The popover may be somewhat wider than its nominal width, but a long description must wrap
    // and not stretch it.
    EXPECT_LE(popover->get_width(), StoryDescriptionPopover::kWidth + 40);
    // No button closes this popover in the test, so Escape has to do it.
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    EXPECT_TRUE(runMainLoopUntil([&] { return !popover->get_mapped(); }));
    inspector().remove(opener);
}

} // namespace
} // namespace morvex::test
