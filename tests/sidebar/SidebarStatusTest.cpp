/*
 * Covers the parts of the sidebar that report on the connection: the empty state, the footer with
 * its status line, and the header's badge and refresh button. Tests put the store into a state,
 * let the sidebar settle and compare the texts and buttons on screen. Work that the store hands to
 * its queue stays there until a test runs it, which lets one test count requests and makes another
 * pump the queue while it waits for a worker.
 */
#include "sidebar/AgentConnectFooter.h"
#include "sidebar/ConnectionRecoveryView.h"
#include "sidebar/ConnectionStatusRow.h"
#include "sidebar/LibraryEmptyState.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <gtkmm/spinner.h>

namespace morvex::test {
namespace {

const std::string kStatusIndex = indexJson({
    {"forms-button--primary", "Forms/Button", "Primary", {"primary"}},
});

class SidebarStatusTest : public SidebarTest {
  public:
    // Component sources are hashed on a worker, whose answer reaches the
    // store through its queue: runs the queue until `start`'s step is done.
    void settleAfter(const std::function<void(std::function<void()>)>& start) {
        // The step is given a callback that sets this flag, so the wait below ends on the step's
        // own report and not on the queue being empty for a moment, which it also is while the
        // worker is still hashing.
        bool done = false;
        start([&] { done = true; });
        // A post from the worker does not wake the loop by itself.
        guint tick = g_timeout_add(
            5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        // The condition does work as well as testing: each check first runs what the worker has
        // posted, and that is what can set the flag.
        bool reached = runMainLoopUntil([&] {
            queue.runPending();
            return done;
        });
        // Removed before the assertion, which returns from the function when it fails and would
        // leave the timer running into later tests.
        g_source_remove(tick);
        ASSERT_TRUE(reached);
    }
};

// One reason for an empty component list and what the sidebar should say about it. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct EmptyStateCase {
    std::string name;
    // Runs after SetUp() but before show(), so it may use the store and the model but not the
    // sidebar, which is still null.
    std::function<void(SidebarTest&)> arrange;
    // Empty: the store's own catalog message.
    std::string message;
    // Buttons are looked up by label or tooltip. The two lists need not cover every button: one in
    // neither list is not checked.
    std::vector<std::string> buttons;
    std::vector<std::string> absentButtons;
    std::string note = {};
};

class EmptyStateTest : public SidebarTest, public testing::WithParamInterface<EmptyStateCase> {};

// The state is arranged before the sidebar is built, so its first presentation must already be
// right, with no later change to prompt it.
TEST_P(EmptyStateTest, SaysWhyTheListIsEmptyAndOffersWhatFits) {
    const auto& testCase = GetParam();
    testCase.arrange(*this);
    store->setLibrarySidebarTab(LibrarySidebarTab::components);
    show();
    auto* empty = sidebar->emptyState();
    ASSERT_NE(empty, nullptr);
    // An empty expected message means the text is taken from the store at this point, after the
    // case was arranged, so the test checks that the sidebar passes it on and not how it is
    // worded.
    auto message = testCase.message.empty() ? store->catalogMessage() : testCase.message;
    EXPECT_TRUE(shows(*empty, message)) << message;
    for (const auto& title : testCase.buttons) {
        EXPECT_NE(shownButton(*empty, title), nullptr) << title;
    }
    for (const auto& title : testCase.absentButtons) {
        EXPECT_EQ(shownButton(*empty, title), nullptr) << title;
    }
    if (!testCase.note.empty()) {
        EXPECT_TRUE(shows(*empty, testCase.note));
    }
}

// The cases differ in how far the connection got: no project, a catalog hidden by the search text,
// a server that is offline, and a server that answers with no stories. Each also names buttons
// that belong to another case, so offering too much fails as well.
INSTANTIATE_TEST_SUITE_P(
    Rules, EmptyStateTest,
    testing::Values(
        EmptyStateCase{
            "NewDocumentWithoutProject",
            [](SidebarTest&) {},
            "If your project uses Storybook components, copy the connection message below and give it to "
            "your agent.",
            {"Copy connection message", "Connect your project…"},
            {"Refresh stories"}},
        EmptyStateCase{"CatalogFilteredToNothing",
                       [](SidebarTest& test) {
                           test.connectProject();
                           test.store->applyCatalog(kStatusIndex);
                           // The catalog holds a single story, which this text does not match, so
                           // the list is empty through the filter alone.
                           test.store->setSearchText("nothing like it");
                       },
                       "No stories match the current filters.",
                       {"Clear Filters"},
                       {"Copy connection message", "Connect your project…"}},
        EmptyStateCase{"StorybookOffline",
                       [](SidebarTest& test) {
                           test.connectProject();
                           // No catalog is applied here, so the list is empty because nothing has
                           // been read yet. The note is expected in this case only.
                           test.store->setPreviewHealth(PreviewHealth::offline);
                       },
                       "Stories will appear here when Storybook connects.",
                       {},
                       {"Refresh stories", "Copy connection message"},
                       "Your frames and comments are kept in this document."},
        EmptyStateCase{"ConnectedServerWithoutStories",
                       [](SidebarTest& test) {
                           test.connectProject();
                           // An index without entries still counts as an answer from the server,
                           // which sets this case apart from the offline one.
                           test.store->applyCatalog(indexJson({}));
                       },
                       "",
                       {"Refresh stories", "Reconnect Project…"},
                       {"Copy connection message"}}),
    [](const testing::TestParamInfo<EmptyStateCase>& info) { return info.param.name; });

TEST_F(SidebarStatusTest, CopyingTheConnectionMessageShowsCopiedForASecond) {
    store->setLibrarySidebarTab(LibrarySidebarTab::components);
    show();
    auto* copy = shownButton(*sidebar->emptyState(), "Copy connection message");
    ASSERT_NE(copy, nullptr);
    click(*copy);
    // Checked without settle(): the click handler runs within click(), so the label must have
    // changed by the time it returns.
    EXPECT_TRUE(shows(*sidebar->emptyState(), "Copied"));
    EXPECT_FALSE(copy->get_sensitive()) << "a second click within the second does nothing";

    // The clipboard is read asynchronously, so the main loop has to run until the text arrives.
    // The inner lambda keeps its own handle on the clipboard to finish the read.
    auto text = waitForCallback<std::string>([&](auto done) {
        sidebar->get_clipboard()->read_text_async([clipboard = sidebar->get_clipboard(), done](auto& result) {
            done(std::string(clipboard->read_text_finish(result)));
        });
    });
    EXPECT_EQ(text, store->agentConnectionCopyText());

    // The label changes back in real time, so the loop is run until it does. The same button
    // pointer is used afterwards, so the empty state must not be rebuilt meanwhile.
    ASSERT_TRUE(runMainLoopUntil([&] { return !shows(*sidebar->emptyState(), "Copied"); }));
    EXPECT_TRUE(copy->get_sensitive());
}

// Goes through the footer's conditions in turn: none in an empty document on either tab, one
// without a status line once there is an item, none on the Agent tab, and one with a status line
// once a project is connected.
TEST_F(SidebarStatusTest, TheFooterAppearsOnceTheDocumentHasSomethingToConnect) {
    store->setLibrarySidebarTab(LibrarySidebarTab::components);
    show();
    EXPECT_EQ(sidebar->footer(), nullptr) << "an empty new document has no footer";
    selectTab(LibrarySidebarTab::layers);
    EXPECT_EQ(sidebar->footer(), nullptr);

    addItem(htmlItem("Sketch"));
    settle();
    ASSERT_NE(sidebar->footer(), nullptr);
    EXPECT_EQ(sidebar->footer()->statusRow(), nullptr) << "no Storybook address, no status line";
    EXPECT_TRUE(shows(*sidebar->footer(), "127.0.0.1:7357/mcp"));

    selectTab(LibrarySidebarTab::agent);
    EXPECT_EQ(sidebar->footer(), nullptr) << "the Agent tab has no footer";

    // Back to a tab that can have a footer before connecting, or the check below would fail on the
    // tab and not on the status line.
    selectTab(LibrarySidebarTab::components);
    connectProject();
    settle();
    ASSERT_NE(sidebar->footer(), nullptr);
    EXPECT_NE(sidebar->footer()->statusRow(), nullptr);
}

// One window is taken through all the states in turn, so each step also shows that the indicator
// and button of the state before are gone.
TEST_F(SidebarStatusTest, StatusLineFollowsTheConnectionState) {
    struct Case {
        PreviewHealth health;
        std::string text;
        // "spinner", "attention" or "healthy".
        std::string indicator;
        // True for the states expected to offer a way out, and false while checking, starting or
        // connected.
        bool recoveryButton;
    };
    const std::vector<Case> cases = {
        {PreviewHealth::disconnected, "Connect your project", "attention", true},
        {PreviewHealth::checking, "Checking Storybook…", "spinner", false},
        {PreviewHealth::starting, "Starting Storybook…", "spinner", false},
        {PreviewHealth::connected, "Storybook connected", "healthy", false},
        {PreviewHealth::offline, "Storybook is offline", "attention", true},
        {PreviewHealth::failed, "Storybook couldn’t start", "attention", true},
        {PreviewHealth::projectMissing, "Project needs reconnecting", "attention", true},
        {PreviewHealth::wrongServer, "This address isn’t Storybook", "attention", true},
    };
    // The document stays empty in this test: the connected project alone is enough for a footer.
    connectProject();
    store->setLibrarySidebarTab(LibrarySidebarTab::layers);
    show();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        store->setPreviewHealth(testCase.health);
        settle();
        ASSERT_NE(sidebar->footer(), nullptr);
        auto* status = sidebar->footer()->statusRow();
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(shows(*status, testCase.text));
        // These searches do not ask whether a widget is mapped, so an indicator that was merely
        // hidden would still count. The status row has to leave out the ones that do not apply.
        bool spinning = !widgets<Gtk::Spinner>(*status).empty();
        bool attention = !widgets<Gtk::Widget>(*status, [](Gtk::Widget& widget) {
                              return widget.has_css_class("library-dot") && widget.has_css_class("attention");
                          }).empty();
        bool healthy = !widgets<Gtk::Widget>(*status, [](Gtk::Widget& widget) {
                            return widget.has_css_class("library-dot") && widget.has_css_class("healthy");
                        }).empty();
        EXPECT_EQ(spinning, testCase.indicator == "spinner");
        EXPECT_EQ(attention, testCase.indicator == "attention");
        EXPECT_EQ(healthy, testCase.indicator == "healthy");
        // The button is null in states without a recovery step. Where there is one, its label must
        // be the store's own wording for the action.
        auto* button = sidebar->footer()->recovery()->button();
        EXPECT_EQ(button != nullptr, testCase.recoveryButton);
        if (button) {
            EXPECT_EQ(std::string(button->get_label()), store->connectionAction());
        }
    }
}

TEST_F(SidebarStatusTest, HeaderBadgeCountsWhatIsOutdated) {
    connectProject();
    show();
    auto& header = sidebar->header();
    EXPECT_FALSE(header.outdatedButton().get_visible()) << "nothing read, nothing outdated";
    EXPECT_TRUE(header.refreshButton().isEnabled()) << "an address is known and nothing is loading";

    // One artboard shows a story that the catalog has and three show stories it lacks, so the
    // count comes to 3 and the badge reads "3 outdated".
    addItem(storyArtboard("forms-button--primary"));
    for (const auto& gone : {"gone--one", "gone--two", "gone--three"})
        addItem(storyArtboard(gone));
    store->applyCatalog(kStatusIndex);
    settle();
    ASSERT_EQ(store->outdatedCount(), 3u);
    EXPECT_TRUE(header.outdatedButton().get_visible());
    EXPECT_EQ(std::string(header.outdatedBadge().get_text()), "3 outdated");

    for (const auto& item : model.items())
        if (item.title.starts_with("gone")) model.remove({item.id});
    store->recomputeFreshness();
    settle();
    ASSERT_EQ(store->outdatedCount(), 0u);
    ASSERT_TRUE(store->catalogIsStale()) << "the baseline was taken from the empty catalog";
    // With no outdated artboard left, the badge stays up for the index itself: a count of 0 and a
    // stale catalog give this text instead of "0 outdated".
    EXPECT_EQ(std::string(header.outdatedBadge().get_text()), "Index outdated");
    // Accepting the baselines needs the worker's answer, so the queue is pumped until the callback
    // comes. The settle() after it then brings the header up to date with the store.
    settleAfter([&](auto done) { store->acceptAllCurrentBaselines(std::move(done)); });
    settle();
    EXPECT_EQ(store->outdatedCount(), 0u);
    EXPECT_FALSE(header.outdatedButton().get_visible());
}

// No catalog is applied at any point, so connecting the project is the only thing that changes
// between the two checks of the button.
TEST_F(SidebarStatusTest, RefreshNeedsAnAddressAndAnIdleCatalog) {
    show();
    EXPECT_FALSE(sidebar->header().refreshButton().isEnabled()) << "no Storybook address is known";
    connectProject();
    settle();
    EXPECT_TRUE(sidebar->header().refreshButton().isEnabled());
    EXPECT_FALSE(sidebar->header().spinner().get_visible());
}

TEST_F(SidebarStatusTest, ShowingAnEmptyCatalogRefreshesItOnce) {
    connectProject();
    // The work that connecting sets off is finished and the queue emptied first, so the count
    // taken next is not disturbed by a late post.
    settleAfter([&](auto done) { store->recomputeFreshness(std::move(done)); });
    queue.runPending();
    auto before = queue.pendingCount();
    show();
    // Nothing runs the queue from here on, so a requested refresh stays in it and can be counted.
    // For the same reason settleAfter() must not be used below, as it would run the request.
    EXPECT_EQ(queue.pendingCount(), before + 1) << "one refresh was asked for";
    sidebar->set_visible(false);
    settle();
    // Showing the widget again maps it a second time while the catalog is still empty, which is
    // when a repeated request would appear.
    sidebar->set_visible(true);
    settle();
    EXPECT_EQ(queue.pendingCount(), before + 1) << "and only the first time";
}

} // namespace
} // namespace morvex::test
