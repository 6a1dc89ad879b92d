/*
 * Checks how the core configures its frame views: static or live rendering, suspension, the
 * snapshot worker flag, the update record, pins and editor state. Tests set conditions on fake
 * views, on the core's maps or on hooks, then cause a reload or model change and read what the
 * view received. Values written directly into a map or hook take effect at the next such pass,
 * which is why reload() often follows them.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>

namespace morvex::test {
namespace {

class CanvasConfigureTest : public CanvasCoreTest {
  protected:
    // Needs a view that has had at least one update, since back() on an empty list is undefined.
    const FrameViewUpdate& lastUpdate(const Uuid& id) { return view(id).updates.back(); }
};

TEST_F(CanvasConfigureTest, PlayingItemIsLiveEvenWhileItsViewOwnsAnInteraction) {
    Uuid a = add(storyNode("A"));
    // Makes the fake view claim an interaction of its own, which must not keep the playing state
    // from reaching it.
    view(a).owns = true;
    core->setPlayingItem(a);
    EXPECT_TRUE(view(a).isPlaying());
    EXPECT_FALSE(view(a).staticPreviewRequested());
}

TEST_F(CanvasConfigureTest, WithComponentPreviewsOffNothingIsStatic) {
    Uuid story = add(storyNode("story", 9000, 0));
    Uuid page = add(webNode("page"));
    EXPECT_FALSE(view(story).staticPreviewRequested());
    EXPECT_FALSE(view(page).staticPreviewRequested());
}

TEST_F(CanvasConfigureTest, ComponentsRenderStaticUnlessLeasedOrBusy) {
    // Static rendering applies only once previews are enabled. Then a story is static unless it is
    // leased, and an HTML frame stays live.
    enableComponentPreviews();
    Uuid plain = add(storyNode("plain"));
    Uuid leased = add(storyNode("leased", 200, 0));
    Uuid html = add(htmlNode("html", 400, 0));
    core->componentCaptureLeases()[leased] = 1;
    core->reload();
    EXPECT_TRUE(view(plain).staticPreviewRequested());
    EXPECT_FALSE(view(leased).staticPreviewRequested());
    EXPECT_FALSE(view(html).staticPreviewRequested());
}

TEST_F(CanvasConfigureTest, LeasedItemIsNeverSuspended) {
    Uuid leased = add(storyNode("leased"));
    Uuid plain = add(storyNode("plain", 200, 0));
    core->componentCaptureLeases()[leased] = 1;
    // Sets the activity directly, so the effect of a lease is tested without the grace timer.
    core->setApplicationActivity(ApplicationActivity::backgroundGrace);
    EXPECT_EQ(view(leased).suspended, false);
    EXPECT_EQ(view(plain).suspended, true);
    core->setApplicationActivity(ApplicationActivity::active);
    EXPECT_EQ(view(plain).suspended, false);
}

TEST_F(CanvasConfigureTest, WorkerFlagOnlyForIdleComponentsOffScreen) {
    Uuid busy = add(storyNode("busy"));
    view(busy).owns = true;
    // The item is added on screen and marked busy while its view is mounted, and only then moved
    // away. That leaves its interaction as the reason it is no worker, not its position.
    model.setNodeWorldFrame(busy, {9400, 0, 100, 100});
    Uuid selected = add(storyNode("selected", 9000, 0));
    Uuid playing = add(storyNode("playing", 9200, 0));
    Uuid idle = add(storyNode("idle", 9600, 0));
    // Just off screen, where the camera may go next.
    Uuid html = add(htmlNode("html", 1050, 0));
    Uuid visible = add(storyNode("visible"));
    core->select(selected, false);
    // Each item here differs from idle in one respect: selected, playing, busy, an HTML frame, or
    // visible. Idle alone must get the flag.
    core->setPlayingItem(playing);
    ASSERT_TRUE(mounted(idle)) << "an off-screen component renders its first still";
    ASSERT_TRUE(mounted(html)) << "a frame near the screen is captured";
    EXPECT_FALSE(view(selected).isSnapshotWorker());
    EXPECT_FALSE(view(playing).isSnapshotWorker());
    EXPECT_FALSE(view(busy).isSnapshotWorker());
    EXPECT_TRUE(view(idle).isSnapshotWorker());
    EXPECT_FALSE(view(html).isSnapshotWorker());
    EXPECT_FALSE(view(visible).isSnapshotWorker());
}

TEST_F(CanvasConfigureTest, AWorkerRendersBehindItsStill) {
    Uuid idle = add(storyNode("idle", 9000, 0));
    auto still = std::make_shared<FakeStillView>();
    // Put the still below the worker, as a fresh still would be.
    core->setStillView(idle, still);
    surface.insertSubview(*still, *surface.children.front());
    // A capture keeps the off-screen item live; it is still a worker.
    core->componentCaptureLeases()[idle] = 1;
    core->reload();
    ASSERT_TRUE(view(idle).isSnapshotWorker());
    auto children = surface.itemChildren();
    auto at = [&](const CanvasSubview* v) { return std::find(children.begin(), children.end(), v); };
    ASSERT_TRUE(mounted(idle));
    // Earlier children lie lower, so a smaller position for the worker means its still covers it
    // while it renders.
    EXPECT_LT(at(&view(idle)), at(still.get()));
}

TEST_F(CanvasConfigureTest, UpdateCarriesTheCanvasState) {
    Uuid story = add(storyNode("story"));
    Uuid html = add(htmlNode("html", 200, 0));
    // Refers into the view's list of updates, so it is read before connecting the workspace adds
    // more.
    const FrameViewUpdate& plain = lastUpdate(story);
    EXPECT_FALSE(plain.designSystemBaseURL);
    EXPECT_FALSE(plain.assetRepositoryRoot) << "no project connection";
    EXPECT_FALSE(plain.showLivePreviewPlaceholder) << "an unset readiness hook counts as ready";
    EXPECT_EQ(plain.scale, core->camera().scale);

    // The hooks are replaced after the views were configured. Connecting the workspace below
    // triggers the pass that reads them.
    hooks.livePreviewIsReady = [] { return false; };
    hooks.previewBranchContext = [] { return std::string("main @ 1234"); };
    hooks.previewNoticeForItem = [](const CanvasNode& item) -> std::optional<PreviewNotice> {
        if (item.title != "html") return std::nullopt;
        return PreviewNotice{"Offline", "Storybook stopped", "bolt", false, {}, true, {}};
    };
    WorkspaceConnection connection;
    connection.repositoryRoot = "/work/repo";
    connection.storybookRelativePath = "apps/web";
    model.connectWorkspace(connection);
    EXPECT_TRUE(lastUpdate(story).showLivePreviewPlaceholder);
    EXPECT_FALSE(lastUpdate(html).showLivePreviewPlaceholder) << "an HTML frame shows no story placeholder";
    EXPECT_EQ(lastUpdate(story).branchContext, "main @ 1234");
    EXPECT_EQ(lastUpdate(story).assetRepositoryRoot, std::filesystem::path("/work/repo"));
    // The base path is the repository root joined with the Storybook path: /work/repo and
    // apps/web.
    EXPECT_EQ(lastUpdate(story).designSystemBaseURL, std::filesystem::path("/work/repo/apps/web"));
    ASSERT_TRUE(lastUpdate(html).previewNotice);
    EXPECT_EQ(lastUpdate(html).previewNotice->title, "Offline");
}

TEST_F(CanvasConfigureTest, SizesFromAGestureOrACollaborator) {
    Uuid dragged = add(storyNode("dragged"));
    Uuid remote = add(storyNode("remote", 300, 0));
    // During a gesture the view owns its geometry: the core takes the item's size from
    // logicalSize, 333 × 222, and leaves the view's frame where it is.
    view(dragged).moving = true;
    view(dragged).logicalSize = {333, 222};
    CanvasRect held = view(dragged).frame();
    core->workspacePreviewFrames()[remote] = {300, 0, 40, 50};
    core->reload();
    EXPECT_EQ(lastUpdate(dragged).item.width, 333);
    EXPECT_EQ(lastUpdate(dragged).item.height, 222);
    EXPECT_EQ(view(dragged).frame(), held);
    EXPECT_EQ(lastUpdate(remote).item.width, 40);
    EXPECT_EQ(lastUpdate(remote).item.height, 50);
    // The collaborator's size goes into the item in world units, while the view's frame is that
    // width multiplied by the camera scale.
    EXPECT_EQ(view(remote).frame().width, 40 * core->camera().scale);
}

TEST_F(CanvasConfigureTest, StaticMarkupReportsAreKeptOnlyUnderTheCurrentKey) {
    Uuid a = add(storyNode("A"));
    // Copied while the first key is in force, so calling it after the resize imitates a render
    // that finishes too late.
    auto report = view(a).callbacks.onStaticHTMLReady;
    std::string before = core->thumbnailKeys().at(a);
    model.setNodeWorldFrame(a, {0, 0, 120, 100});
    std::string after = core->thumbnailKeys().at(a);
    ASSERT_NE(after, before) << "the size is part of the key";
    std::size_t pending = queue.pendingCount();
    report("<p>old</p>");
    EXPECT_FALSE(core->componentHTMLCache().contains(a));
    EXPECT_EQ(queue.pendingCount(), pending) << "a stale report schedules nothing";
    // Fetched again after the resize, so this callback belongs to the new key and its markup is
    // stored.
    view(a).callbacks.onStaticHTMLReady("<p>new</p>");
    EXPECT_EQ(core->componentHTMLCache().html(a, after), "<p>new</p>");
}

TEST_F(CanvasConfigureTest, PinsAreRebuiltOnlyWhenTheirCommentsChange) {
    Uuid a = add(storyNode("A"));
    ASSERT_EQ(view(a).commentLists.size(), 1u) << "a new view receives its pins";
    auto comment = model.addComment(a, {10, 10}, "first");
    ASSERT_TRUE(comment);
    // The list count goes from 1 to 2 with the comment, stays at 2 for the reply and reaches 3 on
    // resolving, because only the first and last change which pins are shown.
    EXPECT_EQ(view(a).commentLists.size(), 2u);
    EXPECT_FALSE(surface.commentsPanel.isHidden());
    model.reply(*comment, "a reply", "me");
    EXPECT_EQ(view(a).commentLists.size(), 2u) << "a reply shows no new pin";
    model.resolve(*comment, true);
    EXPECT_EQ(view(a).commentLists.size(), 3u);
    EXPECT_TRUE(surface.commentsPanel.isHidden()) << "no open comment left on the page";
}

TEST_F(CanvasConfigureTest, EditorToolAndSelectionReachThePageEditor) {
    // Set before the item is added, so the view already has its bridge when it is first
    // configured.
    surface.prepare = [](FakeFrameView& v) { v.bridge = std::make_unique<FakeBridge>(); };
    Uuid a = add(htmlNode("A"));
    core->acceptEditorTool("text");
    core->reload();
    EXPECT_EQ(view(a).bridge->tool, "text");
    core->select(a, false);
    // Counted after the selection has been written; the extra reload must not add another entry to
    // the list of flags.
    int selections =
        static_cast<int>(std::count(view(a).flags.begin(), view(a).flags.end(), FrameViewFlag::isSelected));
    core->reload();
    EXPECT_EQ(std::count(view(a).flags.begin(), view(a).flags.end(), FrameViewFlag::isSelected), selections)
        << "selection is written only when it changes";
}

} // namespace
} // namespace morvex::test
