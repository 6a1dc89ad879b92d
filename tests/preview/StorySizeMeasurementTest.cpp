/*
 * These tests cover how a story's artboard gets its size: a script measures the story in its page,
 * and the JSON it answers becomes a canvas size. The first two check the conversion and the script
 * text alone. The rest play the page for a live view: an update carries a request, the core asks
 * the page once it has finished loading, and an answer is reported only if it still belongs to the
 * current request and content. A request stays pending until a usable size arrives, and a running
 * measurement holds the snapshot back for a limited time.
 */
#include "preview/StorySizeMeasurement.h"

#include "preview/PreviewFrameViewCore.h"
#include "tests/preview/PreviewCoreFixture.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

TEST(StorySizeMeasurementTest, ThePagesAnswerBecomesTheArtboardSize) {
    // Just inside the limit: the answer padded with blanks, as JSON allows.
    std::string atLimit = R"({"width":100,"height":40})";
    atLimit.append(StorySizeMeasurement::kMaximumAnswerBytes - atLimit.size(), ' ');
    // The same JSON with one more blank, so nothing but the length can cause the refusal.
    std::string overLimit = atLimit + " ";

    struct Case {
        const char* name;
        std::string answer;
        // With no error code either, an empty size is a valid outcome: the answer was understood
        // but gives nothing to apply yet.
        std::optional<CanvasSize> size;
        std::optional<std::string> errorCode;
    };
    // Without a preferred size, 32 is added to each side length, fractions round up and 100 is the
    // least: 200.4 gives 232.4 and so 233, while a height of 48 gives 80 and so 100. A preferred
    // size is taken as it is, without the margin. A fluid width becomes 800, where 784 plus the
    // margin would be 816.
    const Case cases[] = {
        {"a padded story gets its margin",
         R"({"width":200.4,"height":48,"preferredWidth":null,"preferredHeight":null,)"
         R"("fullscreen":false,"fluidWidth":false,"fluidHeight":false})",
         CanvasSize{233, 100}, std::nullopt},
        {"the size the story asks for wins",
         R"({"width":200,"height":48,"preferredWidth":568,"preferredHeight":320})", CanvasSize{568, 320},
         std::nullopt},
        {"a fluid story fills a typical artboard",
         R"({"width":784,"height":40,"fluidWidth":true,"fluidHeight":false})", CanvasSize{800, 100},
         std::nullopt},
        {"nothing rendered yet", "null", std::nullopt, std::nullopt},
        {"an answer without a height", R"({"width":200})", std::nullopt, std::nullopt},
        {"an answer that is not an object", "[200,48]", std::nullopt, std::nullopt},
        {"at the size limit", atLimit, CanvasSize{132, 100}, std::nullopt},
        {"over the size limit", overLimit, std::nullopt, "too-large"},
        {"not JSON", "{width: 200", std::nullopt, "json.syntax"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto size = StorySizeMeasurement::artboardSize(c.answer);
        if (c.errorCode) {
            ASSERT_FALSE(size);
            EXPECT_EQ(size.error().code, *c.errorCode);
            continue;
        }
        ASSERT_TRUE(size) << size.error().message;
        EXPECT_EQ(*size, c.size);
    }
}

TEST(StorySizeMeasurementTest, TheStoryIDReachesThePageAsAStringLiteral) {
    // The quote and the backslash are escaped so that the ID cannot end its literal early, while
    // the closing tag passes unchanged.
    std::string script = StorySizeMeasurement::script(R"(a"b\c</script>)");
    EXPECT_TRUE(script.starts_with(R"(const storyID = "a\"b\\c</script>";)"
                                   "\n"))
        << script.substr(0, 80);
    EXPECT_NE(script.find("__STORYBOOK_PREVIEW__"), std::string::npos) << "the measuring body follows";
}

// The measuring of a live story view, with the test playing the page.
class StorySizingCoreTest : public PreviewCoreTest {
  protected:
    // Also called directly by AStaleAnswerIsDropped, to start each of its cases with a new view
    // and no sizes.
    void SetUp() override {
        make(storyItem());
        m_sizes.clear();
        view().callbacks.onStorySize = [this](const Uuid& id, const Uuid& request, CanvasSize size) {
            EXPECT_EQ(id, m_item.id);
            m_sizes.emplace_back(request, size);
        };
    }
    // Sends the current m_item along, so a test that edits the item first delivers the new content
    // and the request in one update.
    void request(std::optional<Uuid> request) {
        FrameViewUpdate update;
        update.item = m_item;
        update.scale = view().zoomScale;
        update.storySizeRequest = request;
        core().update(update);
    }
    // Counts only measurements still waiting, because answerMeasurement() takes out the ones it
    // answers.
    std::size_t measurements() const {
        std::size_t count = 0;
        for (const auto& [body, done] : pageBrowser().asyncCalls)
            count += isMeasurement(body);
        return count;
    }
    // Answers the oldest measurement still waiting for the page.
    bool answerMeasurement(Result<std::string> answer) {
        auto& calls = browser().asyncCalls;
        auto found = std::find_if(calls.begin(), calls.end(),
                                  [](const auto& call) { return isMeasurement(call.first); });
        if (found == calls.end()) return false;
        // Taken out of the list before it is called: the callback runs the core, which may ask the
        // page something new and so change the list under the iterator.
        auto done = std::move(found->second);
        calls.erase(found);
        done(std::move(answer));
        return true;
    }
    // Recognises a measurement by how its script begins, so a change to that first line must be
    // made here too.
    static bool isMeasurement(const std::string& body) { return body.starts_with("const storyID = "); }
    const FakeBrowser& pageBrowser() const {
        return static_cast<const FakeBrowser&>(*m_view->core->webView());
    }

    // Becomes 152 × 100: 120 plus 32, and 40 plus 32 raised to the least height.
    static constexpr const char* kButton = R"({"width":120,"height":40,"fluidWidth":false})";
    std::vector<std::pair<Uuid, CanvasSize>> m_sizes;
};

TEST_F(StorySizingCoreTest, AFinishedPageIsMeasuredOnceForItsRequest) {
    Uuid id = Uuid::random();
    request(id);
    EXPECT_EQ(measurements(), 0u) << "a page still loading is measured when it finishes";
    browser().commit();
    browser().finish();
    ASSERT_EQ(measurements(), 1u);
    EXPECT_TRUE(pageBrowser().asyncCalls.front().first.starts_with(R"(const storyID = "button--primary";)"));

    ASSERT_TRUE(answerMeasurement(std::string(kButton)));
    EXPECT_EQ(m_sizes, (std::vector<std::pair<Uuid, CanvasSize>>{{id, CanvasSize{152, 100}}}));

    // Finishing again stands for a reload, which would measure again if the request were still
    // pending.
    browser().finish();
    EXPECT_EQ(measurements(), 0u) << "a consumed request is not measured again";
    EXPECT_EQ(m_sizes.size(), 1u);
}

TEST_F(StorySizingCoreTest, ARequestForAShownPageIsMeasuredAtOnce) {
    becomeReady();
    request(Uuid::random());
    EXPECT_EQ(measurements(), 1u);
    request(std::nullopt);
    EXPECT_EQ(measurements(), 1u) << "nothing to measure without a request";
}

TEST_F(StorySizingCoreTest, ASnapshotWaitsForARunningMeasurement) {
    becomeReady();
    request(Uuid::random());
    ASSERT_EQ(measurements(), 1u);
    // Long enough for a snapshot to be due, yet within the 5 seconds a measurement may hold it
    // back.
    advance(3000);
    EXPECT_TRUE(browser().snapshots.empty());
    EXPECT_EQ(browser().asyncCalls.size(), 1u) << "nothing else asks the page meanwhile";
    ASSERT_TRUE(answerMeasurement(fail("ReferenceError: Can't find variable", "script")));
    // Even a failed answer ends the wait; the snapshot needs the measurement to be over, not to
    // succeed.
    advance(50);
    ASSERT_TRUE(answerStoryControls()) << "then the story's controls";
    EXPECT_EQ(browser().snapshots.size(), 1u);
}

TEST_F(StorySizingCoreTest, AMeasurementThatNeverAnswersHoldsNoSnapshotBackForGood) {
    becomeReady();
    Uuid id = Uuid::random();
    request(id);
    ASSERT_EQ(measurements(), 1u);
    advance(4999);
    EXPECT_TRUE(browser().snapshots.empty());
    // Passes the 5000 ms limit and leaves the same 50 ms for the next step as in the test above.
    advance(51);
    ASSERT_TRUE(answerStoryControls()) << "the snapshot goes on without the measurement";
    EXPECT_EQ(browser().snapshots.size(), 1u);
    ASSERT_TRUE(answerMeasurement(std::string(kButton)));
    EXPECT_TRUE(m_sizes.empty()) << "a measurement given up on is not applied late";
    browser().finish();
    // The late answer took the old measurement off the list, so this one is new.
    EXPECT_EQ(measurements(), 1u) << "the request stays pending for the next load";
}

TEST_F(StorySizingCoreTest, AnEmptyOrFailedMeasurementLeavesTheRequestPending) {
    Uuid id = Uuid::random();
    request(id);
    // Each finish starts a new measurement for the same request, and the assertion after it fails
    // if none is waiting.
    browser().finish();
    ASSERT_TRUE(answerMeasurement(std::string("null")));
    browser().finish();
    ASSERT_TRUE(answerMeasurement(fail("ReferenceError: Can't find variable", "script")));
    browser().finish();
    ASSERT_TRUE(answerMeasurement(std::string(StorySizeMeasurement::kMaximumAnswerBytes + 1, ' ')));
    EXPECT_TRUE(m_sizes.empty());

    browser().finish();
    ASSERT_TRUE(answerMeasurement(std::string(kButton)));
    EXPECT_EQ(m_sizes.size(), 1u) << "the request was still pending";
}

TEST_F(StorySizingCoreTest, AStaleAnswerIsDropped) {
    struct Case {
        const char* name;
        std::function<void(const Uuid& pending)> meanwhile;
    };
    // Each case changes something between the question and its answer. The third keeps the
    // request's ID and the last reuses it for another story, so comparing IDs alone would let a
    // stale size through.
    const Case cases[] = {
        {"a newer request", [this](const Uuid&) { request(Uuid::random()); }},
        {"the request withdrawn", [this](const Uuid&) { request(std::nullopt); }},
        {"a newer measurement of the same request", [this](const Uuid&) { browser().finish(); }},
        {"other content loaded",
         [this](const Uuid& pending) {
             std::get<StoryArtboardContent>(m_item.content).storyID = "button--secondary";
             request(pending);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Uuid id = Uuid::random();
        request(id);
        browser().finish();
        c.meanwhile(id);
        // Answers the oldest waiting measurement, which is the outdated one even where a newer one
        // has been asked for.
        ASSERT_TRUE(answerMeasurement(std::string(kButton)));
        EXPECT_TRUE(m_sizes.empty());
    }
}

} // namespace
} // namespace morvex::test
