/*
 * Checks how page answers are parsed and scripts are written, then how the readiness wait and the
 * image capture behave over time. The first group calls plain functions on text. The second builds
 * a view with make(), moves time with advance() in milliseconds and plays the page's part through
 * browser(). Asynchronous results land in a shared optional that stays empty until the callback
 * runs, so a test can tell "still waiting" from "failed". A capture goes through settling and then
 * a snapshot, and the test must answer each stage in that order.
 */
#include "preview/PreviewPageQueries.h"

#include "preview/PreviewCaptureScripts.h"
#include "preview/ShareImageCapture.h"
#include "tests/preview/PreviewCoreFixture.h"

namespace morvex::test {
namespace {

TEST(PreviewPageAnswersTest, AnElementNeedsATagAndANumericBox) {
    struct Case {
        const char* name;
        std::string answer;
        bool found;
    };
    // The tag and the four box members are required, and a box of zero size still counts. Role,
    // name and selector may be missing. The text "null" is valid JSON but holds no element.
    const Case cases[] = {
        {"complete",
         R"({"tag":"button","role":"tab","name":"Save","selector":"#save","x":1,"y":2,"width":3,"height":4})",
         true},
        {"only the required members", R"({"tag":"div","x":0,"y":0,"width":0,"height":0})", true},
        {"nothing there", "null", false},
        {"no tag", R"({"x":1,"y":2,"width":3,"height":4})", false},
        {"a box member as text", R"({"tag":"p","x":"1","y":2,"width":3,"height":4})", false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPageQueries::element(c.answer).has_value(), c.found);
    }
    // A wrong type in an optional member drops just that member, while the same mistake in a box
    // member, such as "x":"1" above, rejects the whole element.
    auto element =
        PreviewPageQueries::element(R"({"tag":"a","role":5,"name":null,"x":1.5,"y":2,"width":3,"height":4})");
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->role) << "members that are not text are absent";
    EXPECT_FALSE(element->name);
    EXPECT_EQ(element->x, 1.5);
}

TEST(PreviewPageAnswersTest, StoryControlsAndDiagnosticsAreJSONTextInsideTheAnswer) {
    // The answer is parsed twice: first as a JSON string, giving {"args":{"label":"Hi"}}, then
    // that text as JSON of its own.
    auto controls = PreviewPageQueries::storyControls(R"("{\"args\":{\"label\":\"Hi\"}}")");
    ASSERT_TRUE(controls.has_value());
    EXPECT_EQ((*controls)["args"]["label"], "Hi");
    // Valid JSON of the wrong shape counts as having no controls, at either layer. Only inner text
    // that cannot be parsed is an error, as with "{oops" below.
    EXPECT_EQ(PreviewPageQueries::storyControls(R"("null")").value(), nlohmann::json::object())
        << "JSON that is not an object: empty controls";
    EXPECT_EQ(PreviewPageQueries::storyControls("42").value(), nlohmann::json::object()) << "not a string";
    EXPECT_FALSE(PreviewPageQueries::storyControls(R"("{oops")").has_value()) << "the parser's error";

    EXPECT_EQ(PreviewPageQueries::diagnostics("null").value(), nlohmann::json::object());
    EXPECT_EQ(PreviewPageQueries::diagnostics(R"("{\"readyState\":\"complete\"}")").value()["readyState"],
              "complete");
    EXPECT_FALSE(PreviewPageQueries::diagnostics(R"("[1,")").has_value());
}

TEST(PreviewPageAnswersTest, ScriptsCarryTheirArgumentsAsLiterals) {
    // The quote in the id is escaped, so it stays part of the string literal instead of ending it.
    EXPECT_TRUE(PreviewPageQueries::storyControlsScript("a\"b", true)
                    .starts_with("const storyId = \"a\\\"b\";\nconst isLocal = true;\n"));
    auto hit = PreviewPageQueries::commentElementScript({12.5, 0.1});
    EXPECT_TRUE(hit.ends_with(")(12.5, 0.1)")) << hit;
    // The NaN becomes 0 and the finite coordinate beside it is kept.
    EXPECT_TRUE(PreviewPageQueries::commentElementScript({std::nan(""), 3}).ends_with(")(0, 3)"))
        << "only finite numbers reach the page";
}

class PreviewReadinessTest : public PreviewCoreTest {
  protected:
    // The callback may run long after this returns, so it holds the outcome by shared pointer. The
    // outer optional says whether the wait ended, the Result inside says how.
    std::shared_ptr<std::optional<Result<void>>> waitForReady() {
        auto outcome = std::make_shared<std::optional<Result<void>>>();
        PreviewPageQueries::waitForPreviewReady(
            m_view->core, m_queue, [outcome](Result<void> result) { *outcome = std::move(result); });
        return outcome;
    }
};

TEST_F(PreviewReadinessTest, TheWaitEndsWhenThePreviewBecomesReady) {
    make(htmlContentItem());
    auto outcome = waitForReady();
    advance(500);
    EXPECT_FALSE(outcome->has_value());
    becomeReady();
    advance(50);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE(outcome->value().has_value());
}

TEST_F(PreviewReadinessTest, ABusyFailureKeepsTheWaitGoingAndALastingOneEndsIt) {
    make(storyItem());
    becomeReady();
    post("failed", R"(,"message":"Second","kind":"missing")");
    auto outcome = waitForReady();
    // Still pending after 1000 ms and ended by 1500 ms, so the grace given to a failure runs out
    // somewhere in between.
    advance(1000);
    EXPECT_FALSE(outcome->has_value()) << "the failure may still be a save in progress";
    advance(500);
    ASSERT_TRUE(outcome->has_value());
    ASSERT_FALSE(outcome->value().has_value());
    const auto& notice = *core().localRenderFailure();
    EXPECT_EQ(outcome->value().error().message, notice.message + "\nSecond") << "message, then details";
}

TEST_F(PreviewReadinessTest, ANavigationFailureEndsTheWaitWithItsNotice) {
    make(webPageItem());
    browser().fail("", "load-failed");
    // The failure is already there when the wait begins, and the outcome is checked without
    // advancing time: the first look happens inside the call.
    auto outcome = waitForReady();
    ASSERT_TRUE(outcome->has_value());
    ASSERT_FALSE(outcome->value().has_value());
    const auto& failure = core().navigationFailure();
    ASSERT_TRUE(failure);
    std::string expected = failure->message + (failure->details ? "\n" + *failure->details : "");
    EXPECT_EQ(outcome->value().error().message, expected);
}

TEST_F(PreviewReadinessTest, TheWaitGivesUpAfterThirtySecondsAndWhenTheViewRetires) {
    make(htmlContentItem());
    auto outcome = waitForReady();
    // 29,950 ms is one 50 ms step short of the limit, and the next step reaches 30,000 ms exactly.
    advance(29'950);
    EXPECT_FALSE(outcome->has_value());
    advance(50);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().error().message,
              "The component preview is still preparing. Try again after it finishes.");

    // A new wait starts with its own time limit, so what ends it here is the release of the view,
    // reported by code and not by message.
    auto retired = waitForReady();
    core().releaseWebViewForReuse();
    advance(50);
    ASSERT_TRUE(retired->has_value());
    EXPECT_EQ(retired->value().error().code, PreviewPageQueries::kCancelledCode);
}

TEST_F(PreviewReadinessTest, ACaptureSettlesThenSnapshotsAtTheAskedWidth) {
    FrameViewSetup worker;
    // The view is a snapshot worker and the capture's second argument is true. The bitmap test
    // further down has neither and expects no script that finishes animations.
    worker.snapshotWorker = true;
    make(htmlContentItem(), worker);
    becomeReady();
    auto outcome = std::make_shared<std::optional<Result<std::shared_ptr<const StillImage>>>>();
    ShareImageCapture::capture(m_view->core, true, m_queue, 640, std::nullopt,
                               [outcome](auto result) { *outcome = std::move(result); });
    // Runs work that is already due without moving the clock.
    advance(0);
    auto& page = browser();
    ASSERT_FALSE(page.asyncCalls.empty());
    EXPECT_EQ(page.asyncCalls.back().first, captureScripts::captureSettle());
    EXPECT_TRUE(page.snapshots.empty()) << "no snapshot before the page settled";
    // Answers the settle script with an error. The snapshot must be requested all the same.
    page.answerAsync(fail("fonts never loaded"));
    ASSERT_EQ(page.snapshots.size(), 1u) << "a settle failure only delays the capture";
    EXPECT_EQ(page.snapshots.front().pixelWidth, 640);
    EXPECT_EQ(page.snapshots.front().fit, SnapshotFit::exactWidth) << "an export gets the size it asks for";
    int finishes = 0;
    for (const auto& script : page.evaluated)
        finishes += script == captureScripts::finishAnimations();
    EXPECT_EQ(finishes, 2) << "before and after settling";
    auto image = std::make_shared<TestImage>("page");
    page.answerSnapshot(image);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().value(), image);
}

TEST_F(PreviewReadinessTest, ACaptureWhosePageStopsAnsweringFailsInsteadOfWaitingForever) {
    auto deadline = ShareImageCapture::answerDeadline(std::nullopt);
    EXPECT_LT(deadline, std::chrono::minutes(1)) << "inside the minute an agent's request is commonly given";
    auto wait = PreviewCaptureWait::create(std::string("#late"), 2000, 30);
    ASSERT_TRUE(wait.has_value());
    // The wait's 2000 ms and 30 s add up to the 32 seconds put on top of the plain deadline.
    EXPECT_EQ(ShareImageCapture::answerDeadline(*wait), deadline + std::chrono::seconds(32))
        << "the caller's own wait is never cut short";

    make(htmlContentItem());
    becomeReady();
    auto outcome = std::make_shared<std::optional<Result<std::shared_ptr<const StillImage>>>>();
    ShareImageCapture::capture(m_view->core, false, m_queue, 100, std::nullopt,
                               [outcome](auto result) { *outcome = std::move(result); });
    // One millisecond before the deadline the capture must still be pending, and the next one ends
    // it.
    advance(static_cast<int>(deadline.count()) - 1);
    EXPECT_FALSE(outcome->has_value()) << "the settle script has not answered yet";
    advance(1);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().error().message, "The preview stopped answering.");
    // The capture has already reported its failure, so this answer must not start the snapshot
    // stage.
    browser().answerAsync();
    EXPECT_TRUE(browser().snapshots.empty()) << "a late answer takes no snapshot";
}

TEST_F(PreviewReadinessTest, ACaptureWithoutABitmapFails) {
    make(htmlContentItem());
    becomeReady();
    auto outcome = std::make_shared<std::optional<Result<std::shared_ptr<const StillImage>>>>();
    ShareImageCapture::capture(m_view->core, false, m_queue, 100, std::nullopt,
                               [outcome](auto result) { *outcome = std::move(result); });
    browser().answerAsync();
    // A null image has to become an error, since a successful result holding a null pointer would
    // pass the check for success.
    browser().answerSnapshot(nullptr);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_FALSE(outcome->value().has_value());
    for (const auto& script : browser().evaluated)
        EXPECT_NE(script, captureScripts::finishAnimations()) << "a view on the canvas keeps its motion";
}

} // namespace
} // namespace morvex::test
