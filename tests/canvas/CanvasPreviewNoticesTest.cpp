/*
 * Checks how preview notices start, stop and hold back the workers that capture components lying
 * off screen. The fixture's hooks answer the canvas from two fields, so a test changes a field,
 * calls refreshPreviewNotices and then runs the queue, where any requested pass takes place. The
 * outcome is read from whether a component has a worker or shows its still, and from the number of
 * passes. Counting begins with performance().start(), which the tests call once the setup has
 * settled.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <map>

namespace morvex::test {
namespace {

// This notice and kRechecking differ only in the last flag, yet this one lets captures run while
// the other holds them back.
const PreviewNotice kChecking{
    "Checking Storybook…", "Checking the configured preview address.", "network", true, {}, true, {}};
const PreviewNotice kRechecking{
    "Checking Storybook…", "Checking the configured preview address.", "network", true, {}, true, {}, true};
const PreviewNotice kOffline{
    "Preview is offline", "Reconnecting automatically.", "wifi.slash", false, {}, true, {}};

// Components off screen, each captured by a worker while no notice holds it back.
class CanvasPreviewNoticesTest : public CanvasCoreTest {
  protected:
    CanvasPreviewNoticesTest() {
        hooks.previewNoticeForItem = [this](const CanvasNode& item) -> std::optional<PreviewNotice> {
            // An item's own entry wins even when it holds no notice, so an empty entry hides the
            // shared one. Entries are found by title, so a test's keys must match the titles it
            // gives its nodes.
            if (auto own = notices.find(item.title); own != notices.end()) return own->second;
            return notice;
        };
        // As the store does: the notice every component shows, while none has its own.
        hooks.sharedPreviewNotice = [this]() -> std::optional<PreviewNotice> {
            return notices.empty() ? notice : std::nullopt;
        };
    }
    // The mounted check comes first because at() needs an existing entry.
    bool capturing(const Uuid& id) const {
        return mounted(id) && core->artboards().at(id)->isSnapshotWorker();
    }
    // The store's notice changes to `now`, and the canvas hears of it.
    void noticeBecomes(std::optional<PreviewNotice> now) {
        // The field changes before the refresh because the hooks read it while the canvas
        // refreshes. Running the queue then lets a requested pass finish before the test looks.
        notice = std::move(now);
        core->refreshPreviewNotices();
        queue.runPending();
    }
    bool showsItsStill(const Uuid& id) const {
        return !mounted(id) && !core->thumbnails().at(id)->isHidden() &&
               core->rasterizedFrameIDs().contains(id);
    }

    // What every component shows, unless it has a notice of its own.
    std::optional<PreviewNotice> notice;
    std::map<std::string, std::optional<PreviewNotice>> notices;
};

TEST_F(CanvasPreviewNoticesTest, GoingOfflineTakesTheWorkersDownWithoutAPassAndBackOnlineTheyResume) {
    notice = kChecking;
    Uuid story = add(storyNode("story", 9000, 0));
    queue.runPending();
    ASSERT_TRUE(capturing(story)) << "a busy notice holds no capture back";
    core->performance().start();

    noticeBecomes(kOffline);
    EXPECT_EQ(passCount(), 0u) << "nothing else could take the worker's turn";
    EXPECT_TRUE(showsItsStill(story));
    // Forces a full pass, which must not bring back the worker that the notice took down.
    core->reload();
    EXPECT_TRUE(showsItsStill(story)) << "a pass decides as the notice did";

    // Read again because the reload may have added to the count.
    std::size_t passes = passCount();
    noticeBecomes(std::nullopt);
    EXPECT_EQ(passCount(), passes + 1) << "a capture held back may start again";
    EXPECT_TRUE(capturing(story));
}

TEST_F(CanvasPreviewNoticesTest, AWorkerHeldBackLeavesItsTurnToAPassWhenAnotherComponentMayTakeIt) {
    Uuid a = add(storyNode("a", 9000, 0));
    Uuid b = add(storyNode("b", 9000, 300));
    queue.runPending();
    // Comparing the two flags for inequality holds only if exactly one component is capturing.
    // Which of them goes first is left open, and the next line sorts them out.
    ASSERT_NE(capturing(a), capturing(b)) << "one capture at a time";
    Uuid held = capturing(a) ? a : b, waiting = capturing(a) ? b : a;
    core->performance().start();

    noticeBecomes(kChecking);
    EXPECT_EQ(passCount(), 0u) << "a busy notice changes no worker";
    EXPECT_TRUE(capturing(held));

    // Only the held component gets the offline notice. The shared hook now answers with nothing,
    // and the waiting one still falls back to kChecking, which permits a capture.
    notices[held == a ? "a" : "b"] = kOffline;
    // Called directly rather than through noticeBecomes, to show that the worker goes at once
    // while its successor needs the queued pass.
    core->refreshPreviewNotices();
    EXPECT_TRUE(showsItsStill(held));
    queue.runPending();
    EXPECT_EQ(passCount(), 1u) << "the waiting component may take the held one's turn";
    EXPECT_TRUE(showsItsStill(held));
    EXPECT_TRUE(capturing(waiting));
}

TEST_F(CanvasPreviewNoticesTest, ARecheckAfterAFailureStartsNoCaptureAndAFailedOneCostsNoPass) {
    notice = kOffline;
    Uuid story = add(storyNode("story", 9000, 0));
    queue.runPending();
    ASSERT_TRUE(showsItsStill(story));

    notice = kRechecking;
    core->refreshPreviewNotices();
    core->reload();
    queue.runPending();
    EXPECT_TRUE(showsItsStill(story)) << "a capture now would most likely fail as the last one did";

    core->performance().start();
    // Both the old and the new notice hold captures back, so the change frees nobody and a pass
    // would be wasted.
    noticeBecomes(kOffline);
    EXPECT_EQ(passCount(), 0u) << "every capture is still held back";

    noticeBecomes(std::nullopt);
    EXPECT_EQ(passCount(), 1u);
    EXPECT_TRUE(capturing(story)) << "the answer lets it go ahead";
}

} // namespace
} // namespace morvex::test
