/*
 * Runs the design editor's bridge against a real page in a GTK window, with the desktop's own
 * clipboard and file chooser behind it. SetUp loads a small page, installs the editor in it and
 * waits for the first snapshot, so a test body starts with a page of known layers. The tests send
 * commands to the bridge and run the main loop until the result shows in the latest snapshot, in
 * the collected errors, on the clipboard or in the page itself.
 */
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "preview/GtkDesignEditorDesktop.h"
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewDesignEditorBridge.h"
#include "tests/app/AppTestSupport.h"
#include "tests/design/PageLoadCounter.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

constexpr const char* kDesktopEditorPage = R"(<!doctype html><html><body>
<main data-morvex-design-root style="position:relative;width:400px;height:300px">
<h1 style="margin:0">Title</h1><p>First</p><img alt="Photo" style="width:40px;height:40px"></main></body></html>)";

// A page editor's bridge with the desktop's real clipboard and file chooser,
// which every display test shares: this target runs alone.
class DesktopBridgeUiTest : public testing::Test {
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
        m_bridge->setDesktop(std::make_shared<GtkDesignEditorDesktop>(m_queue));
        m_bridge->attach(m_page);
        // Both handlers are in place before the page loads, so the wait for the first snapshot
        // below cannot miss it.
        m_bridge->onSnapshot = [this](const DesignEditorSnapshot& snapshot) { m_last = snapshot; };
        m_bridge->onError = [this](const std::string& message) { m_errors.push_back(message); };
        m_bridge->configure(true, false, std::nullopt, true, 1);
        // The bridge hears of the load before it starts and again after m_loads has counted a
        // finish; the editor is installed only in the finished document.
        m_bridge->documentWillLoad();
        m_page->loadHTML(kDesktopEditorPage, std::string("https://frame.test/"));
        ASSERT_TRUE(runMainLoopUntil([&] { return m_loads.finishes > 0; }));
        m_bridge->documentDidLoad();
        m_bridge->install(false);
        ASSERT_TRUE(runMainLoopUntil([&] { return m_last.has_value(); }));
        // The heading, the paragraph and the image count as layers; the root around them does not.
        // The tests also rely on n-1 being the paragraph and n-2 the image.
        ASSERT_EQ(m_last->layers.size(), 3u);
    }
    // The bridge goes first because it is attached to the page and its callbacks write to members
    // of this fixture. The page's widget leaves the window before the fixture drops its own
    // reference to the page.
    void TearDown() override {
        m_bridge.reset();
        gtk_window_set_child(m_window->gobj(), nullptr);
        m_page.reset();
        m_window->destroy();
    }
    // Gives JSON null when no answer comes or the script fails, so a polling caller can test the
    // type and try again.
    nlohmann::json evaluate(const std::string& script) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { m_page->evaluateJavaScript(script, done); });
        if (!answer || !*answer) return nullptr;
        return nlohmann::json::parse(**answer);
    }

    TempHome m_home;
    GLibMainQueue m_queue;
    PageLoadCounter m_loads;
    std::shared_ptr<PreviewBrowserView> m_page;
    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<PreviewDesignEditorBridge> m_bridge;
    std::optional<DesignEditorSnapshot> m_last;
    std::vector<std::string> m_errors;
};

TEST_F(DesktopBridgeUiTest, CopiedLayersGoToTheClipboardAndComeBackAsLayersOnPaste) {
    m_bridge->command("select", {{"id", "n-1"}});
    m_bridge->command("copy", {});
    EXPECT_TRUE(runMainLoopUntil([&] { return readClipboardText() == "First"; }))
        << "the layers' text is the clipboard's plain text";

    m_bridge->command("paste", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return m_last->layers.size() == 4; }))
        << "the copied layer came back from the clipboard into the page";
    // Four layers alone would not tell what was pasted; two p tags show a second paragraph beside
    // the original.
    int paragraphs = 0;
    for (const auto& layer : m_last->layers)
        if (layer.tag == "p") ++paragraphs;
    EXPECT_EQ(paragraphs, 2);
}

TEST_F(DesktopBridgeUiTest, AChosenImageFileIsStoredAndShownByTheSelectedImage) {
    std::filesystem::path photo = m_home.root() / "photo.png";
    ASSERT_TRUE(writeFileAtomically(photo, encodedImage(8, 8)));
    m_bridge->command("select", {{"id", "n-2"}});
    m_bridge->command("chooseImage", {});
    ASSERT_TRUE(answerOpenPanel(photo));
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto source = evaluate("document.querySelector('img').getAttribute('src') || ''");
        return source.is_string() && source.get<std::string>().starts_with("morvex-asset://stored/");
    })) << "the page never showed the stored copy";
    EXPECT_TRUE(m_errors.empty());

    // The cancelled chooser comes before the broken file on purpose. m_errors was empty until
    // here, so finding the unreadable message at its front proves that the cancel added no error.
    m_bridge->command("chooseImage", {});
    ASSERT_TRUE(answerOpenPanel(std::nullopt));
    // The name ends in .png while the bytes are plain text, so it is the content that gets this
    // file refused.
    std::filesystem::path text = m_home.root() / "notes.png";
    ASSERT_TRUE(writeFileAtomically(text, "not a picture"));
    m_bridge->command("chooseImage", {});
    ASSERT_TRUE(answerOpenPanel(text));
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors.front(), ImageImport::kUnreadableMessage) << "a cancelled chooser said nothing";
}

} // namespace
} // namespace morvex::test
