/*
 * Exports canvas items from a running window and checks the files, the clipboard and the state the
 * window is left in. The fixture makes an exports folder the working folder, so a bare name given
 * to a save panel ends up there and can be awaited with fs::exists. Tests add items with addFrame,
 * reach the export page through openExportPage and press, and answer the panels with
 * answerFilePanel, which also yields the name the panel suggested. PreviewColorSchemeUiTest puts a
 * private session bus with a settings portal underneath the same fixture, to change the desktop's
 * colour scheme while the application runs.
 */
#include "app/AppShellView.h"
#include "app/TabShellViews.h"
#include "platform/AtomicFile.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewSnapshotStore.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "sidebar/CanvasLayersView.h"
#include "sidebar/LayerRowViews.h"
#include "sidebar/LayerTree.h"
#include "sidebar/StoriesSidebarView.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ColorSchemePortal.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/PngImage.h"

#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Exports of the running application's tab: the layers row's "Export HTML…"
// and the Share popover's export page, with the real save panels, alerts
// and PNG renderer.
class CanvasExportUiTest : public EmptyCanvasWindowTest {
  protected:
    // The working folder belongs to the whole process, so the old one is noted before the switch
    // and restored in TearDown. The exports folder has to exist before it can be entered.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        fs::create_directories(exports);
        previousFolder = fs::current_path();
        // The save panels open in the working folder.
        fs::current_path(exports);
    }
    void TearDown() override {
        // The popover is taken down while the window still exists. The button may be missing if a
        // test failed early.
        if (auto* button = shareButton()) button->setPresented(false);
        fs::current_path(previousFolder);
    }

    // Frames are 160 by 100 at a fixed y of 40, so tests choose x to keep them apart. A rejected
    // item is reported as a non-fatal failure and gives a default Uuid, since a function with a
    // return value cannot use ASSERT.
    Uuid addFrame(const std::string& title, double x, const std::string& html) {
        auto id = model().add(CanvasNode::make(title, x, 40, 160, 100, HTMLArtboardContent{html, false, ""}),
                              false);
        EXPECT_TRUE(id);
        return id.value_or(Uuid());
    }
    // Finds the button by its type among the tab strip's controls. Null is a normal answer while
    // the shell views do not exist, and TearDown depends on that.
    GitShareButton* shareButton() {
        auto* views = tab->shellViews();
        if (!views) return nullptr;
        for (auto* control : views->stripControls())
            if (auto* button = dynamic_cast<GitShareButton*>(control)) return button;
        return nullptr;
    }
    // Presents the popover, waits until it is mapped and moves on to its export page. The menu
    // returned may be gone after a save panel has been shown, so later steps ask the button for
    // its menu again.
    CanvasShareMenu* openExportPage() {
        auto* button = shareButton();
        EXPECT_NE(button, nullptr);
        if (!button) return nullptr;
        button->setPresented(true);
        EXPECT_TRUE(runMainLoopUntil([&] { return button->menu() && button->menu()->get_mapped(); }));
        press(*button->menu(), "Export\u2026");
        return button->menu();
    }
    // Emits the click on the button directly, so it needs neither pointer nor keyboard focus. A
    // missing button ends this method and marks the test as failed.
    void press(Gtk::Widget& root, const std::string& label) {
        auto* button = findButton(root, label);
        ASSERT_NE(button, nullptr) << label;
        g_signal_emit_by_name(button->gobj(), "clicked");
    }

    // The path is built from the base class's home folder, which is constructed before this
    // member. The folder itself is created in SetUp.
    fs::path exports = m_home.root() / "exports";
    fs::path previousFolder;
};

// The two items differ in their content: HTML can be written out as it is, while the story item
// has no HTML of its own and gets an alert.
TEST_F(CanvasExportUiTest, LayersRowExportsItsFrameAndRefusesALiveComponent) {
    Uuid frame = addFrame("Home/Hero", 40, "<main><h1>Hero</h1></main>");
    Uuid live = *model().add(CanvasNode::make("Button", 400, 40, 160, 100, StoryArtboardContent{}), false);
    store().setLibrarySidebarTab(LibrarySidebarTab::layers);
    auto& layers = tab->shell().librarySidebar().layersList();
    // The rows are built after the model changes, so both are awaited before their menus are used.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return layers.row(layer_tree::frameRowID(frame)) && layers.row(layer_tree::frameRowID(live));
    }));

    ASSERT_TRUE(layers.row(layer_tree::frameRowID(frame))->menu().choose("Export HTML\u2026"));
    EXPECT_EQ(canvas().selectedNodeIDs(), std::set<Uuid>{frame});
    // The slash in the title becomes a hyphen in the suggested name, because a file name cannot
    // contain one. The file is then saved under the name given here.
    EXPECT_EQ(answerFilePanel("hero.html"), "Home-Hero.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(exports / "hero.html"); }));
    EXPECT_EQ(readFile(exports / "hero.html"), "<main><h1>Hero</h1></main>");

    ASSERT_TRUE(layers.row(layer_tree::frameRowID(live))->menu().choose("Export HTML\u2026"));
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->property_text().get_value(), "Export the React source for live component compositions.");
    ASSERT_TRUE(answerAlert(*alert, "OK"));
}

TEST_F(CanvasExportUiTest, SharePopoverExportsTheCanvasAsHTMLAndPNG) {
    // At x 40 and 260 with a width of 160, the frames leave a gap of 60 between them.
    addFrame("Left", 40, "<body style=\"margin:0;background:#f00\"><p>Left</p></body>");
    addFrame("Right", 260, "<body style=\"margin:0;background:#00f\"><p>Right</p></body>");
    auto* menu = openExportPage();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->page(), SharePage::exportPage);

    press(*menu, "Save HTML\u2026");
    // With two items the suggested name comes from the canvas. A single item gives its own title,
    // as "Card.png" does in the next test.
    EXPECT_EQ(answerFilePanel("canvas.html"), "Canvas.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(exports / "canvas.html"); }));
    auto html = readFile(exports / "canvas.html");
    ASSERT_TRUE(html.has_value());
    EXPECT_TRUE(html->starts_with("<!doctype html>"));
    EXPECT_NE(html->find("<iframe title=\"Left\""), std::string::npos);
    EXPECT_NE(html->find("<iframe title=\"Right\""), std::string::npos);

    // The panel may have taken the popover down; the page is opened again.
    if (!shareButton()->menu() || !shareButton()->menu()->get_mapped()) menu = openExportPage();
    // Either the first menu is still up or the reopened one replaced it. openExportPage gives null
    // on failure.
    ASSERT_NE(menu, nullptr);
    press(*menu, "Copy PNG");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // The menu is fetched anew on each pass, so a popover replaced during the render is
            // not read through an old pointer.
            auto* shown = shareButton()->menu();
            return shown && findButton(*shown, "Copied") != nullptr;
        },
        std::chrono::seconds(60)))
        << "the render never finished";
    // Checks that PNG is among the offered types, without reading the picture back.
    auto* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(gdk_display_get_default()));
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "image/png"));

    ASSERT_NE(shareButton()->menu(), nullptr);
    press(*shareButton()->menu(), "Save PNG\u2026");
    EXPECT_EQ(answerFilePanel("canvas.png"), "Canvas.png");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return fs::exists(exports / "canvas.png"); }, std::chrono::seconds(60)));
    auto png = readFile(exports / "canvas.png");
    ASSERT_TRUE(png.has_value());
    // The eight bytes that begin any PNG file, so an empty or differently encoded file fails here.
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
}

// After "Save PNG…" the window's keys were ignored until the person clicked
// the canvas: the Share popover, still up on its export page once the save
// panel closed, held the keyboard.
TEST_F(CanvasExportUiTest, WindowKeysReachTheWindowOnceTheSavePanelCloses) {
    addFrame("Card", 40, "<body style=\"margin:0;background:#0a0\"><p>Card</p></body>");
    auto* menu = openExportPage();
    ASSERT_NE(menu, nullptr);
    press(*menu, "Save PNG\u2026");
    EXPECT_EQ(answerFilePanel("card.png"), "Card.png");
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(exports / "card.png"); }, std::chrono::seconds(60)));
    // The export has ended: the popover, if it is still up, offers its buttons again.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Three states count as finished: no menu, a menu that is not mapped, or a mapped one
        // whose "Save PNG…" button is sensitive again. Waiting for the button alone would never
        // end if the popover had closed.
        auto* shown = shareButton()->menu();
        auto* save = shown && shown->get_mapped() ? findButton(*shown, "Save PNG\u2026") : nullptr;
        return !shown || !shown->get_mapped() || (save && save->is_sensitive());
    }));

    // Sent as real key events with no click before them, because a click on the canvas would move
    // the focus and hide the fault this test looks for.
    ASSERT_TRUE(m_pointer.holdKey(XK_Control_L, true));
    ASSERT_TRUE(m_pointer.tapKey(XK_k));
    ASSERT_TRUE(m_pointer.holdKey(XK_Control_L, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return store().isCommandBarPresented(); }))
        << "Ctrl+K did not reach the window";
}

// A session bus of the test's own with the desktop's settings portal on it,
// ready before the application joins the bus, and saying "prefer dark".
struct DarkDesktop {
    // The order of the members matters: the connection needs the running bus, and the portal is
    // built on that connection.
    PrivateSessionBus bus;
    GDBusConnection* portalSide = bus.connect();
    ColorSchemePortal portal{portalSide, 1};
    // The connection is a plain GObject pointer, so the reference held by this struct is dropped
    // by hand.
    ~DarkDesktop() { g_object_unref(portalSide); }
};

// DarkDesktop is listed first because bases are constructed in that order: the bus and the portal
// are there before the application, and go away after it. The inheritance is private, so tests
// reach the portal through desktop().
class PreviewColorSchemeUiTest : private DarkDesktop, public CanvasExportUiTest {
  protected:
    ColorSchemePortal& desktop() { return portal; }

    // Asks the live page for its computed background. The answer is JSON, so a colour arrives with
    // its quotes, as in "rgb(0, 0, 0)" with the quote marks included. An unmounted frame, a
    // missing web view or a failed script gives an empty string, which matches no expected colour
    // and keeps the caller waiting.
    std::string pageBackground(const Uuid& id) {
        auto mounted = core().artboards().find(id);
        if (mounted == core().artboards().end()) return "";
        auto& view = dynamic_cast<PreviewFrameView&>(*mounted->second);
        if (!view.core().webView()) return "";
        auto answer = waitForCallback<Result<std::string>>([&](auto done) {
            view.core().webView()->evaluateJavaScript("getComputedStyle(document.body).backgroundColor",
                                                      done);
        });
        return answer && *answer ? **answer : "";
    }
    // The item's picture as "Save PNG…" writes it, sampled in its middle.
    std::optional<Rgba> exportedMiddle(const std::string& name) {
        // Each call needs a name not used before, since an older file of that name would satisfy
        // the wait at once. No menu, no file or an undecodable picture all give nullopt.
        auto* menu = shareButton()->menu();
        // The popover stays on its export page after a save.
        if (!menu || !menu->get_mapped() || menu->page() != SharePage::exportPage) menu = openExportPage();
        if (!menu) return std::nullopt;
        press(*menu, "Save PNG\u2026");
        EXPECT_EQ(answerFilePanel(name), "Themed.png") << "one item is named after it";
        if (!runMainLoopUntil([&] { return fs::exists(exports / name); })) return std::nullopt;
        auto bytes = readFile(exports / name);
        auto png =
            bytes ? PngImage::decode(std::vector<std::uint8_t>(bytes->begin(), bytes->end())) : std::nullopt;
        if (!png) return std::nullopt;
        // The frame's body is empty and one colour throughout, so the middle pixel stands for the
        // whole page.
        return png->pixel(png->width() / 2, png->height() / 2);
    }
    // The text colour the theme gives the document window.
    Gdk::RGBA chromeText() { return m_running.delegate().documentWindow()->get_style_context()->get_color(); }
};

TEST_F(PreviewColorSchemeUiTest, PreviewsAndTheirPNGFollowTheDesktopWhileTheWindowStaysDark) {
    // Without the name on the bus the application would find no portal, and the later failures
    // would be misleading.
    ASSERT_TRUE(desktop().owned());
    Uuid frame = addFrame("Themed", 40,
                          "<style>body { margin: 0; background: rgb(255, 255, 255); }"
                          "@media (prefers-color-scheme: dark) { body { background: rgb(0, 0, 0); } }</style>"
                          "<body></body>");
    // An empty `setting` leaves the portal as it was at startup. `channel` is the value expected
    // for red, green and blue alike: 0 for black, 255 for white.
    struct Step {
        const char* name;
        std::optional<std::uint32_t> setting;
        const char* background;
        int channel;
    };
    // The first is the desktop's setting read as the application starts.
    for (const auto& [name, setting, background, channel] : std::vector<Step>{
             {"dark", std::nullopt, "\"rgb(0, 0, 0)\"", 0},
             {"no preference", 0u, "\"rgb(255, 255, 255)\"", 255},
         }) {
        SCOPED_TRACE(name);
        if (setting) desktop().setColorScheme(*setting);
        // The live page is awaited before the export, so the picture is not taken while the scheme
        // is still changing.
        ASSERT_TRUE(runMainLoopUntil([&] { return pageBackground(frame) == background; }))
            << "the live frame shows " << pageBackground(frame);
        auto exported = exportedMiddle(std::string(name) + ".png");
        ASSERT_TRUE(exported);
        EXPECT_TRUE(colourNear(*exported, channel, channel, channel, 8))
            << exported->r << "," << exported->g << "," << exported->b;
        // Light text goes with a dark theme. This is checked in both steps, so the window must not
        // follow the desktop to light.
        EXPECT_GT(chromeText().get_red(), 0.8) << "the window's own widgets keep their dark theme";
    }
    EXPECT_EQ(PreviewSnapshotStore::colorScheme(), ColorScheme::light) << "stills are kept with light ones";
}

} // namespace
} // namespace morvex::test
