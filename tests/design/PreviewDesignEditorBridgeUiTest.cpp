/*
 * Drives a PreviewDesignEditorBridge against a real web view in a GTK window and checks what
 * passes between the native side and the page. The fixture's load() takes the bridge through
 * configure, documentWillLoad, the page load, documentDidLoad and install. Snapshots and errors
 * then come back through callbacks into vectors that the tests read. Everything is asynchronous,
 * so the tests spin the main loop until a condition holds, and use evaluate() to look at the page
 * directly. The cases cover installing, queued commands, ignored messages, replaced edits, the
 * timeout, argument passing and fonts.
 */
#include "design/DesignEditorCalls.h"
#include "platform/GLibMainQueue.h"
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewDesignEditorBridge.h"
#include "tests/design/FontFixture.h"
#include "tests/design/PageLoadCounter.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <fstream>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

using Json = nlohmann::json;

// The three children of main become the three layers the tests index: 0 is the heading, 1 and 2
// the paragraphs. Adding or reordering elements here changes what layerID() returns and the
// expected layer count.
constexpr const char* kBridgeFramePage = R"(<!doctype html><html><body>
<main data-morvex-design-root style="position:relative;width:400px;height:300px">
<h1 style="margin:0">Title</h1><p>First</p><p>Second</p></main></body></html>)";
// A live composition that has not rendered yet: its editor installs nothing.
constexpr const char* kEmptyCompositionPage =
    R"(<!doctype html><html><body><div id="storybook-root"></div></body></html>)";

// A real web view with the real runtime, driven by the bridge the way a live
// artboard view drives it.
class BridgeUiTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_page = std::make_shared<PreviewBrowserView>(PreviewBrowserSettings{});
        m_page->setDelegate(&m_loads);
        m_window = std::make_unique<Gtk::Window>();
        m_window->set_default_size(600, 400);
        gtk_window_set_child(m_window->gobj(), m_page->widget());
        m_window->present();
        m_bridge = std::make_unique<PreviewDesignEditorBridge>(m_queue);
        m_bridge->attach(m_page);
        m_bridge->onSnapshot = [this](const DesignEditorSnapshot& snapshot) {
            m_snapshots.push_back(snapshot);
        };
        m_bridge->onError = [this](const std::string& message) { m_errors.push_back(message); };
    }
    // The bridge goes first, while the page it is attached to still exists, and its callbacks,
    // which capture this fixture, go with it. The widget is then taken out of the window before
    // the fixture gives up its share of the page.
    void TearDown() override {
        m_bridge.reset();
        gtk_window_set_child(m_window->gobj(), nullptr);
        m_page.reset();
        m_window->destroy();
    }

    // The owner's order: settings, a new document, its load, then install.
    void load(const std::string& html, bool composition = false,
              std::optional<std::string> edits = std::nullopt) {
        m_bridge->configure(true, composition, edits, true, 1);
        m_bridge->documentWillLoad();
        // The count is read before the load starts, so only a finish that belongs to this document
        // ends the wait, even if the test has loaded a page before. A failed ASSERT in here
        // returns from load() alone; the test body carries on.
        int finished = m_loads.finishes;
        m_page->loadHTML(html, std::string("https://frame.test/"));
        ASSERT_TRUE(runMainLoopUntil([&] { return m_loads.finishes > finished; }));
        m_bridge->documentDidLoad();
        m_bridge->install(false);
    }
    // Counts all snapshots since the test began, not new ones. To wait for a further one, save the
    // size first and pass that size plus one.
    bool waitForSnapshots(std::size_t count) {
        return runMainLoopUntil([&] { return m_snapshots.size() >= count; });
    }
    // Spins the main loop until the script answers, then parses the answer as JSON. A missing or
    // failed answer becomes a JSON null, which equals neither true nor a string, so a polling
    // condition simply tries again.
    Json evaluate(const std::string& script) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { m_page->evaluateJavaScript(script, done); });
        if (!answer || !*answer) return nullptr;
        return Json::parse(**answer);
    }
    std::string layerID(std::size_t index) const { return m_snapshots.back().layers.at(index).id; }

    // Members are destroyed in reverse order of declaration, so the queue and the load counter
    // outlive the page and bridge that were handed them. Keep them declared above those two.
    TempHome m_home;
    GLibMainQueue m_queue;
    PageLoadCounter m_loads;
    std::shared_ptr<PreviewBrowserView> m_page;
    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<PreviewDesignEditorBridge> m_bridge;
    std::vector<DesignEditorSnapshot> m_snapshots;
    std::vector<std::string> m_errors;
};

TEST_F(BridgeUiTest, InstallingAfterTheLoadReportsTheLayersAndASecondInstallOnlyUpdates) {
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1)) << (m_errors.empty() ? "" : m_errors.front());
    EXPECT_TRUE(m_bridge->hasSnapshot());
    ASSERT_EQ(m_snapshots.back().layers.size(), 3u);

    std::string second = layerID(1);
    m_bridge->command("select", {{"id", second}});
    ASSERT_TRUE(runMainLoopUntil([&] { return m_bridge->hasSelection(); }));
    // Marks the live runtime object. A second install that built a new object would lose the
    // property, so finding it again later shows that the same runtime is still running.
    evaluate("window.__morvexDesignEditor.probe = 'kept'");

    std::size_t before = m_snapshots.size();
    m_bridge->setActive(true, 2);
    ASSERT_TRUE(waitForSnapshots(before + 1));
    EXPECT_EQ(evaluate("window.__morvexDesignEditor.probe"), "kept")
        << "the running runtime was only updated";
    EXPECT_EQ(m_snapshots.back().selectedIDs, std::vector<std::string>{second});
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(BridgeUiTest, CommandsGivenBeforeThePageIsReadyArriveOnceInOrder) {
    m_bridge->configure(true, false, std::nullopt, true, 1);
    m_bridge->documentWillLoad();
    // Given while the document loads: kept until its runtime reports.
    m_bridge->command("selectAll", {});
    int finished = m_loads.finishes;
    m_page->loadHTML(kBridgeFramePage, std::string("https://frame.test/"));
    ASSERT_TRUE(runMainLoopUntil([&] { return m_loads.finishes > finished; }));
    m_bridge->documentDidLoad();
    m_bridge->command("clear", {});
    m_bridge->command("select", {{"id", "n-1"}, {"toggle", "true"}});
    m_bridge->command("select", {{"id", "n-2"}, {"toggle", "true"}});
    // The main loop has not run since the load finished, so no answer from the page can have
    // shortened the queue: one command from before the load plus three after it makes four.
    EXPECT_EQ(m_bridge->pendingCommandCount(), 4u);

    // In order, the commands select three layers, then none, then n-1, then n-1 and n-2. Waiting
    // for both a selection of two and an empty queue skips the snapshots in between.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return !m_snapshots.empty() && m_snapshots.back().selectedIDs.size() == 2 &&
               m_bridge->pendingCommandCount() == 0;
    })) << "a toggle sent twice would have taken its layer out again";
    EXPECT_EQ(m_snapshots.back().selectedIDs, (std::vector<std::string>{"n-1", "n-2"}));
}

TEST_F(BridgeUiTest, TheOldPagesMessagesDuringALoadAreIgnored) {
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1));
    std::string first = layerID(0);
    m_bridge->documentWillLoad();
    // Taken after documentWillLoad(), with no new page loaded, so any growth from here on could
    // only come from the old document.
    std::size_t before = m_snapshots.size();
    // The old page still runs and reports a change; the bridge is waiting for a new document.
    evaluate("window.__morvexDesignEditor.command('select', {id: '" + first + "'}); true");
    evaluate("new Promise((done) => setTimeout(() => done(true), 100))");
    EXPECT_EQ(m_snapshots.size(), before);
    // The bridge's own state is cleared by documentWillLoad(), although m_snapshots in this
    // fixture still holds the earlier reports.
    EXPECT_FALSE(m_bridge->hasSnapshot());
}

TEST_F(BridgeUiTest, AForgedMessageWithoutTheNonceCountsForNothing) {
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1));
    std::vector<std::string> activations;
    // The page can post to the same handler the runtime uses, so the handler name proves nothing
    // about the sender. One message below has no nonce and the other a wrong one; neither may get
    // as far as this callback.
    m_bridge->onActivate = [&] { activations.push_back("page"); };
    evaluate(R"(window.webkit.messageHandlers.morvexDesignEditor.postMessage(
        JSON.stringify({kind: "activate"})); true)");
    evaluate(R"(window.webkit.messageHandlers.morvexDesignEditor.postMessage(
        JSON.stringify({kind: "activate", nonce: "guessed"})); true)");
    evaluate("new Promise((done) => setTimeout(() => done(true), 100))");
    EXPECT_TRUE(activations.empty());
}

TEST_F(BridgeUiTest, NewEditsOfAReadyCompositionAreReplacedInTheRunningPage) {
    load(kBridgeFramePage, true, std::nullopt);
    ASSERT_TRUE(waitForSnapshots(1));
    evaluate("window.__morvexDesignEditor.probe = 'kept'");
    std::string removed = layerID(2);
    std::size_t before = m_snapshots.size();

    // Only the edits differ from the configure() call in load(). With the id n-3, for example, the
    // text is {"version":1,"nodes":[],"removed":["n-3"]}, and the second paragraph has to vanish
    // without another load.
    m_bridge->configure(true, true, R"({"version":1,"nodes":[],"removed":[")" + removed + R"("]})", true, 1);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return evaluate("document.querySelector('[data-morvex-node=\"" + removed + "\"]') === null") == true;
    })) << "the page applied the new overrides";
    EXPECT_EQ(evaluate("window.__morvexDesignEditor.probe"), "kept") << "replaced, not reinstalled";
    EXPECT_GE(m_snapshots.size(), before);
}

TEST_F(BridgeUiTest, WaitingForAPageThatNeverInstallsFailsAfterThreeSeconds) {
    load(kEmptyCompositionPage, true);
    // Empty means the callback has not run yet, which keeps that state apart from a result that
    // holds an error.
    std::optional<Result<void>> outcome;
    auto started = std::chrono::steady_clock::now();
    m_bridge->prepareForLayerImport([&](Result<void> result) { outcome = std::move(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, "Morvex.FrameAgent");
    EXPECT_EQ(outcome->error().message, PreviewDesignEditorBridge::kNotReadyMessage);
    // The bound sits 100 ms below three seconds to leave room for timer inaccuracy. It catches a
    // bridge that gives up at once instead of waiting for the page.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_TRUE(m_snapshots.empty());
}

TEST_F(BridgeUiTest, ArgumentsReachThePageExactlyAsGiven) {
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1));
    // Holds what would break out of a script if it were pasted in as text: a closing quote and
    // bracket followed by a statement, a line break, a closing script tag, the U+2028 separator,
    // and the marks of every kind of string literal.
    const std::string tricky = "\"); window.hacked = true; (\"\n</script>\u2028 é ' ` ${x}";
    auto script = DesignEditorCalls::bind("return JSON.stringify([action, values]);",
                                          {{"action", tricky}, {"values", Json{{"k", tricky}}}});
    ASSERT_TRUE(script);
    auto answer =
        waitForCallback<Result<std::string>>([&](auto done) { m_page->callAsyncJavaScript(*script, done); });
    ASSERT_TRUE(answer && *answer);
    // Parsed twice because the script itself returns a JSON string, which the web view's answer
    // encodes once more. The outer parse gives that string, the inner one the array.
    Json echoed = Json::parse(Json::parse(**answer).get<std::string>());
    EXPECT_EQ(echoed, (Json{tricky, {{"k", tricky}}}));
    EXPECT_EQ(evaluate("window.hacked === undefined"), true);
}

// A catalog font reaches the page as one style element holding its
// @font-face rules with the face inlined, and the page draws with it.
TEST_F(BridgeUiTest, ACatalogFontReachesThePageWithItsInlinedFace) {
    const std::filesystem::path systemFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(systemFace)) << "fonts-dejavu-core is installed with the build tools";
    std::ifstream in(systemFace, std::ios::binary);
    FontFixture fixture(m_home.root() / "BundledFonts", std::string(std::istreambuf_iterator<char>(in), {}));
    fonts::BundledFontCatalog catalog(fixture.folder);
    m_bridge->setFontCatalog(catalog);
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1));
    m_bridge->command("select", {{"id", layerID(0)}});
    m_bridge->command("styles", {{"font-family", "\"Fixture Sans\", sans-serif"}});
    // The same family in other case and quotes, and without the fallback. It must resolve to the
    // same catalog font, and its distinct computed value below shows that this second command has
    // been applied.
    m_bridge->command("styles", {{"font-family", "'fixture sans'"}});

    ASSERT_TRUE(runMainLoopUntil([&] {
        return evaluate("getComputedStyle(document.querySelector('h1')).fontFamily") == "\"fixture sans\"";
    })) << (m_errors.empty() ? "" : m_errors.front());
    EXPECT_EQ(evaluate("document.querySelectorAll('main > style[data-morvex-font=\"fixture-sans\"]').length"),
              1)
        << "one style element however often the font is set";
    EXPECT_EQ(evaluate("document.querySelector('style[data-morvex-font]').textContent.includes("
                       "'@font-face{font-family:\"Fixture Sans\";src:url(data:font/ttf;base64,AAEAAA')"),
              true);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return evaluate("document.fonts.check('16px \"Fixture Sans\"')") == true; }));
    EXPECT_TRUE(m_errors.empty());
}

// The application's own catalog: its faces come from the system's font
// packages and the page draws with every one of them.
TEST_F(BridgeUiTest, EveryFontOfTheApplicationCatalogLoadsInThePage) {
    const auto& catalog = fonts::BundledFontCatalog::shared().fonts();
    ASSERT_FALSE(catalog.empty());
    load(kBridgeFramePage);
    ASSERT_TRUE(waitForSnapshots(1));
    m_bridge->command("select", {{"id", layerID(0)}});
    for (const fonts::BundledFont& font : catalog) {
        SCOPED_TRACE(font.family);
        m_bridge->command("styles", {{"font-family", font.cssFamily()}});
        // document.fonts.check() also returns true when no face of that family exists, so it is
        // not enough alone. The second half demands a registered face with the status loaded;
        // quotes are stripped because the reported family name may carry them.
        std::string loaded = "document.fonts.check('16px \"" + font.family +
                             "\"') && [...document.fonts].some(" +
                             "(face) => face.family.replaceAll('\"', '') === '" + font.family +
                             "' && face.status === 'loaded')";
        EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(loaded) == true; }))
            << (m_errors.empty() ? "" : m_errors.front());
    }
    // The heading uses only the last font by now, but the style elements of the earlier ones stay,
    // one for each catalog entry.
    EXPECT_EQ(evaluate("document.querySelectorAll('style[data-morvex-font]').length"), catalog.size());
}

} // namespace
} // namespace morvex::test
