/*
 * Checks when a live preview gives way to a placeholder, and what the canvas must forget when a
 * preview's source, snapshot or color scheme changes. A table covers the placeholder rule by
 * itself, and the fixture tests then drive the canvas through pending marks, snapshot clearing and
 * scheme changes. Those tests first plant stale state, such as cached markup, a retry record or a
 * still with a picture, and then check that it is gone and that the views were told to load or
 * bind again.
 */
#include "canvas/LivePreviewPlaceholder.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>

namespace morvex::test {
namespace {

// Builds a 100 by 100 page whose slug is its title. The kind switches it between a design page and
// a local component, which the placeholder rule treats alike in the case of a page not yet served.
CanvasNode designPage(const std::string& title, double x = 0, double y = 0,
                      LiveDesignPageContent::Kind kind = LiveDesignPageContent::Kind::design) {
    LiveDesignPageContent page;
    page.kind = kind;
    page.slug = title;
    page.storyTitle = "Design pages/" + title;
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    return CanvasNode::make(title, x, y, 100, 100, page);
}

TEST(LivePreviewPlaceholderTest, WhatWaitsBehindThePlaceholder) {
    struct Case {
        const char* name;
        CanvasNode item;
        bool storybookReady;
        bool pending;
        std::optional<bool> served; // none: the store installed no check
        bool expected;
    };
    // A story waits when Storybook is down or the story is pending, and ignores the served check.
    // A design page also waits when an installed check says no. For example, "being written" is
    // ready and served, so its pending mark alone makes it wait. Html frames and web pages do not
    // wait in either of their cases.
    const Case cases[] = {
        {"story, all ready", storyNode("s"), true, false, false, false},
        {"story, Storybook down", storyNode("s"), false, false, std::nullopt, true},
        {"story, pending mark", storyNode("s"), true, true, std::nullopt, true},
        {"design page, served", designPage("p"), true, false, true, false},
        {"design page, not yet served", designPage("p"), true, false, false, true},
        {"design page, being written", designPage("p"), true, true, true, true},
        {"design page, Storybook down", designPage("p"), false, false, true, true},
        {"design page, no check installed", designPage("p"), true, false, std::nullopt, false},
        {"local component, not yet served",
         designPage("p", 0, 0, LiveDesignPageContent::Kind::localComponent), true, false, false, true},
        {"html frame, Storybook down and pending", htmlNode("h"), false, true, false, false},
        {"web page, Storybook down", webNode("w"), false, false, false, false},
    };
    for (const auto& c : cases) {
        LivePreviewPlaceholderState state;
        state.storybookReady = c.storybookReady;
        state.pending = c.pending;
        // Without a value the function stays empty, which is how the state expresses that no check
        // is installed. That differs from a check answering false: the first shows the page, the
        // second the placeholder.
        if (c.served)
            state.designPageIsReady = [served = *c.served](const LiveDesignPageContent&) { return served; };
        EXPECT_EQ(showsLivePreviewPlaceholder(c.item, state), c.expected) << c.name;
    }
}

class CanvasPreviewResetsTest : public CanvasCoreTest {
  protected:
    // Needs a mounted view that has been configured at least once, since back() on an empty list
    // is undefined. Ask again after each change to see the newest update.
    const FrameViewUpdate& lastUpdate(const Uuid& id) { return view(id).updates.back(); }
    // Plants both markup and a retry record, so that finding them gone later proves a reset took
    // place.
    void cacheMarkup(const Uuid& id) {
        core->componentHTMLCache().insert("<main>old</main>", id, "key");
        core->componentRetries()[id] = ComponentPreviewRetryState{};
    }
};

TEST_F(CanvasPreviewResetsTest, PendingDesignPageWaitsAndLoadsAfreshOnEitherChange) {
    bool served = true;
    // Captured by reference, so the test can change the answer later without installing the hook
    // again.
    hooks.designPageIsReady = [&served](const LiveDesignPageContent&) { return served; };
    Uuid page = add(designPage("landing"));
    Uuid story = add(storyNode("story", 200, 0));
    ASSERT_FALSE(lastUpdate(page).showLivePreviewPlaceholder);

    cacheMarkup(page);
    // Each retry records how many updates the view had received by then. A recorded value equal to
    // this count therefore proves that the retry came before the redraw, so the redraw did not
    // meet the old failure.
    std::size_t updatesBefore = view(page).updates.size();
    core->setDesignPagePending(true, page);
    EXPECT_TRUE(core->isDesignPagePending(page));
    EXPECT_FALSE(core->componentHTMLCache().contains(page)) << "markup of the old files is dropped";
    EXPECT_FALSE(core->componentRetries().contains(page));
    ASSERT_EQ(view(page).retriesAfterUpdates.size(), 1u) << "the failed load is forgotten";
    EXPECT_EQ(view(page).retriesAfterUpdates.back(), updatesBefore) << "before the redraw's update";
    ASSERT_GT(view(page).updates.size(), updatesBefore) << "the redraw reconfigures the page";
    EXPECT_TRUE(lastUpdate(page).showLivePreviewPlaceholder);
    EXPECT_FALSE(lastUpdate(story).showLivePreviewPlaceholder) << "only the marked item waits";

    // Planted again because the first mark already emptied the cache; without this the checks
    // after unmarking would pass without proving anything.
    cacheMarkup(page);
    core->setDesignPagePending(false, page);
    EXPECT_FALSE(core->isDesignPagePending(page));
    EXPECT_FALSE(core->componentHTMLCache().contains(page));
    EXPECT_EQ(view(page).retriesAfterUpdates.size(), 2u) << "the written page loads afresh";
    EXPECT_FALSE(lastUpdate(page).showLivePreviewPlaceholder);

    // A page Storybook does not serve yet keeps waiting after its files are written.
    served = false;
    // The page is no longer pending and only the served answer has changed, so the reload is what
    // makes the canvas ask the hook again.
    core->reload();
    EXPECT_TRUE(lastUpdate(page).showLivePreviewPlaceholder);
}

// A random id has no item or view, so both calls must cope with finding nothing to reset or
// redraw.
TEST_F(CanvasPreviewResetsTest, MarkingAnUnmountedPageOnlyRemembersIt) {
    Uuid absent = Uuid::random();
    core->setDesignPagePending(true, absent);
    EXPECT_TRUE(core->isDesignPagePending(absent));
    core->setDesignPagePending(false, absent);
    EXPECT_FALSE(core->isDesignPagePending(absent));
}

TEST_F(CanvasPreviewResetsTest, ClearingASnapshotForgetsEveryOldPicture) {
    Uuid live = add(storyNode("live"));
    Uuid stilled = add(storyNode("stilled", 300, 0));
    auto still = std::make_shared<FakeStillView>();
    // Puts a still known to the test in place, then gives it a picture, a failure and an error
    // text, so each can be seen to be cleared.
    core->setStillView(stilled, still);
    still->image = std::make_shared<FakeImage>();
    still->failed = true;
    still->placeholder = "Preview unavailable · Click to retry";
    cacheMarkup(live);
    cacheMarkup(stilled);
    // Lets work left over from the setup run off, so that the pending count is a steady base for
    // comparison.
    queue.advance(std::chrono::seconds(5));
    std::size_t waiting = queue.pendingCount();

    core->clearPreviewSnapshot(Uuid::random());
    EXPECT_EQ(queue.pendingCount(), waiting) << "an item without a still schedules no reconcile";

    // With a mounted view the stored picture belongs to the view, so clearing has to go through it
    // as well as through the caches.
    core->clearPreviewSnapshot(live);
    EXPECT_EQ(view(live).count("clearSnapshot"), 1) << "the view forgets its stored picture";
    EXPECT_FALSE(core->componentHTMLCache().contains(live));
    EXPECT_FALSE(core->componentRetries().contains(live));
    // Settles the queue and takes a new base, so work started by clearing the live item is not
    // credited to the next call.
    queue.advance(std::chrono::seconds(5));
    waiting = queue.pendingCount();

    // Here the same still object is emptied in place and returns to its waiting text. The item is
    // also marked for refresh, and the extra queued task is what will bring a new picture.
    core->clearPreviewSnapshot(stilled);
    EXPECT_FALSE(core->componentHTMLCache().contains(stilled));
    EXPECT_FALSE(still->image);
    EXPECT_FALSE(still->failed);
    EXPECT_EQ(still->placeholder, "Preparing preview…");
    EXPECT_TRUE(core->componentRefreshIDs().contains(stilled));
    EXPECT_GT(queue.pendingCount(), waiting) << "the reconcile draws it again";
}

TEST_F(CanvasPreviewResetsTest, ANewColorSchemeDrawsEveryPictureAgain) {
    Uuid story = add(storyNode("story"));
    Uuid frame = add(htmlNode("frame", 300, 0));
    Uuid stilled = add(storyNode("stilled", 600, 0));
    auto still = std::make_shared<FakeStillView>();
    core->setStillView(stilled, still);
    still->image = std::make_shared<FakeImage>();
    cacheMarkup(story);
    // Mounting may already have bound the cache or retried, so the counts are taken first and the
    // checks look for exactly one more.
    int storyBindings = view(story).count("configureSnapshotCache");
    int frameBindings = view(frame).count("configureSnapshotCache");
    std::size_t storyRetries = view(story).retriesAfterUpdates.size();

    core->colorSchemeDidChange();
    // Looked up after the change because the still is replaced, not emptied: the test's own
    // pointer would still hold the old picture.
    auto drawn = core->thumbnails().find(stilled);
    ASSERT_NE(drawn, core->thumbnails().end());
    EXPECT_NE(drawn->second, still) << "the still of the old scheme is gone";
    EXPECT_FALSE(drawn->second->storedImage()) << "its successor waits for a picture of the new one";
    EXPECT_FALSE(core->componentHTMLCache().contains(story)) << "and so is the markup captured in it";
    EXPECT_EQ(view(story).count("configureSnapshotCache"), storyBindings + 1)
        << "the view keeps its pictures with the new scheme's";
    // The html frame keeps pictures too, so it has to be bound to the new scheme just as the story
    // is.
    EXPECT_EQ(view(frame).count("configureSnapshotCache"), frameBindings + 1);
    EXPECT_EQ(view(story).retriesAfterUpdates.size(), storyRetries + 1) << "the story loads again";
}

} // namespace
} // namespace morvex::test
