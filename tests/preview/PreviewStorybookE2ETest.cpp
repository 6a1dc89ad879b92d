/*
 * Runs stories from a real Storybook in live canvas frames and checks what the page shows, what
 * state the artboard reports and what the document stores. A test first calls startPeerStorybook,
 * which prepares a project, connects a WorkspaceService, starts the server and leaves its
 * connection in m_connection. Only then can story() build artboards, because it takes their
 * address from there. The tests add these to the canvas, focus one and run the main loop until the
 * page has caught up, since results arrive through callbacks. TearDown stops the server while the
 * rest of the fixture still exists.
 */
#include "canvas/CanvasViewCore.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNoticeView.h"
#include "storybook/StoryArtboardSizing.h"
#include "storybook/StoryControls.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/preview/PreviewCanvasFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The project that tests/peers/install.sh installs.
const fs::path kPreviewStorybookPeer = morvex::test::sourcePath("tests/peers/storybook");

// A canvas beside the peer's own Storybook, started for the test.
class PreviewStorybookTest : public PreviewCanvasTest {
  protected:
    // A test that fails before the server has a pid leaves m_started false, so there is nothing to
    // stop. The base class goes last, because stopping still needs the service and its queue.
    void TearDown() override {
        if (m_service && m_started) {
            auto stopped =
                awaitResult<bool>([&](auto done) { m_service->stopStorybookAndWait(std::move(done)); });
            EXPECT_TRUE(stopped && *stopped);
        }
        PreviewCanvasTest::TearDown();
    }

    // An ASSERT in here only leaves this function, not the test. Callers therefore wrap the call
    // in ASSERT_NO_FATAL_FAILURE, or they would go on with an empty connection.
    void startPeerStorybook() {
        ASSERT_TRUE(fs::exists(kPreviewStorybookPeer / "node_modules/.bin/storybook"))
            << "The Storybook peer is not installed: run tests/peers/install.sh";
        m_repository = test::makePeerRepository(kPreviewStorybookPeer);
        // Runs between the copy and the connect, so Storybook sees the changed files from its
        // first start.
        if (m_changeProject) m_changeProject(m_repository);
        auto fetcher = std::make_shared<StoryIndexFetcher>(m_queue);
        m_service = WorkspaceService::create({.queue = m_queue, .indexProbe = fetcher});
        auto connection = awaitResult<WorkspaceConnection>(
            [&](auto done) { m_service->connect(m_repository.string(), ".", "", {}, std::move(done)); });
        ASSERT_TRUE(connection) << connection.error().message;
        // The address is replaced before the start, so the server, the wait for readiness and the
        // artboards from story() all use the same one.
        auto address = WorkspaceService::availableLocalAddress(connection->storybookURL);
        ASSERT_TRUE(address) << address.error().message;
        connection->storybookURL = *address;
        test::confirmStartCommand(*connection);
        auto pid = awaitResult<int>(
            [&](auto done) { m_service->startStorybook(*connection, m_repository, std::move(done)); });
        ASSERT_TRUE(pid) << pid.error().message;
        // Set before the wait below, so that TearDown also stops a server that started but never
        // became ready.
        m_started = true;
        auto ready = awaitResult<void>(
            [&](auto done) { m_service->waitUntilReady(*connection, 90, std::move(done)); });
        ASSERT_TRUE(ready) << ready.error().message << "\n" << m_service->recentLogOutput();
        // Stored only once the server answers; story() reads storybookURL from it.
        m_connection = std::move(*connection);
    }

    // Args are strings throughout. A value such as "@morvex-json:false" carries a typed one, here
    // the boolean false, while "Morvex" stays plain text.
    CanvasNode story(const std::string& title, const std::string& storyID, CanvasRect frame,
                     StringMap args = {}) {
        return CanvasNode::make(
            title, frame.x, frame.y, frame.width, frame.height,
            StoryArtboardContent{m_connection.storybookURL, storyID, std::move(args), {}, std::nullopt});
    }

    // Reads the size from the document, not from the frame on screen. An id that the document
    // lacks gives nullopt, which equals no size in the comparisons below.
    std::optional<CanvasSize> sizeOf(const Uuid& id) const {
        for (const auto& item : m_window->model().items())
            if (item.id == id) return CanvasSize{item.width, item.height};
        return std::nullopt;
    }

    // Changes the copied project before its Storybook starts.
    std::function<void(const fs::path&)> m_changeProject;
    fs::path m_repository;
    std::shared_ptr<WorkspaceService> m_service;
    // Empty until startPeerStorybook has succeeded.
    WorkspaceConnection m_connection;
    bool m_started = false;
};

// Follows one story from its args to the rendered button, then to the metadata that the frame
// caches about its controls.
TEST_F(PreviewStorybookTest, ARealStoryRendersLiveWithItsArgsAndReportsReady) {
    ASSERT_NO_FATAL_FAILURE(startPeerStorybook());

    // A plain arg travels in the address; a typed one through the page.
    Uuid id = add(story("Button", "components-button--primary", {0, 0, 320, 160},
                        {{"label", "Morvex"}, {"primary", "@morvex-json:false"}}));
    canvas().core().focusPerformanceFrame(id, 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return frame(id).core().presentation().isReady(); },
                                 std::chrono::seconds(120)))
        << "the story never reported ready\n"
        << m_service->recentLogOutput();
    // The list must hold exactly one report, and that one without a failure. An error that later
    // cleared, or a second ready report, would also fail here.
    EXPECT_EQ(m_states[id], (std::vector<std::optional<ArtboardPreviewFailure>>{std::nullopt}));
    EXPECT_EQ(evaluate(id, "document.querySelector('#storybook-root button').textContent"), "Morvex");
    // With primary true the button also has the class button--primary, as a later test shows, so
    // the bare class proves that false arrived.
    EXPECT_EQ(evaluate(id, "document.querySelector('#storybook-root button').className"), "button")
        << "ready only once the typed arg is applied";
    // The condition accepts any image: the picture is kept for people to look at and its pixels
    // are not checked.
    screenshotShowing("preview-storybook-story.png", [&](const PngImage&) { return true; });
    // Its first snapshot brings the story's controls along, unasked.
    ASSERT_TRUE(runMainLoopUntil([&] { return frame(id).cachedStoryControlMetadata.has_value(); },
                                 std::chrono::seconds(10)));
    const auto& args = frame(id).cachedStoryControlMetadata->args;
    EXPECT_TRUE(std::ranges::any_of(args, [](const StoryControl& control) { return control.id == "label"; }));
}

// Compares the size each new artboard took with one computed here from the page's own boxes, and
// checks that an artboard added without a size request stays as it was.
TEST_F(PreviewStorybookTest, ANewStoryArtboardTakesTheSizeOfItsRenderedStory) {
    ASSERT_NO_FATAL_FAILURE(startPeerStorybook());

    // New story artboards start at this size. Below zoom 1 the page is laid
    // out at the artboard's own size, so this is the window the story was
    // measured in.
    const CanvasSize first{800, 600};
    struct Sized {
        const char* name;
        Uuid id;
        // The rendered story's extent from the page origin: the union of its
        // visible boxes, which in the padded layout start 16 px in.
        const char* extentScript;
    };
    // The second argument asks for the artboard to be sized from its story. The plain add() used
    // for the kept artboard below makes no such request.
    auto addSized = [&](CanvasNode item) {
        auto id = model().add(std::move(item), true);
        EXPECT_TRUE(id);
        return *id;
    };
    // The card is a block as wide as the page; the button as wide as its label.
    std::vector<Sized> sized = {
        {"card", addSized(story("Card", "layout-card--default", {0, 0, first.width, first.height})),
         "(() => { const root = document.getElementById('storybook-root');"
         " const boxes = [...root.querySelectorAll('h2, p')].map((e) => e.getBoundingClientRect());"
         " return [Math.max(...boxes.map((b) => b.right)), Math.max(...boxes.map((b) => b.bottom))]; })()"},
        {"button",
         addSized(story("Button", "components-button--secondary", {0, 700, first.width, first.height},
                        {{"label", "A button whose label sets its width"}})),
         "(() => { const box = document.querySelector('#storybook-root button').getBoundingClientRect();"
         " return [box.right, box.bottom]; })()"},
    };
    Uuid kept = add(story("Kept", "components-button--primary", {900, 0, 320, 160}));
    canvas().core().focusPerformanceFrame(sized[0].id, 0.5);

    // Any size other than 800 by 600 counts as the answer. A story whose result is exactly that
    // size would keep the wait going until it times out.
    auto resized = [&](const Uuid& id) {
        auto size = sizeOf(id);
        return size && *size != first;
    };
    // Waits for the kept story too, so that the check of its size comes after it has rendered,
    // when an unwanted resize could have happened.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return std::ranges::all_of(sized, [&](const Sized& s) { return resized(s.id); }) &&
                   frame(kept).core().presentation().isReady();
        },
        std::chrono::seconds(120)))
        << "the new artboards never took their stories' sizes\n"
        << m_service->recentLogOutput();
    EXPECT_TRUE(model().pendingStorySizes().empty()) << "each request is answered once";

    for (const auto& s : sized) {
        SCOPED_TRACE(s.name);
        nlohmann::json extent = evaluate(s.id, s.extentScript);
        ASSERT_TRUE(extent.is_array() && extent.size() == 2) << extent.dump();
        double width = extent[0].get<double>();
        double height = extent[1].get<double>();
        // Built in the form that StoryArtboardSizing::size takes. An axis counts as fluid when the
        // content nearly fills the window it was measured in: a right edge at 784 of 800 leaves
        // 16, within 48, so the width is fluid, while one at 300 leaves 500 and is not.
        nlohmann::json measured = {
            {"width", width},
            {"height", height},
            {"preferredWidth", nullptr},
            {"preferredHeight", nullptr},
            {"fullscreen", false},
            {"fluidWidth", std::abs(first.width - width) <= 48},
            {"fluidHeight", std::abs(first.height - height) <= 32},
        };
        // The expected size comes from StoryArtboardSizing itself, so this tests the measurement
        // and its way to the artboard, not the sizing rule.
        auto expected = StoryArtboardSizing::size(measured);
        ASSERT_TRUE(expected) << measured.dump();
        EXPECT_EQ(sizeOf(s.id), expected) << "measured " << measured.dump();
    }
    EXPECT_EQ(sizeOf(kept), (CanvasSize{320, 160})) << "an artboard added without sizing keeps its size";
    screenshotShowing("preview-storybook-sized.png", [&](const PngImage&) { return true; });
}

// Makes one colour edit through the page editor, then puts the page through a render, a reload and
// a reopened file. After each step the page must show the colour and the stored edits must be
// unchanged.
TEST_F(PreviewStorybookTest, PageEditsStayOverridesThroughRendersAndASaveAndReopen) {
    ASSERT_NO_FATAL_FAILURE(startPeerStorybook());
    Uuid id = add(story("Button", "components-button--secondary", {0, 0, 320, 160},
                        {{"label", "First"}, {"primary", "@morvex-json:false"}}));
    canvas().core().focusPerformanceFrame(id, 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return frame(id).core().presentation().isReady(); },
                                 std::chrono::seconds(120)))
        << m_service->recentLogOutput();

    // The person selects the button in the page and recolours it.
    canvas().select(id, false);
    // The commands below name an element by its id, so they wait until the page editor has
    // reported a first snapshot.
    auto* bridge = frame(id).designEditorBridge();
    ASSERT_TRUE(runMainLoopUntil([&] { return bridge->hasSnapshot(); }, std::chrono::seconds(30)))
        << "the page editor never reported";
    const std::string button = "design-root.button-0";
    canvas().sendDesignEditorCommand(id, "select", {{"id", button}});
    canvas().sendDesignEditorCommand(id, "styles", {{"color", "rgb(255, 0, 0)"}, {"targetID", button}});
    // Gives an empty string when the artboard is gone or has no edits, so a wait on it simply goes
    // on.
    auto storedEdits = [&]() -> std::string {
        for (const auto& item : model().items())
            if (item.id == id) return item.designEdits.value_or("");
        return "";
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return storedEdits().find("rgb(255, 0, 0)") != std::string::npos; },
                                 std::chrono::seconds(30)))
        << "the edit never reached the document: " << storedEdits();
    // A copy of the edits as first stored. Both the live document and the reopened one are
    // compared with it, character for character.
    const std::string edits = storedEdits();

    // What the page shows of the button: its colour, classes and label.
    const std::string looks =
        "(() => { const b = document.querySelector('#storybook-root button');"
        " return b ? [getComputedStyle(b).color, b.className, b.textContent] : null; })()";
    // Colour, classes and label must match in the same reading; a page that has the new label but
    // not yet the colour does not count. The three strings in braces make a JSON array, the form
    // the script returns.
    auto shows = [&](const Uuid& item, const std::string& className, const std::string& label) {
        return runMainLoopUntil(
            [&] {
                return evaluate(item, looks) == nlohmann::json({"rgb(255, 0, 0)", className, label});
            },
            std::chrono::seconds(60));
    };
    EXPECT_TRUE(shows(id, "button", "First")) << evaluate(id, looks);

    // A typed arg renders the story again in its page; a plain one loads it again.
    model().updateStoryContent(
        id, [](StoryArtboardContent& content) { content.args["primary"] = "@morvex-json:true"; });
    EXPECT_TRUE(shows(id, "button button--primary", "First"))
        << "the override is lost when the story renders again: " << evaluate(id, looks);
    model().updateStoryContent(id, [](StoryArtboardContent& content) { content.args["label"] = "Second"; });
    EXPECT_TRUE(shows(id, "button button--primary", "Second"))
        << "the override is lost when the page loads again: " << evaluate(id, looks);
    // The colour could also survive by being written again in another form; equal text rules that
    // out.
    EXPECT_EQ(storedEdits(), edits) << "rendering again changes no edit";

    // Saved to a file and opened again, the artboard brings its edits back to a new page.
    auto file = m_home.root() / "Edited.morvex";
    auto encoded = encodeMorvexDocument(model().sessionDocument(), DocumentLayout::pretty);
    ASSERT_TRUE(encoded);
    ASSERT_TRUE(writeFileAtomically(file, *encoded));
    // The reopened artboard has the same id. Removing the old one first makes sure that the checks
    // at the end look at a new page and not at the one that was edited.
    model().removeArtboard(id);
    auto bytes = readFile(file);
    ASSERT_TRUE(bytes);
    auto reopened = decodeMorvexDocument(*bytes);
    ASSERT_TRUE(reopened) << reopened.error().message;
    auto item = std::ranges::find(reopened->items, id, &CanvasNode::id);
    ASSERT_NE(item, reopened->items.end());
    EXPECT_EQ(item->designEdits, edits);
    // Adds the decoded node as it is, so its id, args and edits all come from the file. That is
    // why the page is expected to show "Second" and the primary class again.
    add(*item);
    canvas().core().focusPerformanceFrame(id, 1);
    EXPECT_TRUE(shows(id, "button button--primary", "Second"))
        << "the reopened page lacks the override: " << evaluate(id, looks);
}

TEST_F(PreviewStorybookTest, AStoryWhoseModuleThrowsWhileLoadingSaysItsErrorOnTheArtboard) {
    // The module formats a date at its top level for a tag Intl refuses, as
    // one reading a language of "C" did; Storybook still indexes the story.
    m_changeProject = [](const fs::path& repository) {
        // Storybook derives the story's id from title and export: 'Dated' and Today become
        // dated--today, the id used below.
        writeText(repository / "src/Dated.stories.jsx",
                  "const today = new Intl.DateTimeFormat('C').format(new Date());\n"
                  "export default { title: 'Dated' };\n"
                  "export const Today = () => today;\n");
    };
    ASSERT_NO_FATAL_FAILURE(startPeerStorybook());
    Uuid id = add(story("Dated", "dated--today", {0, 0, 400, 300}));
    // Indexing m_states creates an empty list for an id not reported yet, so empty() has to be
    // asked before back(). The wait ends on the first report whose latest state is a failure.
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_states[id].empty() && m_states[id].back().has_value(); },
                                 std::chrono::seconds(120)))
        << m_service->recentLogOutput();
    const ArtboardPreviewFailure& failure = *m_states[id].back();
    EXPECT_EQ(failure.kind, "render");
    // The stored message may go on after this text, so only its start is compared; the headline on
    // the notice must be this text and nothing more.
    EXPECT_TRUE(failure.message.starts_with("invalid language tag: C")) << failure.message;
    PreviewNoticeView* notice = frame(id).noticeView();
    ASSERT_TRUE(notice && notice->get_visible());
    EXPECT_EQ(std::string(notice->headline().get_text()), "invalid language tag: C");
    screenshot("preview-storybook-throws-on-load.png");
}

} // namespace
} // namespace morvex::test
