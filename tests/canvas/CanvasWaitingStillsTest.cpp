#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace morvex::test {
namespace {

// A page of stories and frames with more items than a pass makes stills for
// at once, as a large file opens: the first rows on screen, the rest far below, but for the last
// item, on screen beside the first ones.
class CanvasWaitingStillsTest : public CanvasCoreTest {
  protected:
    static constexpr int kItems = 12'000;
    static constexpr int kFar = kItems - 3;

    void openLargePage(bool withFrames = true) {
        std::vector<CanvasNode> items;
        for (int i = 0; i < kItems; ++i) {
            std::string title = "Item " + std::to_string(i);
            bool last = i + 1 == kItems;
            double x = last ? 650 : (i % 50) * 300, y = last ? 200 : (i / 50) * 400;
            items.push_back(i % 2 || !withFrames ? storyNode(title, x, y) : htmlNode(title, x, y));
        }
        model.setItems(items);
        core->reload();
    }
    // Stories whose Storybook is offline: no capture, so no pass, follows the last still.
    void takeStorybookOffline() {
        hooks.previewNoticeForItem = [](const CanvasNode&) -> std::optional<PreviewNotice> {
            return PreviewNotice{
                "Preview is offline", "Reconnecting automatically.", "wifi.slash", false, {}, true, {}};
        };
    }
    // An item waiting for its still counts as one meanwhile: only a few run live.
    bool noWaitingItemRunsLive() {
        return core->artboards().size() <= 20 && std::ranges::all_of(page(), [&](const CanvasNode& node) {
                   return mounted(node.id) || core->rasterizedFrameIDs().contains(node.id);
               });
    }
    // The turns of the main loop that follow, a millisecond apart.
    void runTheNextTurns() { queue.advance(std::chrono::seconds(1)); }
    // Zoomed out over a page of frames: more on screen than a pass makes stills for at once.
    void openZoomedOutFrames() {
        std::vector<CanvasNode> frames;
        for (int i = 0; i < 3 * static_cast<int>(CanvasViewCore::kStillsMadeAtOnce); ++i)
            frames.push_back(htmlNode("Frame " + std::to_string(i), (i % 50) * 300, (i / 50) * 400));
        model.setItems(frames);
        core->setCamera({0.03, {0, 0}});
        core->reload();
    }
    // Each capture that starts is ended, and the turns that follow run, till none starts.
    void endEveryCapture() {
        auto capturing = [&]() -> std::optional<Uuid> {
            for (const auto& [id, view] : core->artboards())
                if (!core->viewportLiveFrameIDs().contains(id)) return id;
            return std::nullopt;
        };
        for (std::size_t round = 0; round < 2 * page().size(); ++round) {
            if (auto id = capturing()) {
                deliverThumbnail(*id);
                continue;
            }
            runTheNextTurns();
            if (!capturing()) return;
        }
    }
    // The frames on screen, and those of them with neither a picture nor a live view.
    std::pair<std::size_t, std::size_t> framesOnScreenWithoutPicture() const {
        CanvasRect screen{0, 0, surface.size.width, surface.size.height};
        std::size_t onScreen = 0, withoutPicture = 0;
        for (const auto& node : page()) {
            if (!intersects(core->screenRect(node), screen)) continue;
            ++onScreen;
            auto still = core->thumbnails().find(node.id);
            withoutPicture += (still == core->thumbnails().end() || !still->second->storedImage()) &&
                              !core->viewportLiveFrameIDs().contains(node.id);
        }
        return {onScreen, withoutPicture};
    }
    const CanvasNode& item(int index) const { return page().at(static_cast<std::size_t>(index)); }
    const std::vector<CanvasNode>& page() const { return *core->pageItems(); }
    bool hasStill(int index) const { return core->thumbnails().contains(item(index).id); }
    // The stills in drawing order, as the indexes of their items on the page.
    std::vector<int> drawnStills() const {
        std::map<const CanvasSubview*, int> indexes;
        for (int index = 0; index < kItems; ++index)
            if (auto still = core->thumbnails().find(item(index).id); still != core->thumbnails().end())
                indexes.emplace(still->second.get(), index);
        std::vector<int> order;
        for (auto* child : surface.itemChildren())
            if (auto found = indexes.find(child); found != indexes.end()) order.push_back(found->second);
        return order;
    }
};

TEST_F(CanvasWaitingStillsTest, AnOpeningShowsWhatIsOnScreenAtOnceAndMakesTheRestOverTheNextTurns) {
    takeStorybookOffline();
    openLargePage(false);
    EXPECT_TRUE(hasStill(0) && hasStill(1)) << "on screen";
    EXPECT_TRUE(hasStill(kItems - 1)) << "on screen, whatever its place on the page";
    EXPECT_FALSE(hasStill(kFar)) << "far off screen, made later";
    EXPECT_LT(core->thumbnails().size(), CanvasViewCore::kStillsMadeAtOnce / 2);
    EXPECT_TRUE(noWaitingItemRunsLive());

    core->performance().start();
    runTheNextTurns();
    EXPECT_EQ(passCount(), 0u);
    ASSERT_EQ(core->thumbnails().size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(core->thumbnailKeys().size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(static_cast<FakeStillView&>(*core->thumbnails().at(item(kFar).id)).title,
              "Item " + std::to_string(kFar));
    std::vector<int> drawn = drawnStills();
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()))
        << "stills made late are drawn in the page's order";

    // A later pass finds every still made as it would have made it.
    std::string key = core->thumbnailKeys().at(item(kFar).id);
    core->reload();
    EXPECT_EQ(core->thumbnailKeys().at(item(kFar).id), key);
}

TEST_F(CanvasWaitingStillsTest, MoreItemsOnScreenThanAPassMakesAtOnceComeOverTheNextTurns) {
    takeStorybookOffline();
    // Zoomed out over the page, as an opening fits it: thousands of items on screen.
    core->setCamera({0.04, {0, 0}});
    openLargePage(false);
    EXPECT_EQ(core->thumbnails().size(), CanvasViewCore::kStillsMadeAtOnce);
    EXPECT_TRUE(noWaitingItemRunsLive()) << "on screen or not";

    core->performance().start();
    runTheNextTurns();
    EXPECT_EQ(passCount(), 0u);
    EXPECT_EQ(core->thumbnails().size(), static_cast<std::size_t>(kItems));
    std::vector<int> drawn = drawnStills();
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
}

TEST_F(CanvasWaitingStillsTest, StillsMadeLateAreCapturedWhenTheLastPassLeftATurnOver) {
    // Looking at an empty part of the canvas: no story is near, none captures.
    core->setCamera({1, {-1e6, -1e6}});
    openLargePage(false);
    ASSERT_TRUE(core->thumbnails().empty());
    ASSERT_TRUE(core->artboards().empty());
    core->performance().start();
    runTheNextTurns();
    ASSERT_EQ(core->thumbnails().size(), static_cast<std::size_t>(kItems));
    EXPECT_GE(passCount(), 1u) << "a pass gives the capture turns out";
    EXPECT_TRUE(std::ranges::any_of(core->artboards(), [](const auto& entry) {
        return entry.second->isSnapshotWorker();
    })) << "a story made late is captured";
}

TEST_F(CanvasWaitingStillsTest, FramesOnScreenThatWaitedForTheirStillsAreCapturedAfterTheOthers) {
    openZoomedOutFrames();
    runTheNextTurns();
    ASSERT_EQ(core->thumbnails().size(), page().size());
    core->performance().start();
    endEveryCapture();
    auto [onScreen, withoutPicture] = framesOnScreenWithoutPicture();
    ASSERT_GT(onScreen, CanvasViewCore::kStillsMadeAtOnce);
    EXPECT_EQ(withoutPicture, 0u) << "of " << onScreen << " frames on screen";
    EXPECT_EQ(passCount(), 0u) << "no pass walked the page to find them";
}

TEST_F(CanvasWaitingStillsTest, CapturesThatComeToAFrameBeforeItsStillLeaveItToAPass) {
    openZoomedOutFrames();
    // The captures end before the turns that make the stills come.
    endEveryCapture();
    auto [onScreen, withoutPicture] = framesOnScreenWithoutPicture();
    EXPECT_EQ(withoutPicture, 0u) << "of " << onScreen << " frames on screen";
}

TEST_F(CanvasWaitingStillsTest, WhatChangesWhileStillsWaitIsWhatTheyShow) {
    openLargePage();
    Uuid far = item(kFar).id, gone = item(kFar + 1).id;
    model.updateTitle(far, "Renamed");
    std::vector<CanvasNode> kept;
    for (const auto& node : page())
        if (node.id != gone) kept.push_back(node);
    model.setItems(kept);
    core->reload();

    runTheNextTurns();
    EXPECT_FALSE(core->thumbnails().contains(gone));
    EXPECT_FALSE(core->rasterizedFrameIDs().contains(gone));
    ASSERT_TRUE(core->thumbnails().contains(far));
    EXPECT_EQ(static_cast<FakeStillView&>(*core->thumbnails().at(far)).title, "Renamed");
    EXPECT_EQ(core->thumbnails().size(), static_cast<std::size_t>(kItems - 1));
}

TEST_F(CanvasWaitingStillsTest, AFarItemSelectedWhileItWaitsRunsLiveAtOnce) {
    openLargePage();
    Uuid far = item(kItems - 2).id;
    ASSERT_FALSE(core->thumbnails().contains(far));
    core->selectFrame(far);
    EXPECT_TRUE(mounted(far)) << "a selected frame runs live";
    EXPECT_FALSE(core->rasterizedFrameIDs().contains(far));
    runTheNextTurns();
    EXPECT_TRUE(mounted(far));
}

TEST_F(CanvasWaitingStillsTest, AnotherDocumentTakesTheOldStillsOffAtOnceAndFreesThemAllLater) {
    openLargePage(false);
    runTheNextTurns();
    std::vector<std::weak_ptr<CanvasStillView>> old;
    for (const auto& [id, still] : core->thumbnails())
        old.push_back(still);
    ASSERT_EQ(old.size(), static_cast<std::size_t>(kItems));

    MorvexDocument next;
    next.id = Uuid::random();
    next.pages = {CanvasPage::initial()};
    next.items = {storyNode("Only", 0, 0)};
    model.restoreSessionDocument(next, std::nullopt, false);
    core->reload();
    std::set<const CanvasSubview*> oldViews;
    for (const auto& still : old)
        if (auto held = still.lock()) oldViews.insert(held.get());
    for (auto* child : surface.itemChildren())
        EXPECT_FALSE(oldViews.contains(child)) << "no still of the old page is drawn";
    oldViews.clear();
    EXPECT_EQ(core->thumbnails().size(), 1u);

    runTheNextTurns();
    EXPECT_TRUE(std::ranges::all_of(old, [](const auto& still) { return still.expired(); }));
}

} // namespace
} // namespace morvex::test
