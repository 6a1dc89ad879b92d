#include "preview/DesignPageRenderVerifier.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using namespace std::chrono_literals;

// The page as the verifier sees it: what it posts is driven by the test, and
// each script answers with what the test put under its name, unless the page
// is silent, as one stuck in a script of its own is.
struct StandInPage final : DesignPageRenderPage {
    // Both pointers refer to the fixture's members, so a test can change the answers or silence
    // the page after it was made.
    StandInPage(std::map<std::string, Result<std::string>>* answers, const bool* silent)
        : answers(answers), silent(silent) {}
    // Tells the verifier's two questions apart by how the script begins: one that reads the
    // diagnostics gets the "events" answer, any other the "snapshot" answer. A name without an
    // entry answers with an error, while a silent page never calls done at all; the verifier has
    // to cope with both.
    void evaluate(const std::string& script, std::function<void(Result<std::string>)> done) override {
        if (*silent) return;
        auto found = answers->find(
            script.starts_with("JSON.stringify(window.__morvexDiagnostics") ? "events" : "snapshot");
        done(found == answers->end() ? fail("no answer") : found->second);
    }
    std::map<std::string, Result<std::string>>* answers;
    const bool* silent;
};

class DesignPageRenderVerifierTest : public testing::Test {
  protected:
    // The factory runs inside verify, so setup is filled when this returns. Calling it again
    // replaces the verifier, so a test resets the outcome first.
    void start(double timeoutSeconds = 20) {
        DesignPageRenderPageFactory factory = [this](DesignPageRenderPageSetup given) {
            setup = std::move(given);
            ++pagesMade;
            return Result<std::unique_ptr<DesignPageRenderPage>>(
                std::make_unique<StandInPage>(&answers, &silent));
        };
        verifier =
            DesignPageRenderVerifier::verify(factory, queue, kURL, 390, 844, timeoutSeconds,
                                             [this](Result<void> result) { outcome = std::move(result); });
    }
    // Usable only after start(), which supplies the callback.
    void post(const std::string& json) { setup.onMessage(json); }

    static constexpr const char* kURL = "http://127.0.0.1:6006/iframe.html?id=x&viewMode=story&args=page:a";
    ManualMainQueue queue;
    std::map<std::string, Result<std::string>> answers;
    bool silent = false;
    DesignPageRenderPageSetup setup;
    int pagesMade = 0;
    std::shared_ptr<DesignPageRenderVerifier> verifier;
    std::optional<Result<void>> outcome;
};

TEST_F(DesignPageRenderVerifierTest, LoadsThePageAtItsSizeWithTheThreeScriptsAndEndsOnReady) {
    start();
    EXPECT_EQ(setup.url, kURL);
    EXPECT_EQ(setup.width, 390);
    EXPECT_EQ(setup.height, 844);
    // Fatal on a wrong count, since the scripts are then read by index.
    ASSERT_EQ(setup.scripts.size(), 3u);
    EXPECT_NE(setup.scripts[0].find("__morvexSnapshotRuntime = true"), std::string::npos);
    EXPECT_NE(setup.scripts[1].find("__morvexDiagnostics"), std::string::npos);
    EXPECT_TRUE(setup.scripts[2].starts_with("window.__MORVEX_DESIGN_PAGE__ = true;"));

    // Progress states and other shapes do not end the wait.
    post(R"({"state":"loading","message":"","kind":"render"})");
    post(R"("ready")");
    post("not json");
    // Ten times the 100 ms that is enough for a poll below, so the three posts were surely looked
    // at and ignored.
    queue.advance(1s);
    EXPECT_FALSE(outcome);
    post(R"({"state":"ready","message":"","kind":"render","token":null})");
    EXPECT_FALSE(outcome) << "the state is looked at only by the next poll";
    queue.advance(100ms);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
}

TEST_F(DesignPageRenderVerifierTest, AFailureCarriesThePagesMessageAndItsRecordedEvents) {
    struct Case {
        std::string message;
        std::optional<Result<std::string>> events;
        std::string expected;
    };
    // A script's answer is itself JSON, so the events arrive as a JSON string that holds an array:
    // "[]" in quotes is unwrapped to [] and put in the message. The number 17 is valid JSON but
    // not a string, and a missing answer is an error; both give []. A message that is not text,
    // such as 42, becomes "Unknown render error", but an empty one stays empty.
    const std::vector<Case> cases = {
        {R"({"state":"failed","message":"Boom"})", R"("[{\"kind\":\"error\",\"message\":\"Boom\"}]")",
         "Page render failed: Boom\nPreview diagnostics: [{\"kind\":\"error\",\"message\":\"Boom\"}]"},
        {R"({"state":"failed","message":42})", R"("[]")",
         "Page render failed: Unknown render error\nPreview "
         "diagnostics: []"},
        {R"({"state":"failed","message":""})", std::nullopt, "Page render failed: \nPreview diagnostics: []"},
        {R"({"state":"failed","message":"x"})", "17", "Page render failed: x\nPreview diagnostics: []"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        answers.clear();
        if (test.events) answers.emplace("events", *test.events);
        // Without this the previous case's outcome would satisfy the checks of the next one.
        outcome.reset();
        start();
        post(test.message);
        queue.advance(100ms);
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().message, test.expected);
        EXPECT_EQ(outcome->error().code, DesignPageRenderVerifier::kErrorCode);
    }
}

// Both states are posted before a single poll, so the later one replaces the earlier. A load
// failure comes through its own callback but ends in the same message form as a failure the page
// reports.
TEST_F(DesignPageRenderVerifierTest, AReadyAfterAnUnseenFailureWinsAndALoadFailureFails) {
    start();
    post(R"({"state":"failed","message":"first try"})");
    post(R"({"state":"ready","message":""})");
    queue.advance(100ms);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);

    outcome.reset();
    start();
    setup.onLoadFailed("Could not connect: Connection refused");
    queue.advance(100ms);
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().message,
              "Page render failed: Could not connect: Connection refused\nPreview diagnostics: []");
}

TEST_F(DesignPageRenderVerifierTest, TimesOutWithThePagesSnapshotOrSaysItIsUnavailable) {
    answers.emplace("snapshot", R"("{\"readyState\":\"complete\"}")");
    start(0);
    // Runs what is due without moving the clock, so the limit of 0 must already have passed at the
    // first look.
    queue.runPending();
    ASSERT_TRUE(outcome && !*outcome) << "a limit of 0 ends at the first look";
    EXPECT_EQ(outcome->error().message,
              std::string("Timed out waiting for the page's render event at ") + kURL +
                  ". Source is retained; retry workspace_prepare_design_pages. Preview diagnostics: "
                  "{\"readyState\":\"complete\"}");

    // With the snapshot answer gone the script fails at once, and the message says "unavailable"
    // in its place.
    answers.clear();
    outcome.reset();
    start(2);
    // 1900 ms lies just short of the 2-second limit; the next 200 bring the clock to 2100, just
    // past it.
    queue.advance(1900ms);
    EXPECT_FALSE(outcome);
    queue.advance(200ms);
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_TRUE(outcome->error().message.ends_with("Preview diagnostics: unavailable"));

    outcome.reset();
    silent = true;
    start(1);
    // The limit passes at 1 second, so at 5 seconds the diagnostics have been awaited for about 4.
    // The next step reaches 6.1 seconds, which puts the end of that extra wait between roughly 4
    // and 5.1 seconds after the limit.
    queue.advance(5000ms);
    EXPECT_FALSE(outcome) << "a silent page's diagnostics are awaited a while";
    queue.advance(1100ms);
    ASSERT_TRUE(outcome && !*outcome) << "and then the time-out is told without them";
    EXPECT_TRUE(outcome->error().message.ends_with("Preview diagnostics: unavailable"));
}

TEST_F(DesignPageRenderVerifierTest, DroppingTheVerificationCancelsItAndItsPageGoes) {
    start();
    verifier.reset();
    // The callback has run during reset() itself, with no turn of the queue, so whatever it
    // captures must still be alive when the handle is dropped.
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().code, DesignPageRenderVerifier::kCancelledCode);
    // Goes past the 20-second limit, so a timer left behind would have come due; none may remain
    // queued either.
    queue.advance(30s);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(DesignPageRenderVerifierTest, APageThatCannotBeMadeFailsOnALaterTurn) {
    DesignPageRenderPageFactory factory = [](DesignPageRenderPageSetup) {
        return Result<std::unique_ptr<DesignPageRenderPage>>(fail("No web view could be made."));
    };
    verifier = DesignPageRenderVerifier::verify(factory, queue, kURL, 10, 10, 20,
                                                [this](Result<void> result) { outcome = std::move(result); });
    // The failure is known inside verify, yet the callback waits for a turn of the queue, so the
    // caller holds the returned handle before it hears the answer.
    EXPECT_FALSE(outcome);
    queue.runPending();
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().message,
              "Page render failed: No web view could be made.\nPreview diagnostics: []");
}

} // namespace
} // namespace morvex
