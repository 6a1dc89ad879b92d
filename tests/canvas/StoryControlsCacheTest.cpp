/*
 * Drives the cache through a hand-advanced queue and a host whose callbacks record what they are
 * asked. A read waits on the queue, checks that the item is mounted and asks the page, whose
 * answer the test supplies later. The fixture's fields double as the host's state, so changing a
 * key or the mounted flag between steps plays out an item changing under a read.
 */
#include "canvas/StoryControlsCache.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using namespace std::chrono_literals;

const Uuid kItem = *Uuid::parse("11111111-1111-1111-1111-111111111111");

// A canvas with one item whose page answers when the test says so.
class StoryControlsCacheTest : public testing::Test {
  protected:
    StoryControlsCacheTest() {
        StoryControlsCacheHost host;
        host.isMounted = [this](const Uuid&) { return mounted; };
        host.readPage = [this](const Uuid&, const std::string& storyID,
                               std::function<void(Result<nlohmann::json>)> done) {
            pageReads.push_back(storyID);
            // Held back so that a test can change the item before the page answers.
            pageAnswer = std::move(done);
        };
        // Looked up at the time of the call, so a key assigned in the middle of a test takes
        // effect at once.
        host.renderingKey = [this](const Uuid&) { return renderingKey; };
        host.storyKey = [this](const Uuid&) { return storyKey; };
        host.wantLive = [this](const Uuid& id) { wanted.insert(id); };
        host.stopWanting = [this](const Uuid& id) { wanted.erase(id); };
        host.changed = [this](const Uuid&, const StoryControlMetadata&) { ++changes; };
        cache = std::make_unique<StoryControlsCache>(queue, std::move(host));
    }

    // Starts a read and keeps its handle; the answer lands in `answer`.
    void read() {
        answer.reset();
        handle =
            cache->readStoryControls(kItem, "button--primary", [this](Result<StoryControlMetadata> result) {
                answer = std::move(result);
            });
    }

    static nlohmann::json payload(const char* label) {
        return {{"argTypes", {{"label", {{"control", "text"}}}}}, {"args", {{"label", label}}}};
    }

    // Members are destroyed in reverse order: the handle goes before the cache, and the cache
    // before the queue and the fields its host callbacks use.
    ManualMainQueue queue;
    bool mounted = false;
    std::optional<std::string> renderingKey = "key-1";
    std::optional<std::string> storyKey = "doc-1 button--primary";
    std::vector<std::string> pageReads;
    std::function<void(Result<nlohmann::json>)> pageAnswer;
    std::set<Uuid> wanted;
    int changes = 0;
    std::unique_ptr<StoryControlsCache> cache;
    StoryControlsRead handle;
    std::optional<Result<StoryControlMetadata>> answer;
};

TEST_F(StoryControlsCacheTest, AStillIsAskedToGoLiveThenItsPageIsReadAndCached) {
    read();
    queue.advance(179ms);
    EXPECT_FALSE(answer) << "a read waits before it looks";
    queue.advance(1ms);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->has_value());
    // Failing does not withdraw the wish to go live. The item stays wanted until a later read
    // succeeds.
    EXPECT_EQ(answer->error().code, StoryControlsReader::kNotMountedCode);
    EXPECT_TRUE(wanted.contains(kItem));

    mounted = true;
    read();
    queue.advance(180ms);
    ASSERT_EQ(pageReads, std::vector<std::string>{"button--primary"});
    pageAnswer(payload("Hi"));
    ASSERT_TRUE(answer && answer->has_value());
    // The default is kept as JSON text, so the string carries its own quotes.
    EXPECT_EQ((*answer)->args.at(0).defaultValue, "\"Hi\"");
    EXPECT_FALSE(wanted.contains(kItem));
    EXPECT_EQ(changes, 1);

    read();
    // Time does not move here, so an answer can only come from work that is already due.
    queue.runPending();
    ASSERT_TRUE(answer && answer->has_value()) << "a cached answer needs no wait";
    EXPECT_EQ(pageReads.size(), 1u);
}

TEST_F(StoryControlsCacheTest, AnEqualReadingTellsNoOneAndAChangedOneDoes) {
    cache->store(kItem, StoryControlMetadata::fromPayload(payload("Hi")));
    cache->store(kItem, StoryControlMetadata::fromPayload(payload("Hi")));
    EXPECT_EQ(changes, 1);
    cache->store(kItem, StoryControlMetadata::fromPayload(payload("Bye")));
    EXPECT_EQ(changes, 2);
}

TEST_F(StoryControlsCacheTest, AnItemThatChangesDuringTheReadCachesNothing) {
    mounted = true;
    read();
    queue.advance(180ms);
    // The page has been asked under key-1 but answers under key-2, so its reading may belong to
    // the earlier rendering and must not be stored.
    renderingKey = "key-2";
    pageAnswer(payload("Hi"));
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error().code, StoryControlsReader::kCancelledCode);
    EXPECT_FALSE(cache->cachedStoryControls(kItem));
    EXPECT_EQ(changes, 0);
}

TEST_F(StoryControlsCacheTest, ADroppedReadNeverAnswersAndAnotherStoryIsNotServedFromTheCache) {
    mounted = true;
    read();
    // Assigning an empty handle drops the pending read. The full second that follows is well past
    // the 180 ms wait, so a read still alive would have reached the page.
    handle = StoryControlsRead();
    queue.advance(1s);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(pageReads.empty());

    cache->store(kItem, StoryControlMetadata::fromPayload(payload("Hi")));
    ASSERT_TRUE(cache->cachedStoryControls(kItem));
    storyKey = "doc-2 button--primary";
    EXPECT_FALSE(cache->cachedStoryControls(kItem)) << "another document, or another story of the item";
    // The matching key is put back first, so that the final miss cannot come from a differing key.
    storyKey = "doc-1 button--primary";
    cache->forget(kItem);
    EXPECT_FALSE(cache->cachedStoryControls(kItem));
}

} // namespace
} // namespace morvex
