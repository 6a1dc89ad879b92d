/*
 * Checks which arguments PreviewCaptureWait accepts, how a wait runs against a page, and how a
 * selector is written into a script. The run tests need no real time: a manual queue moves only by
 * advance(), and a scripted browser answers within the call that asks. Outcomes have two layers,
 * an outer optional that stays empty until the wait calls back, and an inner Result that tells
 * success from failure.
 */
#include "preview/PreviewCaptureWait.h"

#include "platform/ManualMainQueue.h"
#include "tests/preview/PreviewFakes.h"

#include <deque>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

constexpr const char* kValidationMessage =
    "waitMilliseconds must be 0–10000, timeoutSeconds 0.1–30, and "
    "waitForSelector a nonempty CSS selector of at most 2000 characters.";

TEST(PreviewCaptureWaitTest, OnlyWaitsWithinTheirBoundsCanBeMade) {
    struct Case {
        const char* name;
        std::optional<std::string> selector;
        double milliseconds, timeoutSeconds;
        bool valid;
    };
    // Comparisons with NaN are false, so a check that only refuses values below or above the
    // bounds would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string longest;
    // This letter takes two bytes in UTF-8, so the string is 4000 bytes long and would be refused
    // if the limit of 2000 counted bytes.
    for (int index = 0; index < 2000; ++index)
        longest += "é";
    const Case cases[] = {
        {"defaults", std::nullopt, 0, 10, true},
        {"shortest timeout", std::nullopt, 0, 0.1, true},
        {"longest timeout", std::nullopt, 10000, 30, true},
        {"timeout too short", std::nullopt, 0, 0.05, false},
        {"timeout too long", std::nullopt, 0, 31, false},
        {"negative delay", std::nullopt, -1, 10, false},
        {"delay too long", std::nullopt, 10001, 10, false},
        {"delay not a number", std::nullopt, nan, 10, false},
        {"timeout not a number", std::nullopt, 0, nan, false},
        {"selector of spaces", std::string(" \n\t "), 0, 10, false},
        {"empty selector", std::string(), 0, 10, false},
        {"2000 characters, counted as characters", longest, 0, 10, true},
        {"2001 characters", longest + "a", 0, 10, false},
        {"leading spaces", std::string("  #ready"), 0, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto wait = PreviewCaptureWait::create(c.selector, c.milliseconds, c.timeoutSeconds);
        EXPECT_EQ(wait.has_value(), c.valid);
        if (!wait) {
            EXPECT_EQ(wait.error().message, kValidationMessage);
        }
    }
    EXPECT_EQ(PreviewCaptureWait::create("  #ready", 0, 10)->selector(), "  #ready") << "kept untrimmed";
}

// A page whose answers to scripts the test gives in order; with none left it answers false.
class ScriptedBrowser : public FakeBrowser {
  public:
    ScriptedBrowser() : FakeBrowser(PreviewBrowserSettings{}) {}
    std::deque<Result<std::string>> answers;
    std::vector<std::string> asked;

    void evaluateJavaScript(const std::string& script, ScriptCompletion done) override {
        asked.push_back(script);
        // A script sent without a completion is recorded but uses up no answer, so the queued
        // answers go only to scripts whose result is wanted.
        if (!done) return;
        if (answers.empty()) return done(std::string("false"));
        // Taken off the queue before done runs, because done may ask the next script at once and
        // would otherwise meet the same answer again.
        auto answer = std::move(answers.front());
        answers.pop_front();
        done(std::move(answer));
    }
};

class PreviewCaptureWaitRunTest : public testing::Test {
  protected:
    std::optional<Result<void>> run(const PreviewCaptureWait& wait) {
        // Shared with the callback, so a wait that ends after this function has returned still
        // writes to live memory. The queue is not advanced here: an empty result means the wait
        // did not finish at once.
        auto outcome = std::make_shared<std::optional<Result<void>>>();
        wait.wait(browser, queue, [outcome](Result<void> result) { *outcome = std::move(result); });
        return *outcome;
    }
    std::optional<Result<void>> outcomeAfter(const PreviewCaptureWait& wait, int milliseconds) {
        auto outcome = std::make_shared<std::optional<Result<void>>>();
        wait.wait(browser, queue, [outcome](Result<void> result) { *outcome = std::move(result); });
        queue.advance(std::chrono::milliseconds(milliseconds));
        return *outcome;
    }

    ManualMainQueue queue;
    std::shared_ptr<ScriptedBrowser> browser = std::make_shared<ScriptedBrowser>();
};

TEST_F(PreviewCaptureWaitRunTest, WithoutASelectorOnlyTheDelayPasses) {
    EXPECT_TRUE(run(*PreviewCaptureWait::create(std::nullopt, 0, 10)).has_value()) << "no delay: at once";
    auto wait = *PreviewCaptureWait::create(std::nullopt, 300, 10);
    auto outcome = std::make_shared<std::optional<Result<void>>>();
    wait.wait(browser, queue, [outcome](Result<void> result) { *outcome = std::move(result); });
    queue.advance(std::chrono::milliseconds(299));
    EXPECT_FALSE(outcome->has_value());
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(outcome->has_value());
    EXPECT_TRUE(browser->asked.empty()) << "the page is not asked";
}

TEST_F(PreviewCaptureWaitRunTest, ASelectorIsPolledUntilItsElementIsDrawnThenTheDelayRuns) {
    auto wait = *PreviewCaptureWait::create(std::string("#ready"), 200, 10);
    // The first poll gets false and a later one, within the first 100 ms, gets true. The 200 ms
    // delay counts from that answer, so it is over by 300 ms.
    browser->answers = {std::string("false"), std::string("true")};
    auto outcome = std::make_shared<std::optional<Result<void>>>();
    wait.wait(browser, queue, [outcome](Result<void> result) { *outcome = std::move(result); });
    EXPECT_FALSE(outcome->has_value());
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(outcome->has_value()) << "drawn now, the delay still runs";
    queue.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE(outcome->value().has_value());
    ASSERT_EQ(browser->asked.size(), 4u) << "each poll finishes animations, then asks about the selector";
    // Index 0 is the first poll's script for finishing animations, index 1 its question about the
    // selector.
    EXPECT_NE(browser->asked[1].find("(\"#ready\")"), std::string::npos)
        << "the selector reaches the page as a string literal";
}

TEST_F(PreviewCaptureWaitRunTest, ASelectorNeverDrawnTimesOutNamingItAsGiven) {
    auto wait = *PreviewCaptureWait::create(std::string(" .hidden"), 0, 0.5);
    // No answers are queued, so each poll hears false until the 500 ms timeout, which 600 ms
    // passes. The message has two spaces after its colon, one of its own and one from the
    // selector.
    auto outcome = outcomeAfter(wait, 600);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().message,
              "Timed out waiting for visible selector:  .hidden. The page mounted but "
              "did not reach the requested state.");
}

TEST_F(PreviewCaptureWaitRunTest, AnInvalidSelectorFailsAtOnceWithThePagesError) {
    auto wait = *PreviewCaptureWait::create(std::string("div[["), 0, 30);
    browser->answers = {fail("SyntaxError: 'div[[' is not a valid selector.")};
    // run() leaves the clock still, so the outcome can only come from the page's error and not
    // from the 30 second timeout.
    auto outcome = run(wait);
    ASSERT_TRUE(outcome.has_value()) << "not after the timeout";
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().message, "SyntaxError: 'div[[' is not a valid selector.");
}

TEST(PreviewCaptureWaitScriptTest, ASelectorCannotEndItsLiteral) {
    auto script = PreviewCaptureWait::visibleSelectorScript("a\"); alert(1); (\"");
    ASSERT_TRUE(script.has_value());
    // Each quote of the selector must arrive with a backslash before it; a bare one after the
    // letter a would end the string and let alert(1) run as code.
    EXPECT_NE(script->find(R"(("a\"); alert(1); (\""))"), std::string::npos);
    EXPECT_FALSE(PreviewCaptureWait::visibleSelectorScript("\xff").has_value()) << "not UTF-8";
}

} // namespace
} // namespace morvex::test
