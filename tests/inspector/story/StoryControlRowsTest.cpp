/*
 * Drives the story inspector and its sections of control rows through real X11 input and checks
 * both the widgets and the arguments stored on the canvas. A test fills the fake page with
 * controls, adds and selects a story, then pumps the manual queue so the page's answer arrives and
 * rows can be built. Two clocks are in play: the manual queue moves only when a test runs or
 * advances it, while layout, focus and input events need the GTK main loop, reached through
 * settle() and eventually(). Tests that need no store show a section directly with their own
 * change handler.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/story/StoryControlRowCache.h"
#include "inspector/story/StoryControlsSection.h"
#include "inspector/story/StoryInspectorView.h"
#include "platform/ManualMainQueue.h"
#include "storybook/WorkspaceService.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/inspector/KitWindow.h"
#include "tests/store/StoreTestDoubles.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// A story page as the inspector reads it: the canvas's cache holds its
// controls once read; until `answers`, every read fails as a still preview's does.
class StoryRowsPage final : public StoryControlsReader {
  public:
    explicit StoryRowsPage(ManualMainQueue& queue) : m_queue(queue) {}

    // Finds something only after a read of this id has succeeded; a failed read leaves no entry.
    std::optional<StoryControlMetadata> cachedStoryControls(const Uuid& id) const override {
        if (auto found = m_cached.find(id); found != m_cached.end()) return found->second;
        return std::nullopt;
    }
    StoryControlsRead readStoryControls(const Uuid& id, const std::string&,
                                        std::function<void(Result<StoryControlMetadata>)> done) override {
        // Counted when the read is requested, so failed and dropped reads count too. The retry
        // test relies on this.
        ++reads;
        // Shared by the posted task and the returned read. Once it is false, the task ends without
        // touching the cache or calling done.
        auto live = std::make_shared<bool>(true);
        // Even with no delay the answer is posted, so done never runs inside this call. Tests can
        // look at the loading state before they pump the queue.
        auto answer = m_queue.postAfter(0ms, [this, id, live, done = std::move(done)] {
            if (!*live) return;
            // Looked up when the answer is delivered, not when it is requested, so a test can flip
            // the flag while a read is waiting.
            if (!answers) return done(fail("The preview is not live yet.", kNotMountedCode));
            // Stored before done is called, so that whoever is notified already finds the controls
            // in the cache.
            m_cached[id] = metadata;
            done(metadata);
        });
        return StoryControlsRead(live, std::move(answer));
    }

    StoryControlMetadata metadata;
    bool answers = true;
    int reads = 0;

  private:
    ManualMainQueue& m_queue;
    std::map<Uuid, StoryControlMetadata> m_cached;
};

StoryControl storyRowControl(const std::string& id, const std::string& kind = "text",
                             const std::string& description = {}) {
    StoryControl control;
    control.id = id;
    control.name = id;
    control.kind = kind;
    control.description = description;
    return control;
}

std::vector<StoryControl> storyRowControls(int count) {
    std::vector<StoryControl> controls;
    // Numbering starts at 10, so index 4 is arg14 and a list of 300 ends with arg309.
    for (int index = 0; index < count; ++index)
        controls.push_back(storyRowControl("arg" + std::to_string(10 + index)));
    return controls;
}

// Rows under real keys and clicks, in a presented window, over a real store.
class StoryControlRowsTest : public KitWindowTest {
  protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        m_pointer.emplace();
        ASSERT_TRUE(m_pointer->available());
    }
    void TearDown() override {
        // The fixture owns the scroller, so the window lets go of it, and the scroller of the
        // tested widget, before the base class tears down.
        if (m_window) m_window->unset_child();
        if (m_scroller) m_scroller->unset_child();
        KitWindowTest::TearDown();
    }

    // The scroller lets content be taller than the window, as with 300 rows in a height of 700.
    // Focusing the window afterwards is what makes the simulated keys arrive there.
    void present(Gtk::Widget& widget, int width = 320, int height = 700) {
        // Made here: the display opens in SetUp.
        m_scroller = std::make_unique<Gtk::ScrolledWindow>();
        m_scroller->set_child(widget);
        show(*m_scroller, width, height);
        ASSERT_TRUE(m_pointer->focusWindow(*m_scroller));
    }
    void clickCentre(Gtk::Widget& widget) {
        // The centre comes from the allocated size, so the widget must have been laid out first;
        // tests call settle() before clicking something that has just appeared.
        ASSERT_TRUE(m_pointer->moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0));
        ASSERT_TRUE(m_pointer->click());
        settle();
    }
    void clickInto(Gtk::Entry& entry) {
        clickCentre(entry);
        // GTK gives the focus to the text widget inside an entry, not to the entry itself, so a
        // focused descendant counts as well.
        ASSERT_TRUE(eventually([&] {
            auto* focus = m_window->get_focus();
            return focus && (focus == &entry || focus->is_ancestor(entry));
        }));
    }
    void type(Gtk::Entry& entry, const std::string& text) {
        for (char character : text) {
            // For printable ASCII the X keysym equals the character code, so the cast is enough.
            // Text outside that range would need its own mapping.
            unsigned long keysym = character == ' ' ? XK_space : static_cast<unsigned long>(character);
            ASSERT_TRUE(m_pointer->tapKey(keysym));
        }
        // Only the end is compared because typing adds to what is there: "x" typed after "abc"
        // leaves "abcx".
        EXPECT_TRUE(eventually([&] { return entry.get_text().raw().ends_with(text); })) << text;
        settle();
    }
    // Selects the text of the focused entry, so that the next type() replaces it instead of adding
    // to it. Control is released again before any other key is sent.
    void selectAll() {
        ASSERT_TRUE(m_pointer->holdControl(true));
        ASSERT_TRUE(m_pointer->tapKey(XK_a));
        ASSERT_TRUE(m_pointer->holdControl(false));
        settle();
    }
    static bool eventually(const std::function<bool()>& done) { return runMainLoopUntil(done, 5s); }

    Uuid addStory(const std::string& storyID, StringMap args) {
        auto id = model.add(
            CanvasNode::make("Story", 0, 0, 100, 100,
                             StoryArtboardContent{"http://127.0.0.1:6006", storyID, std::move(args), {}, {}}),
            false);
        return *id;
    }
    // Returns a copy of the current arguments, so call it again after each change. An unknown id
    // gives an empty map, just like a story without overrides.
    StringMap args(const Uuid& id) const {
        for (const auto& item : model.items())
            if (item.id == id) return storyContent(item)->args;
        return {};
    }

    // Declared first because the members below are built with it and the page keeps a reference to
    // it. Members are destroyed in reverse order, so the queue outlives them.
    ManualMainQueue queue;
    CanvasModel model{queue};
    RecordingCanvasView canvas;
    std::shared_ptr<AppStore> store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = canvas,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
    StoryRowsPage page{queue};
    std::unique_ptr<Gtk::ScrolledWindow> m_scroller;
    std::optional<XTestPointer> m_pointer;
};

TEST_F(StoryControlRowsTest, RowsAreKeptAcrossValueChangesAndStoriesAndUpdatedInPlace) {
    page.metadata.args = {storyRowControl("count", "number"), storyRowControl("label")};
    // An override is stored as the marker @morvex-json: followed by JSON text. The string Hi
    // therefore keeps its quotes here, while its entry shows it without them.
    auto first = addStory("button--primary", {{"label", "@morvex-json:\"Hi\""}});
    auto second = addStory("button--secondary", {{"label", "@morvex-json:\"Other\""}});
    canvas.select(first, false);
    StoryInspectorView view(*store, page);
    present(view);
    // Delivers the page's posted answer; the rows can only appear after that.
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("count") != nullptr; }));

    auto* count = view.properties().row("count");
    auto* label = view.properties().row("label");
    ASSERT_TRUE(count && label);
    // Remembered before the edit, to show later that committing count did not configure the label
    // row again.
    int labelConfigurations = label->configurations();
    ASSERT_TRUE(count->entry());
    clickInto(*count->entry());
    type(*count->entry(), "7");
    ASSERT_TRUE(m_pointer->tapKey(XK_Return));
    ASSERT_TRUE(eventually([&] { return args(first).contains("count"); }));
    EXPECT_EQ(args(first).at("count"), "@morvex-json:7");
    EXPECT_EQ(view.properties().row("count"), count) << "the same widget shows the committed value";
    EXPECT_EQ(count->entry()->get_text(), "7");
    EXPECT_TRUE(count->resetButton().get_visible());
    EXPECT_EQ(label->configurations(), labelConfigurations) << "an unchanged row is not touched";

    // Another story with controls of the same ids reuses the rows.
    canvas.select(second, false);
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("label") != nullptr; }));
    EXPECT_EQ(view.properties().row("label"), label);
    EXPECT_EQ(label->entry()->get_text(), "Other");
    EXPECT_EQ(view.properties().row("count"), count);
    // The second story has no override for count, so the reused row must drop the 7 and its reset
    // button along with it.
    EXPECT_EQ(count->entry()->get_text(), "");
    EXPECT_FALSE(count->resetButton().get_visible());
    EXPECT_EQ(view.properties().rowCache()->rowCount(), 2u);

    // The reset button removes the override, as one undo step.
    canvas.select(first, false);
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return count->resetButton().get_visible(); }));
    // The row has just changed for the first story; its layout must be finished before the
    // button's centre is computed.
    settle();
    clickCentre(count->resetButton());
    ASSERT_TRUE(eventually([&] { return !args(first).contains("count"); }));
    store->undo();
    EXPECT_EQ(args(first).at("count"), "@morvex-json:7");
}

TEST_F(StoryControlRowsTest, SearchRowFromNineControlsFindsByNameOrDescriptionAndFiltersOverrides) {
    auto controls = storyRowControls(9);
    // Index 4 is arg14. Its name does not contain "abc", so only the description can match, and
    // only if case is ignored.
    controls[4].description = "The ABC of it";
    StringMap values = {{"arg11", "@morvex-json:\"x\""}, {"arg17", "@morvex-json:\"y\""}};
    int changes = 0;
    // Declared before it is filled because the handler captures it by reference and calls show()
    // on the finished section.
    std::unique_ptr<StoryControlsSection> owned;
    // Like the inspector, a change redraws the section at once, from within the row's handler.
    owned = std::make_unique<StoryControlsSection>(
        "Properties", "", [&](const std::string& id, const std::optional<std::string>& value) {
            ++changes;
            if (value)
                values[id] = *value;
            else
                values.erase(id);
            owned->show(controls, values, {});
            return Result<void>{};
        });
    auto& section = *owned;
    present(section);

    // One control fewer than the nine at which the search row appears, which pins the threshold
    // from both sides.
    section.show(storyRowControls(8), {}, {});
    settle();
    EXPECT_FALSE(section.searchRow().get_visible()) << "eight controls need no search";

    section.show(controls, values, {});
    settle();
    ASSERT_TRUE(section.searchRow().get_visible());
    EXPECT_EQ(section.listedIDs().size(), 9u);

    clickInto(section.searchEntry());
    type(section.searchEntry(), "abc");
    EXPECT_EQ(section.listedIDs(), std::vector<std::string>{"arg14"}) << "found by its description";
    EXPECT_TRUE(section.row("arg14"));
    EXPECT_FALSE(section.row("arg10")) << "filtered out";

    // The entry now holds "abcx", which matches neither a name nor the description.
    type(section.searchEntry(), "x");
    EXPECT_TRUE(section.listedIDs().empty());
    EXPECT_TRUE(section.emptyState().get_visible());
    EXPECT_EQ(section.emptyState().get_text(), "No matching properties");

    ASSERT_TRUE(section.clearSearchButton().get_visible());
    clickCentre(section.clearSearchButton());
    EXPECT_EQ(section.searchEntry().get_text(), "");
    EXPECT_EQ(section.listedIDs().size(), 9u);
    EXPECT_FALSE(section.emptyState().get_visible());

    clickCentre(section.overridesFilter());
    EXPECT_TRUE(eventually([&] { return section.overridesFilter().get_active(); }));
    // Exactly the two ids that have an entry in values, in the order of the controls.
    EXPECT_EQ(section.listedIDs(), (std::vector<std::string>{"arg11", "arg17"}));
    EXPECT_EQ(changes, 0) << "searching edits nothing";

    // Resetting a listed override takes its row off the list while its button is being clicked.
    auto* reset = &section.row("arg11")->resetButton();
    settle();
    // The handler receives no value, erases arg11 and redraws at once. With the filter still on,
    // only arg17 has an override left to list.
    clickCentre(*reset);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(section.listedIDs(), std::vector<std::string>{"arg17"});
    settle();

    // Another story starts with an empty search and the filter off.
    section.show(storyRowControls(10), {}, {});
    EXPECT_FALSE(section.overridesFilter().get_active());
    EXPECT_EQ(section.listedIDs().size(), 10u);
    // The section is destroyed at the end of this body while the scroller lives on in the fixture,
    // so they are separated first.
    m_scroller->unset_child();
}

TEST_F(StoryControlRowsTest, TypedDraftSurvivesRedrawsAndIsDroppedWhenTheSelectionMoves) {
    page.metadata.args = {storyRowControl("count", "number"), storyRowControl("label")};
    auto first = addStory("button--primary", {{"label", "@morvex-json:\"Hi\""}});
    auto second = addStory("button--secondary", {});
    canvas.select(first, false);
    StoryInspectorView view(*store, page);
    present(view);
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("label") != nullptr; }));
    auto* label = view.properties().row("label");

    clickInto(*label->entry());
    // Without the selection the typed text would be added to the existing "Hi".
    selectAll();
    type(*label->entry(), "draft");
    EXPECT_EQ(label->displayedDraft(), "draft");
    EXPECT_TRUE(store->inspectorDraftSession().hasDrafts());

    // Another control's commit redraws the inspector: the typing stays.
    ASSERT_TRUE(store->setArgs({{"label", "@morvex-json:\"Hi\""}, {"count", "@morvex-json:3"}}));
    settle();
    EXPECT_EQ(label->entry()->get_text(), "draft");

    // To another item and back: the draft belonged to the first visit.
    canvas.select(second, false);
    queue.runPending();
    settle();
    // The second story has no label override; an empty entry shows that neither the draft nor the
    // first story's value was carried over.
    EXPECT_EQ(label->entry()->get_text(), "");
    canvas.select(first, false);
    queue.runPending();
    settle();
    EXPECT_EQ(label->entry()->get_text(), "Hi");
    EXPECT_FALSE(store->inspectorDraftSession().hasDrafts());

    // A value changed from outside replaces a draft shown over it, and an
    // undo never brings the old draft back.
    clickInto(*label->entry());
    selectAll();
    type(*label->entry(), "mine");
    // This time the label's own value changes beneath the draft, from "Hi" to "Theirs", so the
    // entry gives up "mine".
    ASSERT_TRUE(store->setArgs({{"label", "@morvex-json:\"Theirs\""}, {"count", "@morvex-json:3"}}));
    settle();
    EXPECT_EQ(label->entry()->get_text(), "Theirs");
    store->undo();
    settle();
    EXPECT_EQ(label->entry()->get_text(), "Hi");
}

TEST_F(StoryControlRowsTest, WithoutASessionAnotherItemDropsTheDraft) {
    StoryControlsSection section(
        "Canvas globals", "",
        [](const std::string&, const std::optional<std::string>&) { return Result<void>{}; });
    present(section);
    // The last argument of show() tells which item the values belong to. Controls and values are
    // the same in every call below, so this id alone decides whether the typing stays.
    auto first = Uuid::random(), second = Uuid::random();
    const StringMap values = {{"label", "@morvex-json:\"Hi\""}};
    section.show({storyRowControl("label")}, values, {}, first);
    auto* label = section.row("label");
    ASSERT_TRUE(label);
    // Set directly, without keys or a commit, which leaves uncommitted text in the row.
    label->entry()->set_text("typed");
    section.show({storyRowControl("label")}, values, {}, first);
    EXPECT_EQ(label->entry()->get_text(), "typed") << "a redraw keeps it";

    section.show({storyRowControl("label")}, values, {}, second);
    EXPECT_EQ(label->entry()->get_text(), "Hi");
    section.show({storyRowControl("label")}, values, {}, first);
    EXPECT_EQ(label->entry()->get_text(), "Hi") << "gone, not waiting for the first item";
}

TEST_F(StoryControlRowsTest, InfoButtonShowsTheDescriptionAndALockedControlOnlyItsLock) {
    std::vector<std::optional<std::string>> changes;
    StoryControlsSection section("Frame globals", "",
                                 [&](const std::string&, const std::optional<std::string>& value) {
                                     changes.push_back(value);
                                     return Result<void>{};
                                 });
    present(section);
    auto theme = storyRowControl("theme", "text", "The colours the story is drawn in");
    auto width = storyRowControl("width", "number");
    width.locked = true;
    width.lockedValue = "320";
    // The stored 400 and the locked 320 differ on purpose: the row has to show the lock's value
    // even though an override exists.
    section.show({theme, width}, {{"width", "@morvex-json:400"}}, {});
    settle();

    auto* described = section.row("theme");
    ASSERT_TRUE(described);
    ASSERT_TRUE(described->infoButton().get_visible());
    clickCentre(described->infoButton());
    ASSERT_TRUE(eventually(
        [&] { return described->descriptionPopover() && described->descriptionPopover()->get_visible(); }));
    EXPECT_EQ(described->descriptionPopover()->descriptionLabel().get_text(),
              "The colours the story is drawn in");

    auto* locked = section.row("width");
    ASSERT_TRUE(locked && locked->lock());
    EXPECT_TRUE(locked->lock()->get_visible());
    EXPECT_FALSE(locked->resetButton().get_visible()) << "a fixed value cannot be reset, override or not";
    EXPECT_FALSE(locked->entry()->is_sensitive());
    EXPECT_EQ(locked->entry()->get_text(), "320");
    // Called directly because the insensitive entry takes no typing. Even then the section must
    // report no change.
    locked->commitDraft();
    EXPECT_TRUE(changes.empty());

    // An object's text is read back as JSON, never stored as a string.
    auto shape = storyRowControl("shape", "object");
    section.show({theme, width, shape}, {{"shape", "@morvex-json:{\"a\":1}"}}, {});
    auto* object = section.row("shape");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->entry()->get_text(), "{\"a\":1}");
    object->entry()->set_text("{\"a\": [1, 2]}");
    ASSERT_TRUE(press(*object->applyButton()));
    ASSERT_EQ(changes.size(), 1u);
    // The typed text had a space after the colon and another after the comma. The reported value
    // has neither, so it was parsed and written out again.
    EXPECT_EQ(changes.back(), "@morvex-json:{\"a\":[1,2]}");
    // The unquoted key is not valid JSON. The count of changes stays at one and the row shows its
    // refusal instead.
    object->entry()->set_text("{a: 1}");
    ASSERT_TRUE(press(*object->applyButton()));
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(object->refusal().get_visible());
}

TEST_F(StoryControlRowsTest, OptionsAreChosenInTheirPopoverOneOrSeveralAtATime) {
    // The select kind takes one value and commits it on the click; the check kind collects ticks
    // until Apply is clicked. Both offer their options in a popover.
    auto size = storyRowControl("size", "select");
    size.options = {{"\"small\"", "Small"}, {"\"large\"", "Large"}};
    auto tags = storyRowControl("tags", "check");
    tags.options = {{"\"a\"", "Alpha"}, {"\"b\"", "Beta"}};
    page.metadata.args = {size, tags};
    auto id = addStory("button--primary", {});
    canvas.select(id, false);
    StoryInspectorView view(*store, page);
    present(view);
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("tags") != nullptr; }));

    auto* sizeButton = view.properties().row("size")->menu();
    ASSERT_TRUE(sizeButton);
    EXPECT_EQ(sizeButton->title(), "Choose…");
    clickCentre(*sizeButton);
    ASSERT_TRUE(eventually([&] { return sizeButton->popover() && sizeButton->popover()->get_visible(); }));
    settle();
    // Index 1 is the second option, Large, whose stored value is the quoted JSON string "large".
    auto& large = *sizeButton->popover()->rows().at(1).widget;
    clickCentre(large);
    ASSERT_TRUE(eventually([&] { return args(id).contains("size"); }));
    EXPECT_EQ(args(id).at("size"), "@morvex-json:\"large\"");
    EXPECT_TRUE(eventually([&] { return !sizeButton->popover()->get_visible(); })) << "a choice closes it";
    EXPECT_EQ(sizeButton->title(), "Large");

    auto* tagsButton = view.properties().row("tags")->menu();
    clickCentre(*tagsButton);
    ASSERT_TRUE(eventually([&] { return tagsButton->popover() && tagsButton->popover()->get_visible(); }));
    settle();
    // Ticks Alpha and Beta one after the other. The popover has to stay open between the clicks,
    // and the arguments must not change yet.
    for (const auto& row : tagsButton->popover()->rows())
        clickCentre(*row.widget);
    EXPECT_FALSE(args(id).contains("tags")) << "several values wait for Apply";
    clickCentre(tagsButton->popover()->applyButton());
    ASSERT_TRUE(eventually([&] { return args(id).contains("tags"); }));
    EXPECT_EQ(args(id).at("tags"), "@morvex-json:[\"a\",\"b\"]");
    // Apply wrote both ticks as one step, so one undo removes the whole array and leaves the
    // earlier choice of size alone.
    store->undo();
    EXPECT_FALSE(args(id).contains("tags"));
    EXPECT_EQ(args(id).at("size"), "@morvex-json:\"large\"");
}

TEST_F(StoryControlRowsTest, RetryControlsReadsThePageAgainAfterItGaveUp) {
    page.answers = false;
    page.metadata.args = {storyRowControl("label")};
    auto id = addStory("button--primary", {});
    canvas.select(id, false);
    StoryInspectorView view(*store, page);
    present(view);
    queue.runPending();
    // Each turn moves the queue on by one retry delay and the loop ends as soon as the loader
    // shows a message. The upper bound keeps a loader that never gives up from hanging the test.
    for (int wait = 0; wait < 3 * StoryControlsLoader::kMaxReads && view.loader().message().empty(); ++wait)
        queue.advance(StoryControlsLoader::kRetryDelay);
    settle();
    EXPECT_EQ(page.reads, StoryControlsLoader::kMaxReads);
    EXPECT_EQ(view.loader().message(), StoryControlsLoader::kUnavailableMessage);
    ASSERT_TRUE(view.retryButton().get_visible());
    EXPECT_FALSE(view.properties().get_visible());

    page.answers = true;
    clickCentre(view.retryButton());
    // The click starts a read at once, but its answer is still queued. That is why the loader is
    // loading here and the row appears only after the queue has run.
    EXPECT_EQ(page.reads, StoryControlsLoader::kMaxReads + 1) << "a fresh run of reads";
    EXPECT_TRUE(view.loader().loading());
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("label") != nullptr; }));
    EXPECT_TRUE(view.loader().message().empty());
    EXPECT_FALSE(view.retryButton().get_visible());
}

TEST_F(StoryControlRowsTest, TheFirstStorysRowsAreWarmedBeforeItIsSelected) {
    page.metadata.args = {storyRowControl("count", "number"), storyRowControl("label")};
    auto id = addStory("button--primary", {{"label", "@morvex-json:\"Hi\""}});
    // Nothing is selected, so any row built from here on comes from warming and not from showing
    // the story.
    StoryInspectorView view(*store, page);
    present(view);
    queue.runPending();
    auto& cache = *view.properties().rowCache();
    EXPECT_FALSE(view.properties().get_visible()) << "nothing selected";
    EXPECT_EQ(cache.rowCount(), 0u) << "built later, a row per step";
    // Each step builds one row, so the two controls need two steps.
    queue.advance(StoryRowWarmQueue::kStep);
    queue.advance(StoryRowWarmQueue::kStep);
    ASSERT_EQ(cache.rowCount(), 2u);
    // Kept to compare addresses later: the selected story has to use this very widget, not an
    // equal new one.
    auto* warmed = cache.find("label");

    canvas.select(id, false);
    queue.runPending();
    ASSERT_TRUE(eventually([&] { return view.properties().row("label") != nullptr; }));
    EXPECT_EQ(view.properties().row("label"), warmed) << "the warmed row, now showing the item's value";
    EXPECT_EQ(warmed->entry()->get_text(), "Hi");
    EXPECT_EQ(cache.warmedCount(), 2u);
}

TEST_F(StoryControlRowsTest, LongStoriesAreListedAtOnceAndBuiltOverTheNextFrames) {
    StoryControlsSection section("Properties", "", [](const std::string&, const std::optional<std::string>&) {
        return Result<void>{};
    });
    // Lets warming and trimming run on the manual queue; the tests that skip this call work with a
    // section alone.
    section.useRowCache(queue);
    present(section);
    auto controls = storyRowControls(300);
    section.show(controls, {}, {});
    // The ids are known as soon as show() returns, while the widgets follow over later frames
    // until filled() is true.
    EXPECT_EQ(section.listedIDs().size(), 300u);
    ASSERT_TRUE(eventually([&] { return section.filled(); }));
    settle();
    // Each row takes 34 with its gap and the last one has no gap after it: 300 * 34 - 4 = 10196.
    EXPECT_EQ(section.list().get_height(), 300 * 34 - 4) << "rows 30 high, 4 apart";
    EXPECT_TRUE(section.row("arg309"));
    EXPECT_EQ(section.rowCache()->rowCount(), 300u) << "rows on screen are never trimmed";

    // A shorter story: rows no longer listed are hidden and trimmed back to the limit.
    section.show(storyRowControls(3), {}, {});
    // Trimming stops at the cache's limit and not at the three rows listed, so the other kept rows
    // stay built but hidden.
    EXPECT_TRUE(eventually([&] { return section.rowCache()->rowCount() == StoryControlRowCache::kRowLimit; }))
        << section.rowCache()->rowCount();
    settle();
    // Hidden rows must take up no space: three rows give 3 * 34 - 4 = 98.
    EXPECT_EQ(section.list().get_height(), 3 * 34 - 4);
}

TEST_F(StoryControlRowsTest, WarmUpBuildsOneRowPerStepUpToTheLimitIntoTheAttachedList) {
    StoryControlsSection section("Properties", "", [](const std::string&, const std::optional<std::string>&) {
        return Result<void>{};
    });
    section.useRowCache(queue);
    auto& cache = *section.rowCache();
    present(section);

    cache.prepare({});
    EXPECT_FALSE(cache.warming()) << "nothing to warm";
    auto controls = storyRowControls(70);
    cache.prepare(controls);
    // Repeated on purpose: ids that are already waiting must not be queued again, so the count
    // stays at 70 and not 140.
    cache.prepare(controls);
    EXPECT_EQ(cache.pendingCount(), 70u) << "each id queued once";
    EXPECT_EQ(cache.rowCount(), 0u) << "nothing built in the caller's turn";
    queue.advance(StoryRowWarmQueue::kStep);
    EXPECT_EQ(cache.rowCount(), 1u);
    auto* warmed = cache.find("arg10");
    ASSERT_TRUE(warmed);
    EXPECT_EQ(warmed->get_parent(), &section.list()) << "warmed into the list, hidden";
    EXPECT_FALSE(warmed->get_visible());
    // One step was taken above, so these 80 are more than the remaining 69 controls need. Warming
    // therefore ends at the ceiling and not for want of steps.
    for (int step = 0; step < 80; ++step)
        queue.advance(StoryRowWarmQueue::kStep);
    EXPECT_EQ(cache.rowCount(), StoryRowWarmQueue::kMaxWarmRows);
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_FALSE(cache.warming());
    cache.prepare(controls);
    // The queue takes only controls without a row: 70 less the 64 already built leaves 6.
    EXPECT_EQ(cache.pendingCount(), 6u);
    // The cache is already full, so this step builds nothing and forgets the six waiting controls
    // instead of trying again.
    queue.advance(StoryRowWarmQueue::kStep);
    EXPECT_FALSE(cache.warming()) << "the ceiling is reached at the first step";
    EXPECT_EQ(cache.pendingCount(), 0u);
    EXPECT_EQ(cache.rowCount(), StoryRowWarmQueue::kMaxWarmRows);

    // Showing warmed rows builds nothing new; emptying keeps what is shown.
    section.show({controls[0], controls[1]}, {}, {});
    // The same widget as before, now made visible by show().
    EXPECT_EQ(section.row("arg10"), warmed);
    EXPECT_TRUE(warmed->get_visible());
    // With true the two shown rows stay and the hidden ones go. With false, below, the shown rows
    // go as well, and the section no longer finds arg10.
    cache.removeAll(true);
    EXPECT_EQ(cache.rowCount(), 2u);
    cache.removeAll(false);
    EXPECT_EQ(cache.rowCount(), 0u);
    EXPECT_FALSE(section.row("arg10"));
}

} // namespace
} // namespace morvex::test
