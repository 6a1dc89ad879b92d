/*
 * Tests captures of story pages, which hold a lease on their item while they run. The fixture
 * keeps a page's answer callback in `pageCaptures` instead of calling it, so a test decides when
 * and how a capture ends; results arrive by name in `results`. Captures of one item share the turn
 * while another item's wait and look again after `kCaptureTurnPoll`, so a test has to advance
 * `queue` before a waiting one moves.
 */
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

// Captures whose page answer the test gives.
class CanvasStoryCaptureTest : public CanvasCoreTest {
  protected:
    struct PageCapture {
        CanvasFrameView* view;
        std::function<void(Result<std::string>)> answer;
    };

    CanvasStoryCaptureTest() {
        core->setStoryDesignPageCapture([this](CanvasFrameView& view, auto answer) {
            // The view's address is kept to compare later, and the answer is moved out to be
            // called when the test chooses.
            pageCaptures.push_back({&view, std::move(answer)});
        });
    }

    // Starts a capture; its result lands in `results[name]`.
    void capture(const Uuid& id, const std::string& name) {
        // `emplace` keeps the first result under a name, so names have to differ within a test.
        core->captureStoryDesign(id,
                                 [this, name](Result<std::string> result) { results.emplace(name, result); });
    }
    std::string codeOf(const std::string& name) const {
        auto found = results.find(name);
        if (found == results.end()) return "not ended";
        return found->second ? "ok" : found->second.error().code;
    }
    int lease(const Uuid& id) {
        // Gives 0 both for no entry and for a count of 0, which is why a test also asks
        // `contains`.
        auto found = core->componentCaptureLeases().find(id);
        return found == core->componentCaptureLeases().end() ? 0 : found->second;
    }

    std::vector<PageCapture> pageCaptures;
    std::map<std::string, Result<std::string>> results;
};

TEST_F(CanvasStoryCaptureTest, OneItemAtATimeIsHeldLiveAndEveryEndingGivesTheLeaseBack) {
    Uuid a = add(storyNode("a"));
    Uuid b = add(storyNode("b", 200, 0));
    capture(a, "a1");
    capture(a, "a2");
    capture(b, "b");
    ASSERT_EQ(pageCaptures.size(), 2u) << "captures of one item run together";
    EXPECT_EQ(lease(a), 2);
    EXPECT_EQ(lease(b), 0) << "another item waits for its turn";
    queue.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(pageCaptures.size(), 2u);

    pageCaptures[0].answer(std::string("<html>a</html>"));
    EXPECT_EQ(lease(a), 1);
    // A failed capture gives its lease back as a successful one does: 2, then 1, then no entry.
    pageCaptures[1].answer(fail("Wait for the story preview to finish loading."));
    EXPECT_EQ(lease(a), 0);
    EXPECT_FALSE(core->componentCaptureLeases().contains(a));
    EXPECT_EQ(codeOf("a1"), "ok");
    EXPECT_EQ(results.at("a1").value(), "<html>a</html>");
    EXPECT_EQ(results.at("a2").error().message, "Wait for the story preview to finish loading.");

    queue.advance(CanvasViewCore::kCaptureTurnPoll);
    ASSERT_EQ(pageCaptures.size(), 3u) << "the waiting capture takes its turn";
    EXPECT_EQ(pageCaptures[2].view, &view(b));
    EXPECT_EQ(lease(b), 1);
    pageCaptures[2].answer(std::string("<html>b</html>"));
    EXPECT_EQ(codeOf("b"), "ok");
    EXPECT_TRUE(core->componentCaptureLeases().empty());
}

TEST_F(CanvasStoryCaptureTest, ACanvasThatChangesUnderACaptureEndsIt) {
    Uuid a = add(storyNode("a"));
    Uuid b = add(storyNode("b", 200, 0));
    Uuid c = add(storyNode("c", 400, 0));

    capture(Uuid::random(), "unknown");
    // An unknown id ends at once, before the queue moves, and takes no lease.
    EXPECT_EQ(codeOf("unknown"), "noSuchItem");
    EXPECT_TRUE(core->componentCaptureLeases().empty());

    // An item removed while its capture waits is gone when the turn comes.
    capture(a, "a");
    capture(b, "b");
    model.remove({b});
    pageCaptures[0].answer(std::string("<html></html>"));
    queue.advance(CanvasViewCore::kCaptureTurnPoll);
    EXPECT_EQ(codeOf("b"), "noSuchItem");
    EXPECT_TRUE(core->componentCaptureLeases().empty());

    // A view replaced while its page was captured may show something else.
    capture(c, "c");
    // These are the captures of `a` and `c`: `b` was gone before its page was asked for.
    ASSERT_EQ(pageCaptures.size(), 2u);
    model.remove({c});
    auto restored = model.add(storyNode("c", 400, 0), false);
    ASSERT_TRUE(restored);
    pageCaptures[1].answer(std::string("<html></html>"));
    EXPECT_EQ(codeOf("c"), std::string(kStoryCaptureCancelled));

    // Another document takes the canvas while one capture runs and one waits.
    capture(a, "running");
    capture(*restored, "waiting");
    // The same contents under a new id are enough to make it another document.
    MorvexDocument other = model.sessionDocument();
    other.id = Uuid::random();
    model.restoreSessionDocument(other, std::nullopt, false);
    queue.advance(CanvasViewCore::kCaptureTurnPoll);
    EXPECT_EQ(codeOf("waiting"), std::string(kStoryCaptureCancelled));
    // The last entry is the running capture of `a`, as the waiting one never reached a page; its
    // good answer comes too late to count.
    pageCaptures.back().answer(std::string("<html></html>"));
    EXPECT_EQ(codeOf("running"), std::string(kStoryCaptureCancelled));
}

} // namespace
} // namespace morvex::test
