/*
 * Runs a real WebKit view in a GTK window and checks what its owner gets to see: finished and
 * cancelled loads, script messages, keyboard focus, and project files served to a page. The
 * fixture holds the view and a delegate that counts its events. Its load and evaluate helpers turn
 * asynchronous calls into waits on the main loop, so a test reads from top to bottom. The view
 * reports to whichever delegate is set at the time, and the reuse test swaps delegates to tell one
 * owner's events from the next one's.
 */
#include "preview/PreviewBrowserView.h"
#include "preview/SoftwareRendering.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <cairo.h>
#include <fstream>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Records what a web view reports and allows every navigation.
struct RecordingDelegate : PreviewBrowserDelegate {
    int commits = 0;
    int finishes = 0;
    std::vector<Error> failures;

    PolicyDecision decidePolicy(PreviewBrowser&, const std::string&, NavigationType) override {
        return PolicyDecision::allow;
    }
    void browserDidCommit(PreviewBrowser&) override { ++commits; }
    void browserDidFinish(PreviewBrowser&) override { ++finishes; }
    void browserDidFail(PreviewBrowser&, const Error& error) override { failures.push_back(error); }
    void browserProcessDidTerminate(PreviewBrowser&) override {}
};

// Writes a plain blue image. The tests look at its size alone, as a page can report that without
// reading pixels.
void writePng(const fs::path& file, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

class PreviewBrowserViewTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
        m_browser = std::make_unique<PreviewBrowserView>(PreviewBrowserSettings{});
        m_browser->setDelegate(&m_delegate);
        m_window = std::make_unique<Gtk::Window>();
        m_window->set_default_size(600, 400);
        gtk_window_set_child(m_window->gobj(), m_browser->widget());
        m_window->present();
    }
    void TearDown() override {
        // Detached first, so the window no longer holds the widget when the view behind it is
        // destroyed.
        gtk_window_set_child(m_window->gobj(), nullptr);
        m_browser.reset();
        m_window->destroy();
    }

    bool load(const std::string& html, const std::string& base) {
        // The count is taken before the load starts, so a second load in the same test waits for
        // its own end and is not satisfied by an earlier one. The result is false when the wait
        // runs out.
        int finished = m_delegate.finishes;
        m_browser->loadHTML(html, base);
        return runMainLoopUntil([&] { return m_delegate.finishes > finished; });
    }
    nlohmann::json evaluate(const std::string& script) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { m_browser->evaluateJavaScript(script, done); });
        // No answer and a failed script both become JSON null, so the caller's comparison fails
        // with a readable value instead of dereferencing nothing.
        if (!answer || !*answer) return nullptr;
        return nlohmann::json::parse(**answer);
    }

    TempHome m_home;
    RecordingDelegate m_delegate;
    std::unique_ptr<PreviewBrowserView> m_browser;
    std::unique_ptr<Gtk::Window> m_window;
};

TEST_F(PreviewBrowserViewTest, OnASoftwareDisplayPagesAreDrawnWithoutGL) {
    // The llvmpipe name carries version details, so recognising it cannot depend on an exact
    // match.
    for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 Software Rasterizer"})
        EXPECT_TRUE(isSoftwareRenderer(name)) << name;
    // Mesa also drives real graphics hardware, so its name alone must not count as software
    // rendering.
    EXPECT_FALSE(isSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    // The policy checked below is expected only on a software display, so the test stops here on
    // another kind.
    ASSERT_TRUE(displayRendersInSoftware()) << "the test display rasterizes in software";
    WebKitSettings* settings = webkit_web_view_get_settings(m_browser->webView());
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST_F(PreviewBrowserViewTest, ServesProjectFilesToAWebPageButNoHiddenOnes) {
    fs::path project = m_home.root() / "project";
    fs::create_directories(project / "assets");
    // The two images are the same but for the leading dot, so a different outcome can only come
    // from the name. A width of 37 is also easy to tell from the 0 of an image that did not load.
    writePng(project / "assets/logo.png", 37, 23);
    writePng(project / ".logo.png", 37, 23);
    m_browser->setAssetRepositoryRoot(project);
    // A page of a web origin, as a story from a development server is.
    ASSERT_TRUE(load(R"(<img id="logo" src="morvex-asset://project/assets/logo.png">
<img id="hidden" src="morvex-asset://project/.logo.png">)",
                     "http://127.0.0.1:9/iframe.html"));
    EXPECT_EQ(evaluate("document.getElementById('logo').naturalWidth"), 37);
    EXPECT_EQ(evaluate("document.getElementById('hidden').naturalWidth"), 0);

    // The root is taken away from a view that has already served files, and this must hold for its
    // next request.
    m_browser->setAssetRepositoryRoot(std::nullopt);
    // Another address: the page's cache still holds the first.
    ASSERT_TRUE(
        load(R"(<img id="logo" src="morvex-asset://project/assets/logo.png?again">)", "http://127.0.0.1:9/"));
    EXPECT_EQ(evaluate("document.getElementById('logo').naturalWidth"), 0) << "no project, no project files";
}

TEST_F(PreviewBrowserViewTest, AReplacedLoadIsReportedAsCancelled) {
    fs::path page = m_home.root() / "slow.html";
    std::ofstream(page) << "<p>x</p>";
    // Both loads are asked for before the main loop runs again, so the second replaces the first
    // while that is still pending.
    m_browser->loadURL("http://127.0.0.1:9/never");
    m_browser->loadHTML("<p>now</p>", std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_delegate.finishes > 0; }));
    // The list may be empty. What matters is that a replaced load, if reported at all, carries the
    // cancelled code and does not look like a real error.
    for (const auto& failure : m_delegate.failures)
        EXPECT_EQ(failure.code, PreviewBrowserDelegate::kCancelledCode) << failure.message;
}

TEST_F(PreviewBrowserViewTest, TheNextOwnerHearsOnlyOfItsOwnPage) {
    // WebKit may report the emptied page's load after the next owner's load
    // was asked for; the next owner must not take that end for its own.
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(load("<p>the last owner's page</p>", "http://127.0.0.1:9/"));
        // The old owner stops listening before the page is emptied, so it hears nothing of the
        // clearing.
        m_browser->setDelegate(nullptr);
        m_browser->clearForReuse();
        // The next owner comes at once or a little later, as pools hand views out.
        Deadline handOver(std::chrono::milliseconds(round * 3), [] {});
        // The wait grows by 3 ms a round, from 0 to 27, so the hand-over meets the emptied page's
        // load at different stages.
        ASSERT_TRUE(runMainLoopUntil([&] { return handOver.expired(); }));
        RecordingDelegate next;
        m_browser->setDelegate(&next);
        // Of another site, so that WebKit may give it a process of its own.
        m_browser->loadHTML("<p id=\"mine\">mine</p>", "http://127.0.0.2:9/");
        ASSERT_TRUE(runMainLoopUntil([&] { return next.finishes > 0; }));
        EXPECT_EQ(evaluate("document.getElementById('mine') !== null"), true) << "round " << round;
        // Anything still on its way from the emptied page arrives now.
        Deadline settle(std::chrono::milliseconds(150), [] {});
        ASSERT_TRUE(runMainLoopUntil([&] { return settle.expired(); }));
        // Exactly one commit and one finish are allowed: a second would be the emptied page's,
        // passed to the wrong owner.
        EXPECT_EQ(next.commits, 1) << "round " << round;
        EXPECT_EQ(next.finishes, 1) << "round " << round;
        EXPECT_TRUE(next.failures.empty()) << "round " << round;
        // The delegate next ends with this round, so the view must be given the longer-lived one
        // before its pointer dangles.
        m_browser->setDelegate(&m_delegate);
    }
}

TEST_F(PreviewBrowserViewTest, ALoadedPageIsHeardWhileItsHandlerIsRegisteredAgain) {
    std::vector<int> heard;
    bool heardByAnEarlierHandler = false;
    // Makes a handler that notes each message and raises the flag unless its number is 0, which
    // marks the last one registered. The number is copied because the handler outlives this call;
    // the list and the flag are shared by reference.
    auto handlerNumber = [&](int number) {
        return [&, number](const std::string& json) {
            heard.push_back(std::stoi(json));
            if (number != 0) heardByAnEarlierHandler = true;
        };
    };
    m_browser->registerMessageHandler("probe", handlerNumber(1));
    // The page posts all the time, numbering its posts, as a story reports
    // whenever it renders.
    ASSERT_TRUE(load("<script>let n = 0; setInterval(() => {"
                     " window.webkit.messageHandlers.probe?.postMessage(n++); }, 1)</script>",
                     "http://127.0.0.1:9/"));
    // As a view does each time what its next load needs changes while this page stays.
    for (int round = 0; round < 30; ++round) {
        // Registering under the same name replaces the handler while the page goes on posting.
        // Round 29 is the last and installs number 0.
        m_browser->registerMessageHandler("probe", handlerNumber(round == 29 ? 0 : 1));
        Deadline pause(std::chrono::milliseconds(5), [] {});
        ASSERT_TRUE(runMainLoopUntil([&] { return pause.expired(); }));
    }
    // During the rounds the handlers numbered 1 were meant to hear the page, so the flag starts
    // afresh now that only number 0 should.
    heardByAnEarlierHandler = false;
    std::size_t before = heard.size();
    ASSERT_TRUE(runMainLoopUntil([&] { return heard.size() > before + 20; }, std::chrono::seconds(5)));
    EXPECT_FALSE(heardByAnEarlierHandler) << "only the handler registered last hears the page";
    ASSERT_FALSE(heard.empty());
    // Neighbours are compared, so the first number heard need not be 0. A post that was made but
    // not delivered would leave a gap, such as 7 followed by 9, and one delivered twice would
    // repeat a number.
    for (std::size_t index = 1; index < heard.size(); ++index)
        ASSERT_EQ(heard[index], heard[index - 1] + 1) << "the page posted into nothing";
}

TEST_F(PreviewBrowserViewTest, KeyboardFocusNeedsPermission) {
    ASSERT_TRUE(load("<input id='field'>", "http://127.0.0.1:9/"));
    // Permission has not been given yet, so the view must refuse focus even with an input field on
    // its page.
    EXPECT_FALSE(gtk_widget_grab_focus(m_browser->widget()));
    m_browser->setPermitsCanvasFocus(true);
    EXPECT_TRUE(gtk_widget_grab_focus(m_browser->widget()));
    // The view took the focus just above, so withdrawal is checked on the widget's focusable flag
    // and not by another attempt to grab it.
    m_browser->setPermitsCanvasFocus(false);
    EXPECT_FALSE(gtk_widget_get_focusable(m_browser->widget()));
}

} // namespace
} // namespace morvex::test
