/*
 * Checks how typed control text is parsed and merged, and how a loader finds the controls of the
 * story it follows. The loader takes an answer from the reader's cache if there is one; otherwise
 * it starts reads whose answers arrive through the test's main queue. A test sets up an item and
 * the reader, calls follow, then runs or advances the queue and looks at loading, message and
 * controlMetadata.
 */
#include "store/StoryControlsLoader.h"

#include "store/StoryControlsPairs.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// Pairs end at a semicolon, a comma, a line break or the U+2028 separator, and blanks around names
// and values go, the no-break space before 5 included. A value runs on past later colons, so c
// gets x:y, and a leading colon is skipped, so d gets 4. Pieces lacking a name or a value, here e,
// f and g, are dropped.
TEST(StoryControlsPairsTest, ParsesFormatsAndMergesTheManualText) {
    EXPECT_EQ(
        StoryControlsPairs::parse("a: 1; b:2,c : x:y\r\n:d: 4\n e \n f:\n : g\xE2\x80\xA8h: \xC2\xA0 5"),
        (StringMap{{"a", "1"}, {"b", "2"}, {"c", "x:y"}, {"d", "4"}, {"h", "5"}}));
    // A value with the @morvex-json: prefix has no place in the manual text, so c is left out; the
    // rest is sorted by name.
    EXPECT_EQ(StoryControlsPairs::format({{"b", "2"}, {"A", "1"}, {"c", "@morvex-json:3"}}), "A: 1\nb: 2");
    EXPECT_EQ(StoryControlsPairs::format({}), "");
    // Merging takes the text as the complete list of plain values: a goes because the text does
    // not name it. The prefixed j stays, as the text could not have shown it, unless the text
    // names j itself.
    const StringMap current{{"a", "plain"}, {"j", "@morvex-json:[1]"}};
    EXPECT_EQ(StoryControlsPairs::mergingManual("b: 2", current),
              (StringMap{{"b", "2"}, {"j", "@morvex-json:[1]"}}));
    EXPECT_EQ(StoryControlsPairs::mergingManual("j: text", current), (StringMap{{"j", "text"}}));
    EXPECT_EQ(StoryControlsPairs::mergingManual("", current), (StringMap{{"j", "@morvex-json:[1]"}}));
}

// Answers reads as the test scripts them, after the queue runs.
class ScriptedControlsReader final : public StoryControlsReader {
  public:
    explicit ScriptedControlsReader(MainQueue& queue) : m_queue(queue) {}
    std::optional<StoryControlMetadata> cachedStoryControls(const Uuid& id) const override {
        auto found = cache.find(id);
        return found == cache.end() ? std::nullopt : std::optional(found->second);
    }
    // The answer is fixed from next when the call is made, so changing next later does not alter
    // one already posted. Posting, even at 0ms, keeps done from running before the caller has its
    // StoryControlsRead. A set next stays set, so later reads get the same answer.
    StoryControlsRead readStoryControls(const Uuid&, const std::string&,
                                        std::function<void(Result<StoryControlMetadata>)> done) override {
        ++reads;
        auto live = std::make_shared<bool>(true);
        auto answer = next ? Result<StoryControlMetadata>(*next) : fail("not live", kNotMountedCode);
        return StoryControlsRead(live, m_queue.postAfter(0ms, [done, answer] { done(answer); }));
    }
    std::map<Uuid, StoryControlMetadata> cache;
    std::optional<StoryControlMetadata> next;
    int reads = 0;

  private:
    MainQueue& m_queue;
};

class StoryControlsLoaderTest : public StoreTest {
  protected:
    // Declared before loader, which is handed a reference to it; members are built in declaration
    // order.
    ScriptedControlsReader reader{queue};
    int changes = 0;
    StoryControlsLoader loader{*store, reader, [this] { ++changes; }};
    static StoryControlMetadata oneArg() {
        return StoryControlMetadata::fromPayload({{"argTypes", {{"label", {{"control", "text"}}}}}});
    }
};

TEST_F(StoryControlsLoaderTest, TwelveFailedReadsEndInTheUnavailableNoticeAndRetryStartsAgain) {
    addSelected(storyItem("Button"));
    loader.follow();
    EXPECT_TRUE(loader.loading());
    // Ten seconds is long enough for the retries to use up kMaxReads. The reader has no next, so
    // each read fails with kNotMountedCode.
    queue.advance(10s);
    EXPECT_EQ(reader.reads, StoryControlsLoader::kMaxReads);
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(loader.message(), StoryControlsLoader::kUnavailableMessage);

    reader.next = oneArg();
    // The earlier reads used up the allowance, so retry has to start a new round; its first read
    // succeeds and clears the notice.
    loader.retry();
    queue.runPending();
    EXPECT_EQ(loader.message(), "");
    EXPECT_EQ(loader.controlMetadata(), oneArg());
    loader.follow();
    EXPECT_EQ(reader.reads, StoryControlsLoader::kMaxReads + 1) << "an unchanged request starts nothing";
}

// The canvas learns a story's controls on its own once the preview renders,
// which may be after the inspector gave up reading them.
TEST_F(StoryControlsLoaderTest, ControlsTheCanvasLearnsLaterReplaceWhatTheLoaderSaid) {
    struct Case {
        const char* name;
        std::chrono::milliseconds before; // how long the loader has read when the answer comes
        StoryControlMetadata learned;
        std::string_view message;
    };
    for (const auto& [name, before, learned, message] : std::vector<Case>{
             {"after the reads gave up", 10s, oneArg(), ""},
             {"while the reads go on", 1s, oneArg(), ""},
             {"none declared", 10s, StoryControlMetadata::empty(), StoryControlsLoader::kNoControlsMessage},
         }) {
        SCOPED_TRACE(name);
        auto id = addSelected(storyItem("Button"));
        loader.follow();
        // The reader has no next in these cases, so the reads fail and the cache filled below is
        // the one source of an answer.
        queue.advance(before);
        reader.cache[id] = learned;
        // The counter runs on from case to case, so the check below compares with the count at
        // this moment and not with a fixed number.
        int reads = reader.reads;
        loader.follow();
        EXPECT_FALSE(loader.loading());
        EXPECT_EQ(loader.message(), message);
        EXPECT_EQ(loader.controlMetadata(), learned);
        // A retry left over from before would fire in this span, which matters most for the 1s
        // case.
        queue.advance(10s);
        EXPECT_EQ(reader.reads, reads) << "nothing is read any more";
        EXPECT_EQ(loader.message(), message);
    }
}

TEST_F(StoryControlsLoaderTest, ControlsDeclaredAfterAReadFoundNoneAreShownWithoutItsNotice) {
    auto id = addSelected(storyItem("Button"));
    reader.next = StoryControlMetadata::empty();
    loader.follow();
    queue.runPending();
    ASSERT_EQ(loader.message(), StoryControlsLoader::kNoControlsMessage);
    // The followed story is the same as before and just the cache has changed, so follow must look
    // there even for an unchanged request.
    reader.cache[id] = oneArg();
    loader.follow();
    EXPECT_EQ(loader.message(), "");
    EXPECT_EQ(loader.controlMetadata(), oneArg());
}

TEST_F(StoryControlsLoaderTest, ACachedAnswerNeedsNoReadAndAnEmptyOneSaysSo) {
    auto id = addSelected(storyItem("Button"));
    // Empty metadata in the cache is an answer, unlike a missing entry, which returns no value and
    // leads to a read.
    reader.cache[id] = StoryControlMetadata::empty();
    loader.follow();
    EXPECT_EQ(reader.reads, 0);
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(loader.message(), StoryControlsLoader::kNoControlsMessage);

    auto other = addSelected(storyItem("Card"));
    reader.cache[other] = oneArg();
    loader.follow();
    EXPECT_EQ(loader.message(), "");
    EXPECT_EQ(loader.controlMetadata(), oneArg());
}

TEST_F(StoryControlsLoaderTest, AReadingForASelectionThatMovedOnIsDropped) {
    model.add(storyItem("First"), false);
    reader.next = oneArg();
    // The read is posted here but its answer comes in runPending, after the selection has moved.
    // It must neither be shown nor leave the loader loading.
    loader.follow();
    addSelected(htmlItem("Frame")); // the target stays the first story; the selection moved
    queue.runPending();
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(loader.controlMetadata(), StoryControlMetadata::empty());
}

} // namespace
} // namespace morvex::test
