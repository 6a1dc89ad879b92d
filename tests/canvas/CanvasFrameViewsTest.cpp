/*
 * Calls the callbacks that the core installs on each canvas item's view and checks what comes out
 * in the model, the caches and the hooks. A test adds a node, fetches its fake view by id and
 * calls a callback as a gesture or a finished capture would. Positions go in as view coordinates
 * and are read back from the model in canvas units. Edits are seen through a hook that a test has
 * to install before it acts.
 */
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

class CanvasFrameViewsTest : public CanvasCoreTest {
  protected:
    std::vector<std::pair<std::string, std::string>> edits;
    // The state handed over with each edit, at the same index as in edits, so a test can restore
    // it and see what an undo brings back.
    std::vector<CanvasEditSnapshot> befores;
    // Called by the tests that count edits, before they act: until then both lists stay empty
    // whatever happens to the model.
    void recordEdits() {
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot& before, const std::string& name) {
            // The comparison is with the model as it stands when the hook fires, so "changed" also
            // shows that the edit was announced after it was applied.
            edits.emplace_back(name, before == model.snapshot() ? "unchanged" : "changed");
            befores.push_back(before);
        };
    }
};

TEST_F(CanvasFrameViewsTest, ConstructionArgumentsByKind) {
    struct Case {
        const char* name;
        CanvasNode node;
        double renderingScale;
    };
    CanvasNode looseLayer = textLayer("loose");
    CanvasNode page = CanvasNode::make("page", 0, 0, 100, 100, LiveDesignPageContent{});
    const Case cases[] = {
        {"HTML frame", htmlNode("frame"), 2},
        {"loose HTML layer", looseLayer, 4},
        {"story", storyNode("story"), 4},
        {"web page", webNode("web"), 4},
        {"design page", page, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uuid id = add(c.node);
        EXPECT_EQ(view(id).setup.canvasRenderingScale, c.renderingScale);
        EXPECT_FALSE(view(id).setup.isolateComponentStorage) << "component previews are off";
        EXPECT_FALSE(view(id).setup.staticHTML);
        model.remove({id});
    }
}

TEST_F(CanvasFrameViewsTest, OffScreenComponentsAreBuiltAsSnapshotWorkers) {
    Uuid onScreen = add(storyNode("on screen"));
    Uuid offScreen = add(storyNode("off screen", 9000, 0));
    // Just as far to the right as the off-screen story, which shows that position alone does not
    // make a view a worker.
    Uuid page = add(webNode("web page", 9000, 500));
    EXPECT_FALSE(view(onScreen).setup.snapshotWorker);
    EXPECT_TRUE(view(offScreen).setup.snapshotWorker);
    EXPECT_FALSE(view(page).setup.snapshotWorker) << "only components are workers";
}

TEST_F(CanvasFrameViewsTest, CapturedMarkupWithComponentPreviewsOn) {
    enableComponentPreviews();
    Uuid cached = Uuid::random(), leased = Uuid::random();
    for (const auto& id : {cached, leased})
        core->componentHTMLCache().insert("<p>" + id.toString(), id, "");
    // Both items get the same kind of markup, so the lease is what sets them apart when the views
    // are set up again.
    core->componentCaptureLeases()[leased] = 2;
    auto node = [](const Uuid& id, double x) {
        auto n = storyNode("c", x, 0);
        n.id = id;
        return n;
    };
    add(node(cached, 0));
    add(node(leased, 200));
    EXPECT_FALSE(core->componentHTMLCache().contains(cached)) << "captured for no key of the item";
    // The keys are looked up by item, so this second round has to follow both adds. The views
    // exist by then, and the reload below is needed before their setup can reflect the cache.
    for (const auto& id : {cached, leased})
        core->componentHTMLCache().insert("<p>" + id.toString(), id, core->thumbnailKeys().at(id));
    core->reload();
    EXPECT_EQ(view(cached).setup.staticHTML, "<p>" + cached.toString());
    EXPECT_TRUE(view(cached).setup.isolateComponentStorage);
    EXPECT_FALSE(view(leased).setup.staticHTML) << "a capture needs the live story";
    EXPECT_EQ(core->staticBrowserReuseCount(), 0) << "no pooled web view to reuse";
}

TEST_F(CanvasFrameViewsTest, ResizeCorrectsForTheTitleStrip) {
    recordEdits();
    // zoom() takes a factor, not a target, so the wanted 0.5 is divided by the present scale.
    // Zooming about the camera's translation keeps the canvas origin in place on screen.
    core->zoom(0.5 / core->camera().scale, core->camera().translation);
    ASSERT_DOUBLE_EQ(core->camera().scale, 0.5);
    Uuid frame = add(storyNode("frame"));
    Uuid loose = add(textLayer("loose"));
    struct Case {
        const char* name;
        Uuid id;
        double reportedHeight;
        double height;
    };
    // Heights are reported in view points at scale 0.5. A frame's includes a title strip of 26
    // points: (126 - 26) / 0.5 = 200. A loose layer has none: 126 / 0.5 = 252. A report of 20 is
    // less than the strip alone, and the height stops at 1 instead of going negative.
    const Case cases[] = {
        {"frame", frame, 126, 200},
        {"loose layer", loose, 126, 252},
        {"shorter than the title strip", frame, 20, 1},
    };
    CanvasPoint origin = core->camera().toView(CanvasPoint{10, 20});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view(c.id).callbacks.onResize(c.id, {origin.x, origin.y, 60, c.reportedHeight});
        auto frames = model.resolvedFrames();
        EXPECT_EQ(frames.at(c.id), (CanvasRect{10, 20, 120, c.height}));
    }
    EXPECT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits.front(), (std::pair<std::string, std::string>{"Resize canvas layer", "changed"}));
}

TEST_F(CanvasFrameViewsTest, MoveConvertsTheOriginIntoTheCanvas) {
    recordEdits();
    Uuid a = add(storyNode("A", 0, 0, 80, 60));
    core->zoom(2 / core->camera().scale, core->camera().translation);
    core->scrollWheel(ScrollInput{});
    ASSERT_EQ(core->camera(), (CanvasCamera{2, {100, 90}}));
    // The camera maps a canvas point to point * 2 + (100, 90), so (300, 190) comes back as ((300 -
    // 100) / 2, (190 - 90) / 2) = (100, 50).
    view(a).callbacks.onMove(a, {300, 190});
    EXPECT_EQ(model.resolvedFrames().at(a), (CanvasRect{100, 50, 80, 60}));
    EXPECT_EQ(edits, (std::vector<std::pair<std::string, std::string>>{{"Move canvas layer", "changed"}}));
    // The id passed in decides which item moves, not the view whose callback is called.
    view(a).callbacks.onMove(Uuid::random(), {0, 0});
    EXPECT_EQ(edits.size(), 1u) << "an unknown item changes nothing";
}

TEST_F(CanvasFrameViewsTest, OptionDragDuplicateIsOneUndoStep) {
    recordEdits();
    Uuid source = add(storyNode("source", 0, 0, 80, 60));
    std::optional<Uuid> copyID;
    // Copies the one item present under a new id, so both can live in the model. The id is kept
    // outside as well, because the drag's begin returns a view.
    hooks.onOptionDuplicate = [&](const Uuid&) -> std::optional<Uuid> {
        auto copy = model.items().front();
        copy.id = Uuid::random();
        copy.title = "copy";
        copyID = model.add(copy, false);
        return copyID;
    };
    CanvasFrameView* copyView = view(source).callbacks.onOptionDragBegin(source);
    ASSERT_NE(copyView, nullptr);
    EXPECT_EQ(copyView->itemID(), copyID);
    CanvasPoint drop = core->camera().toView(CanvasPoint{200, 0});
    copyView->callbacks.onOptionDragEnd(*copyID, drop);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, "Duplicate canvas object");
    EXPECT_EQ(model.resolvedFrames().at(*copyID).x, 200);
    // The one step's before state is the document without the copy, so undo removes it.
    model.restoreSnapshot(befores[0]);
    EXPECT_EQ(model.items().size(), 1u);
    // The drag has already ended, so this second end finds nothing in progress.
    view(source).callbacks.onOptionDragEnd(source, {0, 0});
    EXPECT_EQ(edits.size(), 1u) << "no drag, no edit";
}

TEST_F(CanvasFrameViewsTest, OptionDragWithoutACopyAnswersNone) {
    Uuid source = add(storyNode("source"));
    // No hook is installed yet; the next attempt has one that declines. Both give a null view,
    // which tells the caller that there is no copy to drag.
    EXPECT_EQ(view(source).callbacks.onOptionDragBegin(source), nullptr);
    hooks.onOptionDuplicate = [](const Uuid&) { return std::optional<Uuid>{}; };
    EXPECT_EQ(view(source).callbacks.onOptionDragBegin(source), nullptr);
}

TEST_F(CanvasFrameViewsTest, CollaboratorsHoldItemsAndSeeTheInteraction) {
    Uuid a = add(storyNode("A"));
    std::vector<std::string> blocked;
    int presence = 0;
    core->presenceHooks.onWorkspaceInteractionBlocked = [&](const std::string& name) {
        blocked.push_back(name);
    };
    core->presenceHooks.onWorkspacePresenceChange = [&] { ++presence; };
    EXPECT_TRUE(view(a).callbacks.canBeginWorkspaceInteraction());
    core->workspaceEditOwners()[a] = "Ada";
    EXPECT_FALSE(view(a).callbacks.canBeginWorkspaceInteraction());
    // Asked again because each refusal reports the holder's name anew, which the two equal entries
    // below confirm.
    EXPECT_FALSE(view(a).callbacks.canBeginWorkspaceInteraction());
    EXPECT_EQ(blocked, (std::vector<std::string>{"Ada", "Ada"}));

    // The preview takes a rectangle as it appears on screen and stores it in canvas units, so the
    // item's own screen rectangle has to come back as its frame.
    CanvasRect onScreen = core->screenRect(model.items().front());
    view(a).callbacks.onInteractionPreview(CanvasInteraction::Kind::resize, onScreen);
    ASSERT_TRUE(core->workspaceInteraction());
    EXPECT_EQ(core->workspaceInteraction()->frame, (CanvasRect{0, 0, 100, 100}));
    view(a).callbacks.onInteractionPreview(std::nullopt, std::nullopt);
    EXPECT_FALSE(core->workspaceInteraction());
    EXPECT_EQ(presence, 2);
}

TEST_F(CanvasFrameViewsTest, LinksAndReferencesUseUpperCaseIds) {
    auto card = storyNode("Card");
    // Parsed from lower case and rich in letters, so a link that kept the case of the input would
    // differ from the expected one.
    card.id = *Uuid::parse("abcdef01-2345-6789-abcd-ef0123456789");
    Uuid a = add(card);
    std::string link = *view(a).callbacks.onCopyLink(a);
    EXPECT_EQ(link, "morvex://document/" + model.documentID().toString() +
                        "/artboard/ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ(view(a).callbacks.onCopyReference(a), model.artboardReference(a));
    EXPECT_EQ(view(a).callbacks.onCopyReference(Uuid::random()), std::nullopt);
}

TEST_F(CanvasFrameViewsTest, ChromeButtonsReachTheStore) {
    Uuid a = add(storyNode("A"));
    std::vector<std::string> asked;
    hooks.onDuplicateRequested = [&](const Uuid&) { asked.push_back("duplicate"); };
    hooks.onOpenStoryRequested = [&](const Uuid&) { asked.push_back("open story"); };
    hooks.onPreviewRecoveryRequested = [&](const Uuid&) { asked.push_back("retry"); };
    hooks.onPropertyReview = [&](const Uuid&, const std::vector<std::string>& keys) {
        asked.push_back("review " + keys.front());
    };
    hooks.onPreviewStateChanged = [&](const Uuid&, const std::optional<ArtboardPreviewFailure>& failure) {
        asked.push_back(failure ? "failed " + failure->kind : "healthy");
    };
    auto& callbacks = view(a).callbacks;
    callbacks.onDuplicate(a);
    // This callback and onPreviewHelp have no hook installed here, and neither leaves an entry in
    // the list.
    callbacks.onCopyToHTML(a);
    callbacks.onOpenStory(a);
    callbacks.onPreviewHelp(a);
    callbacks.onPreviewRecovery(a);
    callbacks.onPropertyReview(a, {"label"});
    callbacks.onPreviewState(a, ArtboardPreviewFailure{"Broke", "render"});
    callbacks.onPreviewState(a, std::nullopt);
    EXPECT_EQ(asked, (std::vector<std::string>{"duplicate", "open story", "retry", "review label",
                                               "failed render", "healthy"}));
    callbacks.onPlayToggle(a);
    EXPECT_EQ(core->playingItemID(), a);
    callbacks.onPlayToggle(a);
    EXPECT_FALSE(core->playingItemID());
}

TEST_F(CanvasFrameViewsTest, ThumbnailArrival) {
    Uuid story = add(storyNode("story"));
    Uuid page = add(htmlNode("page", 200, 0));
    auto storyStill = std::make_shared<FakeStillView>();
    auto pageStill = std::make_shared<FakeStillView>();
    core->setStillView(story, storyStill);
    core->setStillView(page, pageStill);
    core->reload();

    // A null image stands for a failed capture. With no earlier image to show, the still is marked
    // as failed and offers a retry; a later image clears the mark.
    view(page).callbacks.onThumbnailReady(nullptr);
    EXPECT_TRUE(pageStill->failed);
    EXPECT_EQ(pageStill->placeholder, "Preview unavailable · Click to retry");
    auto image = std::make_shared<FakeImage>();
    view(page).callbacks.onThumbnailReady(image);
    EXPECT_FALSE(pageStill->failed);
    view(page).callbacks.onThumbnailReady(nullptr);
    EXPECT_FALSE(pageStill->failed) << "an older image stays";
    EXPECT_EQ(pageStill->image, image);

    view(story).callbacks.onThumbnailReady(nullptr);
    EXPECT_EQ(storyStill->image, nullptr);
    view(story).callbacks.onThumbnailReady(image);
    EXPECT_EQ(storyStill->image, image);
    EXPECT_EQ(storyStill->placeholder, "Preparing preview…");
}

TEST_F(CanvasFrameViewsTest, ControlsTheViewReadFromItsPageAreCachedWithItsThumbnail) {
    Uuid story = add(storyNode("story"));
    core->setStillView(story, std::make_shared<FakeStillView>());
    core->reload();
    std::vector<Uuid> changed;
    hooks.onStoryControlMetadataChanged = [&](const Uuid& id) { changed.push_back(id); };
    StoryControlMetadata controls;
    StoryControl label;
    label.id = label.name = "label";
    label.kind = "text";
    controls.args.push_back(label);
    core->metadataPriorityIDs().insert(story);
    // The view holds what it read from its page; the core's cache takes it over when a thumbnail
    // with an image arrives.
    view(story).cachedStoryControlMetadata = controls;

    view(story).callbacks.onThumbnailReady(nullptr);
    EXPECT_FALSE(core->storyControlsCache().cachedStoryControls(story)) << "a failed capture keeps nothing";
    EXPECT_TRUE(core->metadataPriorityIDs().contains(story));

    auto image = std::make_shared<FakeImage>();
    view(story).callbacks.onThumbnailReady(image);
    // The second delivery finds equal controls in the cache, so the hook must not be called again.
    view(story).callbacks.onThumbnailReady(image);
    EXPECT_EQ(core->storyControlsCache().cachedStoryControls(story), controls);
    EXPECT_FALSE(core->metadataPriorityIDs().contains(story)) << "its controls are no longer wanted";
    EXPECT_EQ(changed, std::vector<Uuid>{story}) << "the same controls again tell no one";
}

TEST_F(CanvasFrameViewsTest, AStillAskedForItsControlsWaitsForTheNoticeToLiftWithoutAPass) {
    // Storybook is down: stories stay stills and every read of their controls fails.
    bool offline = true;
    // Reads offline by reference, so flipping it changes the next answer, but the core has to be
    // made to ask again, which refreshPreviewNotices() does further down.
    hooks.previewNoticeForItem = [&](const CanvasNode&) -> std::optional<PreviewNotice> {
        if (!offline) return std::nullopt;
        return PreviewNotice{"Offline", "Storybook stopped", "bolt", false, {}, true, {}};
    };
    // Far off screen, so being in sight cannot be what mounts it at the end.
    Uuid story = add(storyNode("story", 9000, 0));
    queue.runPending();
    ASSERT_FALSE(mounted(story));
    ASSERT_TRUE(core->thumbnails().contains(story));

    std::vector<std::string> failures;
    // Starts a read, moves the queue's clock on by the read delay and runs what is due, so the
    // failure has been recorded by the time this returns.
    auto read = [&] {
        auto pending = core->storyControlsCache().readStoryControls(
            story, "button--primary", [&](Result<StoryControlMetadata> result) {
                if (!result) failures.push_back(result.error().code);
            });
        queue.advance(StoryControlsCache::kReadDelay);
        queue.runPending();
        return pending;
    };
    core->performance().start();
    auto first = read();
    auto second = read();
    auto third = read();
    EXPECT_EQ(passCount(), 0u) << "the notice holds the capture back, whoever asks";
    EXPECT_EQ(failures.size(), 3u);
    // Three failures do not take the story off the wanted list, and the list is why it is mounted
    // once the notice is gone.
    EXPECT_TRUE(core->metadataPriorityIDs().contains(story));

    offline = false;
    core->refreshPreviewNotices();
    queue.runPending();
    EXPECT_EQ(passCount(), 1u);
    EXPECT_TRUE(mounted(story)) << "the story the inspector asked for runs live once the notice lifts";
}

TEST_F(CanvasFrameViewsTest, ThumbnailFromAViewNoLongerMountedIsIgnored) {
    auto node = storyNode("story");
    Uuid story = add(node);
    auto still = std::make_shared<FakeStillView>();
    core->setStillView(story, still);
    // Keeps the removed view alive, so its late callback can still be called and its address
    // cannot pass to the new view. The same node is added again under the same id, so the id alone
    // cannot tell the two views apart.
    std::shared_ptr<CanvasFrameView> old = core->artboards().at(story);
    model.remove({story});
    add(node);
    ASSERT_NE(core->artboards().at(story), old);
    old->callbacks.onThumbnailReady(std::make_shared<FakeImage>());
    EXPECT_EQ(still->image, nullptr);
    old.reset();
}

TEST_F(CanvasFrameViewsTest, ARetriedPreviewForgetsItsFailureBeforeItLoadsAgain) {
    Uuid story = add(storyNode("story"));
    core->componentHTMLCache().insert("<p>stale</p>", story, "");
    // The fake notes how many updates it had seen when it was told to retry. A number equal to
    // this count shows that the retry came before the update.
    auto updates = view(story).updates.size();

    core->retryItemPreview(story);
    EXPECT_EQ(view(story).retriesAfterUpdates, std::vector<std::size_t>{updates});
    EXPECT_EQ(view(story).updates.size(), updates + 1) << "the view is updated after it forgot";
    EXPECT_FALSE(core->componentHTMLCache().contains(story));

    core->retryItemPreview(Uuid::random());
    EXPECT_EQ(view(story).retriesAfterUpdates.size(), 1u) << "an unknown item retries nothing";
}

TEST_F(CanvasFrameViewsTest, StorySizesReachTheModelOnlyForTheCurrentRequest) {
    Uuid a = model.add(storyNode("A"), true).value();
    auto request = model.pendingStorySizes().at(a);
    // An answer that does not carry the pending request's id is dropped, and the item keeps its
    // width of 100.
    view(a).callbacks.onStorySize(a, Uuid::random(), {10, 10});
    EXPECT_EQ(model.resolvedFrames().at(a).width, 100);
    view(a).callbacks.onStorySize(a, request, {320, 240});
    EXPECT_EQ(model.resolvedFrames().at(a), (CanvasRect{0, 0, 320, 240}));
}

} // namespace
} // namespace morvex::test
