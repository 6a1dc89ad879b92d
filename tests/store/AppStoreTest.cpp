/*
 * Drives a store wired to a recording view, a hand-run queue and a canvas model, and checks what
 * the store tells them. Changes come in from three sides: calls on the store, changes of the model
 * and reports through the view's hooks. Results are read from the store's state, from the counters
 * and lists the view keeps, and from the published properties the fixture collects. Queue time
 * passes when a test advances it, so periodic work can be counted exactly. Many tests are tables
 * whose rows run in order on one store, often starting from what the row before left.
 */
#include "platform/ApplicationActivation.h"
#include "tests/store/StoreFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace morvex;
using namespace morvex::test;

namespace {

using Published = AppStore::Published;

class AppStoreTest : public StoreTest {
  protected:
    AppStoreTest() {
        // The base fixture has already built the store at this point, so what construction
        // published is not in the list.
        subscription = store->observe([this](Published property) { published.push_back(property); });
    }

    // Counts since the fixture was built or since the test last cleared the list.
    int count(Published property) const {
        return static_cast<int>(std::count(published.begin(), published.end(), property));
    }

    std::vector<Published> published;
    AppStore::Subscription subscription;
};

} // namespace

TEST_F(AppStoreTest, ANewStoreStartsFromItsInitialState) {
    EXPECT_EQ(store->previewHealth(), PreviewHealth::disconnected);
    EXPECT_EQ(store->catalogMessage(), "Ask your agent to connect a Storybook workspace.");
    EXPECT_EQ(store->catalogLoadPhase(), AppStore::CatalogLoadPhase::idle);
    EXPECT_EQ(store->catalogRecoveryAction(), AppStore::CatalogRecoveryAction::none);
    EXPECT_EQ(store->activeTool(), CanvasTool::select);
    EXPECT_EQ(store->librarySidebarTab(), LibrarySidebarTab::agent);
    EXPECT_TRUE(store->catalog().storiesByID.empty());
    EXPECT_FALSE(store->selectedItemID());
    EXPECT_EQ(store->revision(), 0);
    EXPECT_EQ(store->history().levelsOfUndo(), 200u);
    EXPECT_FALSE(store->canUndo());
    // Both side panels are shown, so the view learns they cover 285 points each side.
    EXPECT_EQ(view.insets, (ViewportInsets{285, 285}));
    // Setting the insets during construction brings one panel layout and one thumbnail pass with
    // it.
    EXPECT_EQ(view.commentsPanelLayouts, 1);
    EXPECT_EQ(view.thumbnailReconciles, 1);
}

TEST_F(AppStoreTest, EveryModelChangeRaisesTheRevisionAndReachesTheView) {
    auto revision = store->revision();
    int changes = viewChanges;
    model.setCanvasGlobals({{"a", "b"}});
    EXPECT_EQ(store->revision(), revision + 1);
    EXPECT_EQ(viewChanges, changes + 1);
    EXPECT_EQ(count(Published::revision), 1);
}

TEST_F(AppStoreTest, MovingTheSelectedItemKeepsTheRevisionAndResizingRaisesIt) {
    auto id = addSelected(storyItem("A"));
    struct Case {
        std::string name;
        CanvasRect frame;
        long long raised;
    };
    // The rows build on one another. After "resize" the item is 150 wide, so the last row moves it
    // back to 0, 0 at an unchanged 150 by 100 and raises nothing.
    const std::vector<Case> cases = {
        {"move", {40, 40, 100, 100}, 0},
        {"resize", {40, 40, 150, 100}, 1},
        {"same size again", {0, 0, 150, 100}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto revision = store->revision();
        viewGeometry.clear();
        model.setNodeWorldFrame(id, test.frame);
        EXPECT_EQ(store->revision(), revision + test.raised);
        EXPECT_EQ(viewGeometry, std::vector<Uuid>{id}) << "the view's geometry callback runs too";
    }
    // Another item's resize is not the selection's.
    auto other = *model.add(storyItem("B"), false);
    auto revision = store->revision();
    model.setNodeWorldFrame(other, {0, 0, 10, 10});
    EXPECT_EQ(store->revision(), revision);
}

TEST_F(AppStoreTest, ObserversAreToldUntilTheirSubscriptionEnds) {
    store->setSearchText("button");
    EXPECT_EQ(count(Published::searchText), 1);
    subscription.cancel();
    store->setSearchText("card");
    EXPECT_EQ(count(Published::searchText), 1);
}

TEST_F(AppStoreTest, AnObserverMayEndItsOwnSubscriptionWhileBeingTold) {
    int calls = 0;
    AppStore::Subscription own;
    // Captures own by reference because it gets its value after observe() returns; a copy taken
    // here would be of an empty subscription.
    own = store->observe([&](Published) {
        ++calls;
        own.cancel();
    });
    store->setCommandBarPresented(true);
    // A second change shows that the subscription really ended: calls stays at 1.
    store->setCommandBarPresented(false);
    EXPECT_EQ(calls, 1);
}

TEST_F(AppStoreTest, WhenTheStoreIsGoneItsCallbacksDoNothing) {
    auto id = *model.add(storyItem("A"), false);
    // Held weakly so that the test itself does not keep the store alive. A callback that owned the
    // store would show up as a pointer not yet expired after the reset.
    std::weak_ptr<AppStore> weak = store;
    store.reset();
    ASSERT_TRUE(weak.expired()) << "nothing the store installed may keep it alive";

    // The view's own geometry callback still runs; nothing else breaks.
    viewGeometry.clear();
    model.setNodeWorldFrame(id, {5, 5, 10, 10});
    EXPECT_EQ(viewGeometry, std::vector<Uuid>{id});
    model.setCanvasGlobals({{"a", "b"}});
    model.applyExternalDocument(model.sessionDocument(), true);
    // The hooks stay installed on the view after the store is gone, so they have to notice that
    // themselves. The one that returns a value must then answer false.
    view.hooks.onSelectionChange(id);
    view.hooks.onDocumentEdit(CanvasEditSnapshot{}, "Move canvas layer");
    view.hooks.onDesignHistoryRequest("undo");
    EXPECT_FALSE(view.hooks.designPageIsReady(LiveDesignPageContent{}));
    view.hooks.onPropertyReview(id, {"label"});
    view.hooks.onPreviewStateChanged(id, ArtboardPreviewFailure{"Broke", "render"});
    ApplicationActivation::shared().setActive(false);
    ApplicationActivation::shared().setActive(true);
    // Work posted for the store (a bootstrap for the story's address) finds it gone.
    queue.runPending();
    EXPECT_EQ(queue.pendingCount(), 0u) << "the health loop ends with the store";
}

TEST_F(AppStoreTest, TheConnectionHealthLoopWakesEverySixSecondsWhileTheStoreLives) {
    // Construction also schedules one workspace recovery, 1.2 s on.
    EXPECT_EQ(queue.pendingCount(), 2u);
    // The recovery runs once, at 1,200 ms. Adding 4,799 gives 5,999 ms, one short of the first
    // health check, which the next millisecond brings at 6,000 ms.
    EXPECT_EQ(queue.advance(std::chrono::milliseconds(1200)), 1u);
    EXPECT_EQ(queue.advance(std::chrono::milliseconds(4799)), 0u);
    EXPECT_EQ(queue.advance(std::chrono::milliseconds(1)), 1u);
    // Sixty seconds at one wake per six seconds gives 10. One entry is pending afterwards because
    // a wake schedules the next, while the recovery does not repeat.
    EXPECT_EQ(queue.advance(std::chrono::seconds(60)), 10u);
    EXPECT_EQ(queue.pendingCount(), 1u);
    store.reset();
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(AppStoreTest, ASelectedItemOnAnotherPageIsNoSelectedItem) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
    auto id = addSelected(storyItem("A"));
    ASSERT_TRUE(store->selectedItem());
    model.selectPage(kSecondPage);
    // The id outlives the change of page, while the item and its story are looked up on the page
    // shown. Code that needs the item must therefore check selectedItem() and not just the id.
    EXPECT_EQ(store->selectedItemID(), id);
    EXPECT_FALSE(store->selectedItem());
    EXPECT_FALSE(store->selectedStoryRef());
}

TEST_F(AppStoreTest, MovingTheSelectionToAnotherItemDropsInspectorDrafts) {
    auto first = *model.add(storyItem("A"), false);
    auto second = *model.add(storyItem("B"), false);
    auto control = std::make_shared<RecordingDraftControl>();
    struct Case {
        std::string name;
        std::optional<Uuid> id;
        int discarded;
    };
    // The rows start from the selection the row before left. In the second row the draft survives,
    // so the third notes the same control again and still expects one discard: noting a control
    // twice does not register it twice.
    const std::vector<Case> cases = {
        {"first selection", first, 1}, {"same item again", first, 0},      {"another item", second, 1},
        {"nothing", std::nullopt, 1},  {"still nothing", std::nullopt, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        control->discarded = 0;
        store->inspectorDraftSession().noteEdited(control);
        store->setSelectedItemID(test.id);
        EXPECT_EQ(control->discarded, test.discarded);
        EXPECT_EQ(store->inspectorDraftSession().hasDrafts(), test.discarded == 0);
    }
}

TEST_F(AppStoreTest, TheSelectionFollowsTheCanvasView) {
    auto a = *model.add(storyItem("A", 0, 0, 120, 80), false);
    auto b = *model.add(storyItem("B"), false);
    auto control = std::make_shared<RecordingDraftControl>();
    auto revision = store->revision();

    view.select(a, true);
    EXPECT_EQ(store->selectedItemID(), a);
    EXPECT_EQ(count(Published::selectedItemID), 1);

    // A grown selection with the same primary item republishes it and keeps drafts.
    store->inspectorDraftSession().noteEdited(control);
    // The hook reports just the primary item and the store reads the full selection from the view,
    // so the view's list has to be set before the hook is called.
    view.selection = {a, b};
    view.hooks.onSelectionChange(a);
    EXPECT_EQ(count(Published::selectedItemID), 2);
    EXPECT_EQ(control->discarded, 0);

    // The same report again changes nothing.
    view.hooks.onSelectionChange(a);
    EXPECT_EQ(count(Published::selectedItemID), 2);
    EXPECT_EQ(store->revision(), revision) << "selection is not a change of the document";
}

TEST_F(AppStoreTest, ANewPreviewHealthRefreshesTheCanvasNoticesAndTheSameOneDoesNot) {
    ASSERT_EQ(store->previewHealth(), PreviewHealth::disconnected);
    // Setting the health it already has is ignored. Of the three calls in this test, the step from
    // disconnected to connected is the one change, hence a single refresh.
    store->setPreviewHealth(PreviewHealth::disconnected);
    EXPECT_EQ(view.noticeRefreshes, 0);
    store->setPreviewHealth(PreviewHealth::connected);
    store->setPreviewHealth(PreviewHealth::connected);
    EXPECT_EQ(view.noticeRefreshes, 1);
    EXPECT_EQ(view.reloads, 0) << "the connection changes notices, not the page";
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
}

TEST_F(AppStoreTest, SidePanelsSetTheCanvasInsets) {
    struct Case {
        std::string name;
        bool sidebarHidden;
        bool inspectorHidden;
        ViewportInsets insets; // after toggleSidebars()
    };
    // Toggling hides both panels if at least one is shown, and shows both when neither is. So
    // "sidebar hidden" goes from insets of 0 and 285 to 0 and 0.
    const std::vector<Case> cases = {
        {"both shown", false, false, {0, 0}},
        {"sidebar hidden", true, false, {0, 0}},
        {"inspector hidden", false, true, {0, 0}},
        {"both hidden", true, true, {285, 285}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        store->setSidebarCollapsed(test.sidebarHidden);
        store->setInspectorCollapsed(test.inspectorHidden);
        EXPECT_EQ(view.insets,
                  (ViewportInsets{test.sidebarHidden ? 0.0 : 285.0, test.inspectorHidden ? 0.0 : 285.0}));
        store->toggleSidebars();
        EXPECT_EQ(view.insets, test.insets);
        // The expected insets are equal on both sides in these rows, so the left one tells for
        // both panels.
        bool hidden = test.insets.left == 0;
        EXPECT_EQ(store->sidebarCollapsed(), hidden);
        EXPECT_EQ(store->inspectorCollapsed(), hidden);
    }
}

TEST_F(AppStoreTest, UnchangedInsetsLeaveTheCommentsPanelAndThumbnailsAlone) {
    int layouts = view.commentsPanelLayouts;
    int reconciles = view.thumbnailReconciles;
    // The sidebar is already shown and the insets come out as 285 and 285 again, so neither call
    // gives the view any work. Hiding it below yields 0 and 285, which is a change.
    store->setSidebarCollapsed(false);
    store->updateCanvasViewportInsets();
    EXPECT_EQ(view.commentsPanelLayouts, layouts);
    EXPECT_EQ(view.thumbnailReconciles, reconciles);
    store->setSidebarCollapsed(true);
    EXPECT_EQ(view.commentsPanelLayouts, layouts + 1);
    EXPECT_EQ(view.thumbnailReconciles, reconciles + 1);
}

TEST_F(AppStoreTest, TagTogglesKeepATagInOneFilterAtMost) {
    using Tags = std::set<std::string>;
    struct Case {
        std::string name;
        bool exclude; // toggle the excluded tag rather than the included one
        Tags included;
        Tags excluded;
    };
    // The rows toggle one tag and depend on their order. Toggling a tag into one set takes it out
    // of the other, and a second toggle of the same kind removes it, leaving it in neither.
    const std::vector<Case> cases = {
        {"include", false, {"ui"}, {}},
        {"exclude moves it", true, {}, {"ui"}},
        {"include moves it back", false, {"ui"}, {}},
        {"include again removes it", false, {}, {}},
        {"exclude", true, {}, {"ui"}},
        {"exclude again removes it", true, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.exclude)
            store->toggleExcludedTag("ui");
        else
            store->toggleIncludedTag("ui");
        EXPECT_EQ(store->includedTags(), test.included);
        EXPECT_EQ(store->excludedTags(), test.excluded);
    }
}

TEST_F(AppStoreTest, ClearingFiltersEmptiesSearchAndTags) {
    store->setSearchText("button");
    store->toggleIncludedTag("a");
    store->toggleExcludedTag("b");
    store->clearFilters();
    EXPECT_EQ(store->searchText(), "");
    EXPECT_TRUE(store->includedTags().empty());
    EXPECT_TRUE(store->excludedTags().empty());
}

TEST_F(AppStoreTest, RevealingInstancesShowsThemBetweenThePanelsAndSelectsTheFirst) {
    auto a = *model.add(storyItem("A"), false);
    auto b = *model.add(storyItem("B"), false);
    store->setInspectorCollapsed(true);

    store->revealInstances({});
    EXPECT_TRUE(view.selects.empty());

    store->revealInstances({b, a});
    // Two reveals are recorded because the empty list was passed on to the view as well; it just
    // selected nothing.
    ASSERT_EQ(view.reveals.size(), 2u);
    EXPECT_EQ(view.reveals.back().ids, (std::vector<Uuid>{b, a}));
    // The sidebar is shown and covers 285 points; the inspector was collapsed above, so the right
    // edge is free.
    EXPECT_EQ(view.reveals.back().left, 285);
    EXPECT_EQ(view.reveals.back().right, 0);
    ASSERT_EQ(view.selects.size(), 1u);
    EXPECT_EQ(view.selects.front(), std::make_pair(std::optional<Uuid>(b), true));
    EXPECT_EQ(store->selectedItemID(), b);
}

TEST_F(AppStoreTest, InstancesAreTheCurrentPagesArtboardsOfTheStories) {
    auto a = *model.add(storyItem("A"), false);
    model.add(htmlItem("H"), false);
    auto b = *model.add(storyItem("B"), false);
    model.add(storyItem("C"), false);
    // The result follows the order on the page, not the order asked for: B is named first, yet A
    // comes first. The unknown id is skipped, and so are the HTML frame and the story C.
    EXPECT_EQ(store->instanceIDs({"B--primary", "A--primary", "missing"}), (std::vector<Uuid>{a, b}));
    EXPECT_TRUE(store->instanceIDs({}).empty());
}

TEST_F(AppStoreTest, AReloadFromDiskClearsWhatBelongedToTheOldContent) {
    auto id = addSelected(htmlItem("H"));
    // The snapshot is accepted because this item is selected. For another item it would be
    // dropped, and there would be nothing for the reload to clear.
    view.hooks.onDesignEditorSnapshot(id, DesignEditorSnapshot{});
    ASSERT_TRUE(store->designEditorSession().snapshot());
    auto control = std::make_shared<RecordingDraftControl>();
    store->inspectorDraftSession().noteEdited(control);

    // The document applied is the one already open, so the clearing follows from the reload itself
    // and not from a difference in content.
    model.applyExternalDocument(model.sessionDocument(), true);

    EXPECT_FALSE(store->designEditorSession().snapshot());
    EXPECT_EQ(control->discarded, 1);
    ASSERT_FALSE(view.canvasSelections.empty());
    EXPECT_TRUE(view.canvasSelections.back().empty());
    EXPECT_FALSE(store->selectedItemID());
}

TEST_F(AppStoreTest, DesignPagesAreWrittenAgainAfterContentArrivesOnlyWithADesignSystemRoot) {
    int rewrites = 0;
    model.setDesignPageWriter(std::make_unique<RecordingDesignPageWriter>(rewrites));
    struct Case {
        std::string name;
        std::function<void()> arrive;
    };
    const std::vector<Case> cases = {
        {"reload from disk", [&] { model.applyExternalDocument(model.sessionDocument(), true); }},
        {"undo",
         [&] {
             // This edit makes the step that undo() then takes back. Expecting one rewrite for the
             // pair means that the undo writes the pages and the edit does not.
             store->editCanvas("Globals", [&] { model.setCanvasGlobals({{"n", std::to_string(rewrites)}}); });
             store->undo();
         }},
        {"remote change", [&] { store->workspaceDocuments()->onRemoteContentChange(); }},
    };
    for (bool connected : {false, true}) {
        model.connectWorkspace(connected
                                   ? std::optional(WorkspaceConnection{
                                         "ui", "/work/ui", std::nullopt, ".", "http://127.0.0.1:6006", {}})
                                   : std::nullopt);
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name + (connected ? " with a project" : " without a project"));
            // Reset after connecting, so that the count covers just what the row does.
            rewrites = 0;
            test.arrive();
            EXPECT_EQ(rewrites, connected ? 1 : 0);
        }
    }
}

TEST_F(AppStoreTest, APageEditorsSnapshotCountsOnlyForTheSelectedItem) {
    auto selected = addSelected(htmlItem("H"));
    auto other = *model.add(htmlItem("Other"), false);
    DesignEditorSnapshot snapshot;
    snapshot.tool = "text";

    // The other item is not selected, so its snapshot neither sets the session's item nor passes a
    // tool to the view.
    view.hooks.onDesignEditorSnapshot(other, snapshot);
    EXPECT_FALSE(store->designEditorSession().itemID());
    EXPECT_TRUE(view.editorTools.empty());

    view.hooks.onDesignEditorSnapshot(selected, snapshot);
    EXPECT_EQ(store->designEditorSession().itemID(), selected);
    EXPECT_EQ(view.editorTools, std::vector<std::string>{"text"});
}

TEST_F(AppStoreTest, CommentModeAndToolReportsSetTheActiveTool) {
    struct Case {
        std::string name;
        std::function<void(CanvasViewHooks&)> report;
        CanvasTool before;
        CanvasTool after;
    };
    // Leaving comment mode goes back to select when the comment tool was active; a different tool
    // such as frame is not overwritten.
    const std::vector<Case> cases = {
        {"comment mode on", [](CanvasViewHooks& h) { h.onCommentModeChange(true); }, CanvasTool::frame,
         CanvasTool::comment},
        {"comment mode off from comment", [](CanvasViewHooks& h) { h.onCommentModeChange(false); },
         CanvasTool::comment, CanvasTool::select},
        {"comment mode off keeps frame", [](CanvasViewHooks& h) { h.onCommentModeChange(false); },
         CanvasTool::frame, CanvasTool::frame},
        {"tool report", [](CanvasViewHooks& h) { h.onToolChange(CanvasTool::shape); }, CanvasTool::select,
         CanvasTool::shape},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        store->setActiveTool(test.before);
        test.report(view.hooks);
        EXPECT_EQ(store->activeTool(), test.after);
    }
}

TEST_F(AppStoreTest, TheWorkspaceControllerIsBuiltOnceAndRedrawsOnPresence) {
    // The controller is made on the first request, not together with the store. Later requests
    // return the same pointer and build nothing more.
    EXPECT_EQ(workspaceUndo.built, 0);
    auto* documents = store->workspaceDocuments();
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(store->workspaceDocuments(), documents);
    EXPECT_EQ(workspaceUndo.built, 1);
    int reloads = view.reloads;
    documents->onPresenceChange();
    EXPECT_EQ(view.reloads, reloads + 1);
    documents->onRemoteContentChange(); // without a project, there are no pages to write
}

TEST_F(AppStoreTest, AScrubSessionOutlivingItsTabDoesNothing) {
    // A copy that lives longer than the store. Its begin() and end() must then send the view no
    // command.
    InspectorScrubSession kept = store->inspectorScrubSession();
    store.reset();
    kept.begin();
    kept.end();
    EXPECT_TRUE(view.commands.empty());
}

TEST(CanvasToolTest, ToolsReadAndWriteTheirTexts) {
    for (auto tool :
         {CanvasTool::select, CanvasTool::text, CanvasTool::frame, CanvasTool::shape, CanvasTool::comment})
        EXPECT_EQ(canvasToolFromString(toString(tool)), tool);
    EXPECT_EQ(toString(CanvasTool::comment), "comment");
    // Reading is exact: "Select" with a capital letter and the unknown "hand" both give no tool.
    EXPECT_FALSE(canvasToolFromString("Select"));
    EXPECT_FALSE(canvasToolFromString("hand"));
}

TEST_F(AppStoreTest, PropertyReviewKeepsTheLatestNamesPerItemAndPublishesOnlyChanges) {
    auto id = *model.add(storyItem("A"), false);
    using Names = std::vector<std::string>;
    struct Case {
        std::string name;
        Names names;
        bool hasEntry;
        int published;
    };
    // An empty list withdraws the entry and publishes if there was one. Lists are compared in
    // sequence, so "size", "label" after "label", "size" counts as a change although the names are
    // the same.
    const std::vector<Case> cases = {
        {"nothing to withdraw", {}, false, 0},
        {"names arrive", {"label", "size"}, true, 1},
        {"same names", {"label", "size"}, true, 0},
        {"order matters", {"size", "label"}, true, 1},
        {"withdrawn", {}, false, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        published.clear();
        view.hooks.onPropertyReview(id, test.names);
        EXPECT_EQ(store->propertyReview().contains(id), test.hasEntry);
        if (test.hasEntry) {
            EXPECT_EQ(store->propertyReview().at(id), test.names);
        }
        EXPECT_EQ(count(Published::propertyReview), test.published);
    }
}

TEST_F(AppStoreTest, PreviewFailuresFollowTheItemsOnThePageShown) {
    model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
    auto id = *model.add(storyItem("A"), false);
    const ArtboardPreviewFailure broke{"The story threw.", "render"};
    struct Case {
        std::string name;
        std::optional<ArtboardPreviewFailure> failure;
        bool recorded;
        int published;
    };
    // Message and kind both count in the comparison: "load" with the same message replaces the
    // "render" record and publishes again. A report without a failure removes the record, and
    // publishes if there was one to remove.
    const std::vector<Case> cases = {
        {"healthy without a record", std::nullopt, false, 0},
        {"fails", broke, true, 1},
        {"same failure again", broke, true, 0},
        {"another kind", ArtboardPreviewFailure{broke.message, "load"}, true, 1},
        {"recovers", std::nullopt, false, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        published.clear();
        view.hooks.onPreviewStateChanged(id, test.failure);
        EXPECT_EQ(store->previewFailures().contains(id), test.recorded);
        if (test.recorded) {
            EXPECT_EQ(store->previewFailures().at(id), *test.failure);
        }
        EXPECT_EQ(count(Published::previewFailures), test.published);
    }

    // Reports of items not on the page shown are stale and ignored.
    model.selectPage(kSecondPage);
    // The last row removed the record, so contains() would turn true if this report were taken in.
    view.hooks.onPreviewStateChanged(id, broke);
    EXPECT_FALSE(store->previewFailures().contains(id));
}

TEST_F(AppStoreTest, AStoppedStoreStartsNoMoreChecksOrRecoveries) {
    // If nothing were pending here, the zero after stopping would prove nothing.
    ASSERT_GT(queue.pendingCount(), 0u);
    store->stopBackgroundWork();
    EXPECT_EQ(queue.pendingCount(), 0u);
    // Goes inactive first so that becoming active is a change. In a running store, the 60 seconds
    // that follow would hold ten health checks.
    ApplicationActivation::shared().setActive(false);
    ApplicationActivation::shared().setActive(true);
    EXPECT_EQ(queue.advance(std::chrono::seconds(60)), 0u) << "coming back to the application starts nothing";
}
