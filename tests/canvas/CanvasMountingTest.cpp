/*
 * Checks which live views and stills a canvas core keeps for the items of its model, with fake
 * views and a recording surface in place of real ones. Model edits, camera moves, and tab and
 * application states lead to passes that add, drop or configure views. The tests read the outcome
 * from the core's registries, the surface's child list, the fakes' counters and the record of the
 * last full pass. Most tests pin one rule; the last mixes such operations at random and compares
 * the model, registries and surface after each step.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>
#include <random>

namespace morvex::test {
namespace {

class CanvasMountingTest : public CanvasCoreTest {};

TEST_F(CanvasMountingTest, EveryItemOfThePageGetsOneViewInStackingOrder) {
    Uuid a = add(storyNode("A", 0, 0));
    Uuid b = add(htmlNode("B", 200, 0));
    Uuid c = add(webNode("C", 400, 0));
    EXPECT_EQ(drawnItems(), (std::vector<Uuid>{a, b, c}));
    EXPECT_EQ(surface.children.back(), &surface.commentsPanel)
        << "every item view lies below the comments panel";
    EXPECT_EQ(FakeFrameView::alive, 3);
    const auto& made = view(b);
    EXPECT_EQ(made.count("configureSnapshotCache"), 1);
    EXPECT_EQ(made.count("showLoadingPreview"), 1);
    ASSERT_FALSE(made.updates.empty());
    EXPECT_EQ(made.frame(), core->screenRect(model.items()[1]));

    // The list runs from back to front, so bringing A to the front moves it from first to last: a,
    // b, c becomes b, c, a.
    model.reorderItems({a}, CanvasModel::StackMove::toFront);
    EXPECT_EQ(drawnItems(), (std::vector<Uuid>{b, c, a}));
}

TEST_F(CanvasMountingTest, RemovalReleasesTheViewAndRedrawsOnlyItsPlace) {
    Uuid a = add(storyNode("A"));
    Uuid b = add(storyNode("B", 300, 0));
    CanvasRect vacated = view(a).frame();
    // A weak reference shows the release itself. A missing registry entry would not reveal that
    // something else still owns the view.
    std::weak_ptr<CanvasFrameView> gone = core->artboards().at(a);
    // The two adds have already caused drawing, so the records are cleared to hold just what the
    // removal causes.
    surface.redrawnAreas.clear();
    surface.wholeRedraws = 0;
    model.remove({a});
    EXPECT_TRUE(gone.expired()) << "the view is dropped, not kept";
    EXPECT_FALSE(mounted(a));
    EXPECT_TRUE(mounted(b));
    // The one area expected is the frame noted before the removal, since the view can no longer be
    // asked for it.
    EXPECT_EQ(surface.redrawnAreas, (std::vector<CanvasRect>{vacated}));
    EXPECT_EQ(surface.wholeRedraws, 0);
    EXPECT_EQ(surface.removedBeforeRelease, 0);
    EXPECT_EQ(core->lastReconcile().items, 1u);
    EXPECT_EQ(core->lastReconcile().removed, 1u);
    EXPECT_EQ(core->lastReconcile().inserted, 0u);
}

TEST_F(CanvasMountingTest, EmptyingThePageRemovesEverythingInOnePass) {
    add(storyNode("A"));
    add(storyNode("B", 200, 0));
    model.clear();
    EXPECT_TRUE(core->artboards().empty());
    EXPECT_TRUE(surface.itemChildren().empty());
    EXPECT_EQ(core->lastReconcile().items, 0u);
    // A count of 2 in the last record shows that one pass took both views; a pass for each item
    // would leave 1 here.
    EXPECT_EQ(core->lastReconcile().removed, 2u);
}

TEST_F(CanvasMountingTest, SwitchingPagesSwapsAllViews) {
    Uuid first = add(storyNode("first"));
    model.addPage();
    Uuid second = add(storyNode("second"));
    EXPECT_FALSE(mounted(first));
    EXPECT_TRUE(mounted(second));
    // The record describes the latest pass alone. Adding the page emptied the canvas in an earlier
    // pass, so mounting the second item had nothing to remove. Selecting the first page below
    // swaps one view for another in a single pass, hence 1 inserted and 1 removed.
    EXPECT_EQ(core->lastReconcile().removed, 0u) << "adding the page already removed the old views";
    model.selectPage(model.pages().front().id);
    EXPECT_TRUE(mounted(first));
    EXPECT_FALSE(mounted(second));
    EXPECT_EQ(core->lastReconcile().inserted, 1u);
    EXPECT_EQ(core->lastReconcile().removed, 1u);
}

TEST_F(CanvasMountingTest, PassWithoutChangesReconfiguresAndRedrawsEverything) {
    Uuid a = add(webNode("A"));
    Uuid b = add(storyNode("B", 200, 0));
    std::size_t updatesA = view(a).updates.size(), updatesB = view(b).updates.size();
    surface.wholeRedraws = 0;
    // With no model change to narrow the work, each view is configured exactly once more and the
    // surface is redrawn as a whole. A pass caused by an added item is more selective, as the
    // structural test below shows.
    core->reload();
    EXPECT_EQ(view(a).updates.size(), updatesA + 1);
    EXPECT_EQ(view(b).updates.size(), updatesB + 1);
    EXPECT_GE(view(a).count("raiseCommentOverlays"), 1);
    EXPECT_EQ(surface.wholeRedraws, 1);
    EXPECT_EQ(core->lastReconcile().inserted, 0u);
    EXPECT_EQ(core->lastReconcile().removed, 0u);
}

TEST_F(CanvasMountingTest, ABatchOfReloadsRunsOnePassAtItsOutermostEnd) {
    Uuid a = add(webNode("A"));
    // Passes are counted through their "reload" samples, so recording must be on. It starts after
    // the first add, which keeps that add's pass out of the count.
    core->performance().start();
    {
        // Batches nest by scope. The end of the inner one leaves its work to the outer one, whose
        // end runs a single pass for the add, the removal and the fit together. Until then the
        // registry still holds the old views, so code inside a batch can't expect a new item to
        // have one.
        CanvasViewCore::ReloadBatch outer(*core);
        Uuid b = add(webNode("B", 200, 0));
        {
            CanvasViewCore::ReloadBatch inner(*core);
            model.remove({a});
            core->fitAll();
        }
        EXPECT_EQ(core->performance().samples().count("reload"), 0u) << "an inner batch passes nothing";
        EXPECT_TRUE(mounted(a)) << "nothing changes on the canvas until the batch ends";
        EXPECT_FALSE(mounted(b));
    }
    EXPECT_EQ(core->performance().samples().at("reload").size(), 1u);
    EXPECT_FALSE(mounted(a));
    EXPECT_EQ(core->artboards().size(), 1u);

    // A batch that asked for nothing passes nothing.
    { CanvasViewCore::ReloadBatch idle(*core); }
    EXPECT_EQ(core->performance().samples().at("reload").size(), 1u);
}

TEST_F(CanvasMountingTest, StructuralPassSkipsUnchangedPagesAndFramesButNotStories) {
    Uuid web = add(webNode("web"));
    Uuid html = add(htmlNode("html", 200, 0));
    Uuid story = add(storyNode("story", 400, 0));
    core->syncArtboardFrames(false);
    // The counts are taken after the sync above, so updates it may cause are not mistaken for
    // those of the next add.
    std::size_t webUpdates = view(web).updates.size(), htmlUpdates = view(html).updates.size(),
                storyUpdates = view(story).updates.size();
    // An added item causes a structural pass. The unchanged web page and HTML frame keep their
    // counts, while the story gains one update although nothing about it changed.
    add(storyNode("new", 600, 0));
    EXPECT_EQ(view(web).updates.size(), webUpdates);
    EXPECT_EQ(view(html).updates.size(), htmlUpdates);
    EXPECT_EQ(view(story).updates.size(), storyUpdates + 1);
    // A web page whose size changed with the same commit is configured again.
    CanvasEditSnapshot changed = model.snapshot();
    for (auto& node : changed.nodes)
        if (node.id == web) node.width = 300;
    // The extra node makes this commit structural as well, so the resized page has to be picked
    // out in a pass that skips the unchanged HTML frame.
    changed.nodes.push_back(storyNode("another", 800, 0));
    model.restoreSnapshot(changed);
    EXPECT_EQ(view(web).updates.size(), webUpdates + 1);
    EXPECT_EQ(view(html).updates.size(), htmlUpdates);
}

TEST_F(CanvasMountingTest, LiveReloadTakesTheMatchingStoriesPagesAndItems) {
    Uuid a = add(storyNode("a", 0, 0));
    Uuid b = add(storyNode("b", 200, 0));
    LiveDesignPageContent content;
    // The same story id as that of the story titled "a", so one id selects both items in the first
    // case.
    content.storyID = "a--primary";
    Uuid page = add(CanvasNode::make("page", 400, 0, 100, 100, content));
    Uuid web = add(webNode("web", 0, 200));
    Uuid frame = add(htmlNode("frame", 200, 200));
    using StoryIDs = std::optional<std::set<std::string>>;
    using ItemIDs = std::optional<std::set<Uuid>>;
    // A missing set and an empty set mean different things. With both missing, everything except
    // HTML frames reloads; an empty set is a filter that matches nothing. When one set is given,
    // the missing one adds no items: ids {web, b} without story ids reload exactly those two.
    struct Case {
        const char* name;
        StoryIDs storyIDs;
        ItemIDs itemIDs;
        std::set<Uuid> reloaded;
    };
    const Case cases[] = {
        {"by story id: the story and the page built from it",
         std::set<std::string>{"a--primary"},
         std::nullopt,
         {a, page}},
        {"by item id", std::nullopt, std::set<Uuid>{web, b}, {web, b}},
        {"empty sets match nothing", std::set<std::string>{}, std::set<Uuid>{}, {}},
        {"everything but HTML frames", std::nullopt, std::nullopt, {a, b, page, web}},
        {"not even by id", std::nullopt, std::set<Uuid>{frame}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes' counters grow across the cases, so each case compares against its own
        // starting values.
        std::map<Uuid, std::pair<std::size_t, std::size_t>> before;
        for (const auto& id : {a, b, page, web, frame})
            before[id] = {view(id).retriesAfterUpdates.size(), view(id).updates.size()};
        core->reloadLiveStoryPreviews(c.storyIDs, c.itemIDs);
        std::set<Uuid> reloaded;
        for (const auto& [id, counts] : before) {
            const auto& made = view(id);
            bool retried = made.retriesAfterUpdates.size() == counts.first + 1;
            // The two counters must move together: a retry without an update would forget the old
            // load and start no new one.
            EXPECT_EQ(retried, made.updates.size() == counts.second + 1)
                << "a forgotten load is loaded again";
            if (retried) reloaded.insert(id);
        }
        EXPECT_EQ(reloaded, c.reloaded);
    }
}

TEST_F(CanvasMountingTest, DeletingTheSelectedItemClearsTheSelection) {
    Uuid a = add(storyNode("A"));
    std::vector<std::optional<Uuid>> reported;
    hooks.onSelectionChange = [&](const std::optional<Uuid>& id) { reported.push_back(id); };
    core->select(a, false);
    model.remove({a});
    EXPECT_FALSE(core->selectedID());
    EXPECT_TRUE(core->selectedNodeIDs().empty());
    // Exactly two reports are expected: the selection of A, then its clearing by the removal.
    EXPECT_EQ(reported, (std::vector<std::optional<Uuid>>{a, std::nullopt}));
}

TEST_F(CanvasMountingTest, PlayModeEndsWhenThePlayingItemLeaves) {
    Uuid a = add(storyNode("A"));
    core->setPlayingItem(a);
    EXPECT_TRUE(view(a).isPlaying());
    model.remove({a});
    EXPECT_FALSE(core->playingItemID());
    EXPECT_FALSE(mounted(a));
}

TEST_F(CanvasMountingTest, HiddenTabKeepsOnlyProtectedViews) {
    Uuid selected = add(storyNode("selected"));
    Uuid playing = add(storyNode("playing", 200, 0));
    Uuid busy = add(storyNode("busy", 400, 0));
    Uuid leased = add(storyNode("leased", 600, 0));
    Uuid plain = add(storyNode("plain", 800, 0));
    // Playing selects the played item; the other selected item joins it after.
    core->setPlayingItem(playing);
    core->setCanvasSelection({selected, playing});
    // Each of four items has its own reason to stay: selection, play, this flag on the view, and
    // an entry among the leases. The plain item has none, so it is the one to lose its view.
    view(busy).owns = true;
    // In a hidden tab the entry itself protects, whatever its count. Under suspension the count
    // matters, and 0 protects nothing, as the next test shows.
    core->componentCaptureLeases()[leased] = 0;
    std::size_t lastPassItems = core->lastReconcile().items;

    core->setDocumentPresented(false);
    EXPECT_TRUE(mounted(selected));
    EXPECT_TRUE(mounted(playing));
    EXPECT_TRUE(mounted(busy));
    EXPECT_TRUE(mounted(leased)) << "a lease with count 0 still protects in a hidden tab";
    EXPECT_FALSE(mounted(plain));
    EXPECT_TRUE(core->viewportLiveFrameIDs().empty());
    EXPECT_EQ(core->lastReconcile().items, lastPassItems) << "the reduced pass writes no record";

    core->setDocumentPresented(true);
    EXPECT_TRUE(mounted(plain));
    EXPECT_FALSE(core->viewportLiveFrameIDs().empty());
}

TEST_F(CanvasMountingTest, SuspensionShowsStillsAndPausesAllButLeasedViews) {
    Uuid selected = add(storyNode("selected"));
    Uuid zeroLease = add(storyNode("zero lease", 200, 0));
    core->select(selected, false);
    core->componentCaptureLeases()[zeroLease] = 0;
    auto still = std::make_shared<FakeStillView>();
    still->image = std::make_shared<FakeImage>();
    // Starts hidden, so its showing later can only come from the suspension.
    still->setHidden(true);
    core->setStillView(selected, still);

    core->setApplicationActivity(ApplicationActivity::suspended);
    EXPECT_FALSE(still->isHidden());
    EXPECT_EQ(view(selected).suspended, true);
    // The view is handed the very image of its still. The other item has no still, so its view is
    // suspended with a null image.
    EXPECT_EQ(view(selected).suspendedImage, still->image);
    EXPECT_EQ(view(zeroLease).suspended, true) << "a count of 0 holds no lease";
    EXPECT_EQ(view(zeroLease).suspendedImage, nullptr);
}

TEST_F(CanvasMountingTest, CaptureLeaseMountsAndResumesInAReducedPass) {
    Uuid leased = add(storyNode("leased"));
    Uuid elsewhere = Uuid::random();
    core->setDocumentPresented(false);
    EXPECT_FALSE(mounted(leased));
    // Both leases are in place before the activity change, whose pass reads them. The canvas is
    // then hidden and suspended at once, and a count of 1 still mounts the item and keeps its view
    // running.
    core->componentCaptureLeases()[leased] = 1;
    core->componentCaptureLeases()[elsewhere] = 1;
    core->setApplicationActivity(ApplicationActivity::suspended);
    ASSERT_TRUE(mounted(leased));
    EXPECT_EQ(view(leased).suspended, false);
    EXPECT_FALSE(view(leased).updates.empty()) << "configured";
    EXPECT_EQ(core->artboards().size(), 1u) << "a lease off the page mounts nothing";
}

TEST_F(CanvasMountingTest, StaleStillsAreForgottenInAReducedPass) {
    Uuid a = add(storyNode("A"));
    auto still = std::make_shared<FakeStillView>();
    core->setStillView(a, still);
    core->thumbnailKeys()[a] = "key";
    // The cache entry uses the same key as the item's thumbnail key. A byte count of 0 at the end
    // shows that the markup went along with the still and the key.
    core->componentHTMLCache().insert("<p>x</p>", a, "key");
    // Hiding the tab first makes the removal below go through a reduced pass, which has to clean
    // up after missing items as a full one does.
    core->setDocumentPresented(false);
    model.remove({a});
    EXPECT_TRUE(core->thumbnails().empty());
    EXPECT_TRUE(core->thumbnailKeys().empty());
    EXPECT_EQ(core->componentHTMLCache().byteCount(), 0u);
    EXPECT_TRUE(surface.itemChildren().empty());
}

TEST_F(CanvasMountingTest, StillsArePlacedAndRankedWithTheirItems) {
    Uuid a = add(storyNode("A"));
    Uuid b = add(storyNode("B", 200, 0));
    auto still = std::make_shared<FakeStillView>();
    core->setStillView(a, still);
    core->reload();
    EXPECT_EQ(still->frame(), core->screenRect(model.items().front()));
    auto children = surface.itemChildren();
    // Children are listed from back to front, so a smaller position means further behind.
    auto at = [&](const CanvasSubview* view) { return std::find(children.begin(), children.end(), view); };
    EXPECT_LT(at(still.get()), at(&view(b))) << "the still of the back item stays behind the front one";
}

TEST_F(CanvasMountingTest, SnapshotWorkerIsReplacedOnceItsMarkupIsCaptured) {
    enableComponentPreviews();
    // At x 5000 the item lies off screen, where its view serves to capture markup rather than to
    // be looked at.
    Uuid offScreen = add(storyNode("component", 5000, 0));
    ASSERT_TRUE(view(offScreen).isSnapshotWorker());
    std::weak_ptr<CanvasFrameView> worker = core->artboards().at(offScreen);
    // Stored under the item's current thumbnail key, so the capture counts as up to date. Focusing
    // the item then has to give a new view showing this markup, not the old worker brought on
    // screen.
    core->componentHTMLCache().insert("<p>captured</p>", offScreen, core->thumbnailKeys().at(offScreen));
    core->focusPerformanceFrame(offScreen, 1);
    ASSERT_TRUE(mounted(offScreen));
    EXPECT_TRUE(worker.expired());
    EXPECT_EQ(view(offScreen).setup.staticHTML, "<p>captured</p>");
    EXPECT_FALSE(view(offScreen).isSnapshotWorker());
}

// A long random run of edits, camera moves and tab states: after every step
// each item of the page is live or shows its still, never both and never
// neither, and no view outlives its place.
TEST_F(CanvasMountingTest, RandomEditsKeepViewsMatchingThePage) {
    // The fixed seed repeats the same run, so a failing step number can be replayed. The mapping
    // to ranges is left to the standard library, so another library may give another sequence.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Empty when the page has no items. Removal, reordering and resizing then do nothing, while
    // selection and play take the empty value as a request to clear.
    auto anyItem = [&]() -> std::optional<Uuid> {
        auto items = model.items();
        if (items.empty()) return std::nullopt;
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))].id;
    };
    surface.size = {1200, 800};
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Three of the twelve outcomes add an item and one removes an item, so pages tend to fill
        // up as the run goes on.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: {
            // Positions run from -2000 to 1999 on each axis against a surface of 1200 by 800, so
            // many items start out of sight.
            double x = pick(4000) - 2000, y = pick(4000) - 2000;
            // One third HTML frames; the remaining two thirds split evenly, which makes one third
            // stories and one third web pages.
            CanvasNode node = pick(3) == 0 ? htmlNode("h", x, y)
                              : pick(2)    ? storyNode("s", x, y)
                                           : webNode("w", x, y);
            if (pick(5) == 0) node.canvasKind = HTMLCanvasKind::text;
            add(node);
            break;
        }
        case 3:
            if (auto id = anyItem()) model.remove({*id});
            break;
        case 4:
            if (auto id = anyItem())
                model.reorderItems({*id}, pick(2) ? CanvasModel::StackMove::toFront
                                                  : CanvasModel::StackMove::backward);
            break;
        case 5:
            if (auto id = anyItem())
                model.setNodeWorldFrame(*id, {double(pick(3000)), 0, 50 + double(pick(400)), 80});
            break;
        case 6: {
            ScrollInput scroll;
            scroll.dx = pick(400) - 200;
            scroll.dy = pick(400) - 200;
            scroll.modifiers.command = pick(3) == 0;
            // With the command modifier the vertical range of -200 to 199 shrinks to -10 to 9.95.
            scroll.dy = scroll.modifiers.command ? scroll.dy / 20 : scroll.dy;
            core->scrollWheel(scroll);
            break;
        }
        case 7:
            // One time in four a page is added; otherwise a page is selected, which may be the
            // current one.
            if (pick(4) == 0)
                model.addPage();
            else
                model.selectPage(
                    model.pages()[static_cast<std::size_t>(pick(static_cast<int>(model.pages().size())))].id);
            break;
        case 8:
            core->select(anyItem(), false);
            break;
        case 9:
            core->setDocumentPresented(pick(3) != 0);
            break;
        case 10: {
            ApplicationActivity activities[] = {ApplicationActivity::active,
                                                ApplicationActivity::backgroundGrace,
                                                ApplicationActivity::suspended};
            core->setApplicationActivity(activities[pick(3)]);
            break;
        }
        case 11:
            core->setPlayingItem(pick(2) ? anyItem() : std::nullopt);
            break;
        }
        // Work that a step has put on the queue must finish before the checks, or they would see a
        // state still in transition.
        queue.runPending();

        auto items = model.items();
        std::set<Uuid> pageIDs;
        for (const auto& item : items)
            pageIDs.insert(item.id);
        std::set<Uuid> mountedIDs;
        for (const auto& [id, view] : core->artboards())
            mountedIDs.insert(id);
        // A view held by anything besides the registry would push the number alive above the
        // registry's size.
        ASSERT_EQ(FakeFrameView::alive, static_cast<int>(core->artboards().size())) << "a view leaked";
        // Each live view and each still, hidden or not, must account for one child of the surface.
        ASSERT_EQ(surface.itemChildren().size(), core->artboards().size() + core->thumbnails().size())
            << "the tree and the registries differ";
        for (const auto& [id, still] : core->thumbnails())
            ASSERT_TRUE(pageIDs.contains(id)) << "a still of an item not on the page";
        ASSERT_EQ(surface.children.back(), &surface.commentsPanel);
        ASSERT_EQ(surface.removedBeforeRelease, 0) << "a view left the tree with its page still running";
        for (const auto& id : mountedIDs)
            ASSERT_TRUE(pageIDs.contains(id)) << "a view of an item not on the page";
        bool full =
            core->isDocumentPresented() && core->applicationActivity() != ApplicationActivity::suspended;
        // A hidden or suspended canvas may leave items without a view or still, so the checks
        // below hold for full passes alone. Those above hold in each state.
        if (!full) continue;
        std::vector<Uuid> pageOrder;
        for (const auto& item : items) {
            bool live = mountedIDs.contains(item.id);
            auto still = core->thumbnails().find(item.id);
            bool stillShown = still != core->thumbnails().end() && !still->second->isHidden();
            // Exactly one must be true: an item is live or listed as rasterized, not both and not
            // neither.
            ASSERT_NE(live, core->rasterizedFrameIDs().contains(item.id)) << item.title;
            ASSERT_TRUE(live || stillShown) << "an item is blank: " << item.title;
            if (!live) continue;
            pageOrder.push_back(item.id);
            ASSERT_EQ(view(item.id).frame(), core->screenRect(item)) << item.title;
        }
        // The expected order skips items that are not live, so this compares the stacking of the
        // live views among themselves.
        ASSERT_EQ(drawnItems(), pageOrder);
    }
}

} // namespace
} // namespace morvex::test
