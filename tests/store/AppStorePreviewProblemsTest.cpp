/*
 * Checks how trouble with live previews is shown and how it is resolved: the notice over an item,
 * the retry, the help prompt and the reset of properties under review. The tests mostly play the
 * part of the canvas: they call the hooks the store installed on the view, then read what the
 * store did from notices, recorded retries, alerts and copied texts. Two inputs decide the
 * outcome, the preview health and the catalog of served stories. Applying a catalog makes the
 * store connected, so a test that wants another health has to set it afterwards.
 */
#include "document/CanvasNodeAccessors.h"
#include "store/PreviewHealthNotice.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <algorithm>

namespace morvex::test {
namespace {

// Pages built here share one slug and one story ID, which a test has to serve through the catalog
// if it wants the page to count as set up.
CanvasNode designPageItem(const std::string& title, StringMap args = {}) {
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::design;
    page.slug = "landing";
    page.storyTitle = "Design/Landing";
    page.storyID = "design-landing--page";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export default function Page() { return null; }";
    page.args = std::move(args);
    return CanvasNode::make(title, 0, 0, 100, 100, page);
}

// The story ID is derived from the title: "button" becomes "button--primary". Tests rely on this
// when they list the IDs that the catalog serves.
CanvasNode storyWithArgs(const std::string& title, StringMap args) {
    return CanvasNode::make(title, 0, 0, 100, 100,
                            StoryArtboardContent{"http://127.0.0.1:6006", title + "--primary", args, {}, {}});
}

// Replaces the fixture's store with one whose help alerts and copied texts are recorded in the two
// lists below, so that tests can compare them whole and in order.
class AppStorePreviewProblemsTest : public StoreTest {
  protected:
    AppStorePreviewProblemsTest() {
        store = AppStore::create(AppStoreServices{
            .model = model,
            .canvasView = view,
            .queue = queue,
            .workspaceService = workspaceService,
            .agentConversation = std::make_unique<RecordingAgentConversation>(attachments),
            .makeWorkspaceDocuments = {},
            .presentPreviewHelp = [this](const PreviewHelpAlert& alert) { alerts.push_back(alert.prompt); },
            .copyText = [this](const std::string& text) { copied.push_back(text); },
        });
    }

    // A refused add is reported as a failure but does not stop the test; the caller then goes on
    // with a default ID.
    Uuid add(CanvasNode item) {
        auto id = model.add(std::move(item), false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid{});
    }

    // The store connected to a Storybook that serves the stories.
    void connectServing(const std::vector<std::string>& storyIDs) {
        // Each entry's title is made from its ID, so entries do not collide. The assertion at the
        // end ends this helper alone, not the test that called it.
        std::vector<IndexEntry> entries;
        for (const auto& id : storyIDs)
            entries.push_back({.id = id, .title = "Stories/" + id, .name = "Primary"});
        store->applyCatalog(indexJson(entries));
        ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    }

    // Reads the node afresh from the model on each call, so a test sees the state after an edit,
    // undo or redo. An ID that is not on the page is reported as a failure and gives a default
    // node, which avoids dereferencing the end iterator.
    CanvasNode item(const Uuid& id) const {
        auto items = model.items();
        auto found =
            std::find_if(items.begin(), items.end(), [&](const CanvasNode& node) { return node.id == id; });
        EXPECT_NE(found, items.end());
        return found == items.end() ? CanvasNode{} : *found;
    }

    // Stories and design pages keep their args in different content types. A design page without
    // args reads as an empty map, so both kinds compare alike.
    StringMap argsOf(const Uuid& id) const {
        auto node = item(id);
        if (const auto* story = storyContent(node)) return story->args;
        if (const auto* page = designPageContent(node)) return page->args.value_or(StringMap{});
        return {};
    }

    // Asks through the view's hook as the canvas would, and so covers the wiring as well as the
    // choice of notice. A hook that is not set reads as no notice.
    std::optional<PreviewNotice> noticeThroughHook(const Uuid& id) {
        return view.hooks.previewNoticeForItem ? view.hooks.previewNoticeForItem(item(id)) : std::nullopt;
    }

    // Prompts of the help alerts the store presented, oldest first.
    std::vector<std::string> alerts;
    // Texts the store asked to copy, oldest first; an empty text counts as an entry too.
    std::vector<std::string> copied;
};

// Covers the notice that depends on health alone. Action and details must be empty here because
// these notices know nothing of a particular item; those that name a missing story come from the
// store.
TEST(PreviewHealthNoticeTest, EveryStateButConnectedKeepsThePictureUnderAFixedNotice) {
    struct Case {
        PreviewHealth health;
        std::string title;
        std::string symbol;
        bool busy;
    };
    // Busy marks the two states in which work is under way, checking and starting. The others wait
    // for something to change.
    const std::vector<Case> cases = {
        {PreviewHealth::disconnected, "Connect this project", "link", false},
        {PreviewHealth::checking, "Checking Storybook…", "network", true},
        {PreviewHealth::starting, "Starting Storybook…", "play.circle", true},
        {PreviewHealth::offline, "Preview is offline", "wifi.slash", false},
        {PreviewHealth::failed, "Preview unavailable", "exclamationmark.triangle", false},
        {PreviewHealth::projectMissing, "Locate this project", "folder.badge.questionmark", false},
        {PreviewHealth::wrongServer, "Check the preview address", "network.slash", false},
    };
    for (const auto& c : cases) {
        auto notice = previewHealthNotice(c.health);
        // Has to stop the test when the notice is absent, since the lines below dereference it.
        ASSERT_TRUE(notice) << c.title;
        EXPECT_EQ(notice->title, c.title);
        EXPECT_EQ(notice->symbol, c.symbol) << c.title;
        EXPECT_EQ(notice->busy, c.busy) << c.title;
        EXPECT_FALSE(notice->message.empty()) << c.title;
        EXPECT_TRUE(notice->preservesPreview) << c.title;
        EXPECT_FALSE(notice->action) << c.title;
        EXPECT_FALSE(notice->details) << c.title;
    }
    EXPECT_FALSE(previewHealthNotice(PreviewHealth::connected));
    EXPECT_EQ(previewHealthNotice(PreviewHealth::failed)->message,
              "Storybook couldn’t start. Check the sidebar for recovery options and details for your agent.");
    EXPECT_EQ(previewHealthNotice(PreviewHealth::wrongServer)->message,
              "The configured address isn’t returning a Storybook index. Change the address in the sidebar.");
}

// The copy differs in one field, so the inequality can come from nothing but the details. A
// comparison that skipped them would treat a new error text as the old notice.
TEST(PreviewHealthNoticeTest, NoticesThatDifferOnlyInDetailsDiffer) {
    auto notice = *previewHealthNotice(PreviewHealth::offline);
    auto detailed = notice;
    detailed.details = "Connection refused";
    EXPECT_NE(notice, detailed);
}

// HTML frames and web pages do not come from the project's Storybook, so its health must not put a
// notice on them. The same four items pass through three kinds of trouble to show that the rule
// does not depend on which one it is.
TEST_F(AppStorePreviewProblemsTest, OnlyLiveStoriesAndDesignPagesCarryTheConnectionNotice) {
    auto story = add(storyItem("button"));
    auto page = add(designPageItem("Landing"));
    auto html = add(htmlItem("Card"));
    auto web = add(webItem("Site"));
    for (auto health : {PreviewHealth::disconnected, PreviewHealth::offline, PreviewHealth::wrongServer}) {
        store->setPreviewHealth(health);
        EXPECT_EQ(noticeThroughHook(story), previewHealthNotice(health));
        EXPECT_EQ(noticeThroughHook(page), previewHealthNotice(health));
        EXPECT_FALSE(noticeThroughHook(html));
        EXPECT_FALSE(noticeThroughHook(web));
    }
}

// Checking and starting are not answers, so they keep the memory of the last one. After
// wrongServer, both checking and starting follow a failure; connected clears that, and the next
// check is a plain one. Offline sets it again and disconnected clears it. The failing state itself
// does not carry the flag, just the work that comes after it.
TEST_F(AppStorePreviewProblemsTest, ACheckFollowsAFailureOnlyWhileTheLastAnswerWasOne) {
    auto story = add(storyItem("button"));
    struct Step {
        PreviewHealth health;
        bool followsAFailure;
    };
    const std::vector<Step> steps = {
        {PreviewHealth::checking, false},     {PreviewHealth::wrongServer, false},
        {PreviewHealth::checking, true},      {PreviewHealth::starting, true},
        {PreviewHealth::connected, false},    {PreviewHealth::checking, false},
        {PreviewHealth::offline, false},      {PreviewHealth::checking, true},
        {PreviewHealth::disconnected, false}, {PreviewHealth::checking, false},
    };
    for (const auto& [health, followsAFailure] : steps) {
        store->setPreviewHealth(health);
        auto notice = noticeThroughHook(story);
        // Connected has no notice of its own health, so that step may have nothing to compare.
        if (!notice) continue;
        EXPECT_EQ(notice->followsAFailure, followsAFailure) << static_cast<int>(health);
        if (auto own = previewHealthNotice(health)) {
            EXPECT_EQ(notice->title, own->title) << "what the notice says is the health's own";
        }
    }
}

// The catalog serves button--primary alone. That leaves one item that is fine, one whose story is
// missing and one page whose story is not served, and each gets its own answer from the same
// connected health.
TEST_F(AppStorePreviewProblemsTest, NoticeOfAConnectedItemFollowsTheCheckoutTheCatalogAndRegistration) {
    auto listed = add(storyItem("button"));
    auto missing = add(storyItem("gone"));
    auto page = add(designPageItem("Landing"));
    connectServing({"button--primary"});

    EXPECT_FALSE(noticeThroughHook(listed));
    auto gone = noticeThroughHook(missing);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->title, "Unavailable on this branch");
    EXPECT_EQ(gone->action, "Refresh stories");
    EXPECT_EQ(gone->details, "Missing story: gone--primary");
    // The harness story of this document's design pages is not served.
    auto setup = noticeThroughHook(page);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->title, "Design preview needs setup");
    EXPECT_FALSE(setup->action);

    // A changing checkout outranks everything else, for stories and pages alike.
    store->setWorkspaceUpdating(true);
    // The item that had no notice gets one now, and the two that had their own get this one
    // instead, so the update is decided before catalog and setup are looked at.
    for (const auto& id : {listed, missing, page}) {
        auto updating = noticeThroughHook(id);
        ASSERT_TRUE(updating);
        EXPECT_EQ(updating->title, "Updating previews…");
        EXPECT_TRUE(updating->busy);
        EXPECT_TRUE(updating->preservesPreview);
    }
    // The missing story is not counted as affected while the checkout changes, since the catalog
    // may be out of date until the update ends.
    EXPECT_TRUE(store->affectedPreviewItems().empty());
}

// A retry can end in three ways: the item loads again, the connection is started anew, or nothing
// happens because the ID is unknown. A story loads again only if the catalog lists it and the
// health is connected; an HTML frame or web page does not need the connection.
TEST_F(AppStorePreviewProblemsTest, RetryReloadsOnlyWhatCanLoadAndOtherwiseBootstrapsAgain) {
    auto listed = add(storyItem("button"));
    auto missing = add(storyItem("gone"));
    auto page = add(designPageItem("Landing"));
    auto html = add(htmlItem("Card"));
    auto web = add(webItem("Site"));
    struct Case {
        const char* name;
        Uuid id;
        std::optional<PreviewHealth> health; // none: connected, serving the listed story
        bool reloads;
        bool bootstraps;
    };
    const std::vector<Case> cases = {
        {"listed story", listed, std::nullopt, true, false},
        {"design page", page, std::nullopt, true, false},
        {"html frame", html, std::nullopt, true, false},
        {"web page while offline", web, PreviewHealth::offline, true, false},
        {"story missing from the catalog", missing, std::nullopt, false, true},
        {"story while offline", listed, PreviewHealth::offline, false, true},
        {"design page while starting", page, PreviewHealth::starting, false, true},
        {"unknown item", Uuid::random(), std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings every case back to a connected store, since an earlier one may have left it
        // offline or starting. The health of the case has to be set after this.
        connectServing({"button--primary"});
        if (c.health) store->setPreviewHealth(*c.health);
        // Runs what setup and earlier cases left in the queue, so that the count taken below grows
        // only through this retry.
        queue.runPending();
        view.previewRetries.clear();
        auto waiting = queue.pendingCount();
        view.hooks.onPreviewRecoveryRequested(c.id);
        EXPECT_EQ(view.previewRetries, c.reloads ? std::vector<Uuid>{c.id} : std::vector<Uuid>{});
        // The bootstrap starts on a later turn.
        EXPECT_EQ(queue.pendingCount() > waiting, c.bootstraps);
    }
}

// The error line is taken from the first source that has one: the reported failure, then the
// details of the item's notice, then the text "Preview unavailable". The three items cover one
// source each.
TEST_F(AppStorePreviewProblemsTest, HelpPromptQuotesTheFailureOrElseTheNoticeDetails) {
    auto failed = add(storyItem("button"));
    auto missing = add(storyItem("gone"));
    auto html = add(htmlItem("Card"));
    connectServing({"button--primary"});
    view.hooks.onPreviewStateChanged(failed, ArtboardPreviewFailure{"Cannot find module './Icon'", "render"});

    const std::string closing = "\nCheck missing components, imports, dependencies, and saved properties in "
                                "this checkout. Preserve this "
                                "frame, its comments, geometry, and saved properties. Do not switch branches "
                                "or replace the story without "
                                "asking. Read the endpoint locally for tool instructions.";
    EXPECT_EQ(store->previewHelpPrompt(failed),
              "Help restore this Morvex artboard using http://127.0.0.1:7357/mcp.\nArtboard: button (" +
                  failed.toString() +
                  ")\nBranch: unknown\nProject: unknown\nStory: button--primary\nSource page: Storybook story"
                  "\nError: Cannot find module './Icon'" +
                  closing);
    EXPECT_TRUE(
        store->previewHelpPrompt(missing).ends_with("\nError: Missing story: gone--primary" + closing));
    // The HTML frame has no failure and no notice, so it falls through to the last text, and its
    // story reads as unknown.
    EXPECT_TRUE(store->previewHelpPrompt(html).ends_with("\nStory: unknown\nSource page: Storybook story"
                                                         "\nError: Preview unavailable" +
                                                         closing));
    EXPECT_EQ(store->previewHelpPrompt(Uuid::random()), "");

    // Of the two requests one names no item. Its prompt is empty, so a single alert is expected.
    view.hooks.onPreviewHelpRequested(failed);
    view.hooks.onPreviewHelpRequested(Uuid::random());
    EXPECT_EQ(alerts, std::vector<std::string>{store->previewHelpPrompt(failed)});
}

// Three stories give two affected ones: button reported a failure, gone is not in the catalog, and
// card is served and healthy. Page order is the order in which they were added.
TEST_F(AppStorePreviewProblemsTest, CopyingTheAffectedPromptsJoinsThemInPageOrder) {
    auto failed = add(storyItem("button"));
    add(storyItem("card"));
    auto missing = add(storyItem("gone"));
    connectServing({"button--primary", "card--primary"});
    view.hooks.onPreviewStateChanged(failed, ArtboardPreviewFailure{"Render error", "render"});
    store->recomputeFreshness();

    auto affected = store->affectedPreviewItems();
    std::vector<Uuid> ids;
    for (const auto& node : affected)
        ids.push_back(node.id);
    EXPECT_EQ(ids, (std::vector<Uuid>{failed, missing}));

    auto joined = store->previewHelpPrompt(failed) + "\n\n" + store->previewHelpPrompt(missing);
    store->copyAffectedPreviewPrompt();
    // Offline is a trouble of the connection and not of single items, so no item counts as
    // affected. The second copy still happens, with an empty text, which is why the list ends in
    // "".
    store->setPreviewHealth(PreviewHealth::offline);
    store->copyAffectedPreviewPrompt();
    EXPECT_EQ(copied, (std::vector<std::string>{joined, ""}));
}

// Resetting removes the names under review from the args and keeps the rest: label, size and tone
// with size and tone under review leave label. A name that is not in the args, such as color,
// removes nothing, yet the review is still closed, the preview loaded again and a step recorded.
TEST_F(AppStorePreviewProblemsTest, ResettingReviewedPropertiesIsOneUndoableStep) {
    const StringMap saved{{"label", "Buy"}, {"size", "huge"}, {"tone", "loud"}};
    struct Case {
        const char* name;
        CanvasNode node;
        std::vector<std::string> review;
        StringMap after;
    };
    const std::vector<Case> cases = {
        {"story", storyWithArgs("button", saved), {"size", "tone"}, {{"label", "Buy"}}},
        {"design page", designPageItem("Landing", saved), {"label"}, {{"size", "huge"}, {"tone", "loud"}}},
        {"names not in the args", storyWithArgs("card", saved), {"color"}, saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = add(c.node);
        view.hooks.onPropertyReview(id, c.review);
        view.previewRetries.clear();
        // Taken after the add and the review report, so that the difference of 1 belongs to the
        // reset alone.
        auto steps = store->historyRevision();

        store->resetReviewedProperties(id);
        EXPECT_EQ(argsOf(id), c.after);
        EXPECT_FALSE(store->propertyReview().contains(id));
        EXPECT_EQ(view.previewRetries, std::vector<Uuid>{id});
        EXPECT_EQ(store->historyRevision(), steps + 1);
        EXPECT_EQ(store->history().undoActionName(), "Reset Incompatible Properties");

        // Undo must bring back all removed values at once, and redo must remove them again, which
        // would fail if each property were a step of its own.
        store->undo();
        EXPECT_EQ(argsOf(id), saved);
        store->redo();
        EXPECT_EQ(argsOf(id), c.after);
    }

    // Nothing under review: nothing to reset, and no step.
    auto untouched = add(storyWithArgs("chip", saved));
    auto steps = store->historyRevision();
    store->resetReviewedProperties(untouched);
    EXPECT_EQ(argsOf(untouched), saved);
    EXPECT_EQ(store->historyRevision(), steps);
}

TEST_F(AppStorePreviewProblemsTest, FocusingPropertyReviewSelectsTheFirstReviewedItemOfThePage) {
    add(storyItem("plain"));
    auto first = add(storyItem("button"));
    auto second = add(storyItem("card"));
    // Nothing is under review yet, so the call must leave the selection empty.
    store->focusPropertyReview();
    EXPECT_FALSE(store->selectedItemID());

    // Reported in the reverse of page order on purpose: second comes first here, yet first has to
    // be selected, so the choice follows the page and not the reports.
    view.hooks.onPropertyReview(second, {"size"});
    view.hooks.onPropertyReview(first, {"label"});
    // Collapsed beforehand so that the last check shows the call opening the inspector, where the
    // selected item's properties can be reached.
    store->setInspectorCollapsed(true);
    store->focusPropertyReview();
    EXPECT_EQ(store->selectedItemID(), first);
    ASSERT_FALSE(view.selects.empty());
    EXPECT_EQ(view.selects.back(), std::make_pair(std::optional<Uuid>(first), true));
    EXPECT_FALSE(store->inspectorCollapsed());
}

} // namespace
} // namespace morvex::test
