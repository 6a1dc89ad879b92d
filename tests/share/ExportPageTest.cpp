/*
 * Runs the export page inside the Share popover and follows an export from the scope picker to the
 * clipboard or a file. Frames are added to the model and selected through the canvas view, and the
 * page redraws on a later turn of the loop. A PNG export stops at a recorded render request until
 * the test calls its done callback, so the busy state can be inspected in between. A save first
 * takes its place from the recorded panel, where no place means cancelled.
 */
#include "document/CanvasModel.h"
#include "platform/AtomicFile.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "tests/share/ShareViewsFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/dropdown.h>

namespace morvex::test {
namespace {

// The save test compares the written file with these bytes one for one, so they only need to
// arrive unchanged.
const std::vector<std::uint8_t> kPNG{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};

// The export page of the real Share popover over a tab's store and model;
// the PNG renderer and the save panels are stand-ins the test answers.
class ExportPageTest : public ShareViewsTest {
  protected:
    void SetUp() override {
        ShareViewsTest::SetUp();
        m_button = std::make_unique<GitShareButton>(*m_store, m_model->fileSync(), services());
        m_button->set_halign(Gtk::Align::END);
        m_button->set_valign(Gtk::Align::START);
        ASSERT_TRUE(show(*m_button));
    }
    // The popover is closed while its button still has a window, then the window drops the button,
    // and then the button is destroyed. SetUp may have failed early, hence the null checks.
    void TearDown() override {
        if (m_button) m_button->setPresented(false);
        if (m_window) m_window->unset_child();
        m_button.reset();
        ShareViewsTest::TearDown();
    }

    // Frames are 120 wide, so the tests' x values of 0, 200 and 400 leave gaps between them. If
    // the model refuses the node, a default Uuid comes back instead of an exception.
    Uuid addFrame(std::string title, double x, std::string html = "<p>frame</p>") {
        auto id = m_model->add(
            CanvasNode::make(std::move(title), x, 0, 120, 80, HTMLArtboardContent{.html = html}), false);
        return id.value_or(Uuid());
    }
    Uuid addStory(std::string title) {
        return m_model
            ->add(CanvasNode::make(std::move(title), 400, 0, 120, 80, StoryArtboardContent{}), false)
            .value_or(Uuid());
    }

    // This toggles, so it must be called with the popover closed; a second call would close it and
    // the wait would fail. The menu exists just while the popover is presented, and a reference to
    // it must not be kept beyond that.
    CanvasShareMenu& open() {
        m_button->toggle();
        EXPECT_TRUE(runMainLoopUntil([&] { return m_button->menu() && m_button->menu()->get_mapped(); }));
        return *m_button->menu();
    }
    CanvasShareMenu& openExportPage() {
        auto& menu = open();
        click(findButton(menu, "Export\u2026"));
        EXPECT_EQ(menu.page(), SharePage::exportPage);
        return menu;
    }
    void settle() {
        bool done = false;
        // A default idle callback comes after GTK's pending redraws in GLib's priority order, so
        // once it has run the menu shows its new state.
        Glib::signal_idle().connect_once([&] { done = true; });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    }
    void select(std::set<Uuid> ids) {
        m_canvasView.setCanvasSelection(ids);
        settle();
    }
    std::string itemLine() {
        auto* label = findWidget<Gtk::Label>(
            *m_button->menu(), [](Gtk::Label& label) { return label.get_name() == "share-export-items"; });
        return label ? label->get_text().raw() : "<none>";
    }
    Gtk::DropDown* picker() {
        return findWidget<Gtk::DropDown>(*m_button->menu(), [](Gtk::DropDown& picker) {
            return picker.get_name() == "share-export-scope";
        });
    }

    std::unique_ptr<GitShareButton> m_button;
};

TEST_F(ExportPageTest, ExportRowNeedsItemsOnTheCurrentPageAndNamesTheScope) {
    auto& empty = open();
    auto* row = findButton(empty, "Export\u2026");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->get_sensitive());
    EXPECT_NE(findLabel(empty, "Add a frame to export."), nullptr);
    m_button->toggle();
    // The first menu is gone after this wait, so the references "empty" and "row" must not be used
    // again; open() below returns a new menu.
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_button->menu(); }));

    auto a = addFrame("A", 0);
    addFrame("B", 200);
    auto& menu = open();
    EXPECT_TRUE(findButton(menu, "Export\u2026")->get_sensitive());
    EXPECT_EQ(findButton(menu, "Export\u2026")->get_tooltip_text(), "Current page");
    EXPECT_EQ(findLabel(menu, "Add a frame to export."), nullptr);
    select({a});
    EXPECT_EQ(findButton(menu, "Export\u2026")->get_tooltip_text(), "1 selected frame");
}

TEST_F(ExportPageTest, ScopePickerChoosesBetweenSelectionAndWholePage) {
    auto a = addFrame("A", 0);
    addFrame("B", 200);
    addFrame("C", 400);
    auto& menu = openExportPage();
    ASSERT_NE(picker(), nullptr);
    // Without a selection the picker has one entry, the whole page. With a selection it has two:
    // index 0 is the selection and index 1 the whole page.
    EXPECT_EQ(picker()->get_model()->get_n_items(), 1u);
    EXPECT_EQ(itemLine(), "A, B, C");
    EXPECT_NE(findLabel(menu, "Combined into one file"), nullptr);

    select({a});
    EXPECT_EQ(picker()->get_model()->get_n_items(), 2u);
    EXPECT_EQ(itemLine(), "A");
    EXPECT_EQ(findLabel(menu, "Combined into one file"), nullptr);
    picker()->set_selected(1);
    settle();
    EXPECT_EQ(itemLine(), "A, B, C");
    // The whole page stays chosen when the selection empties.
    select({});
    EXPECT_EQ(itemLine(), "A, B, C");

    // A selection of another page's items leaves nothing to export.
    select({Uuid::random()});
    // The random id matches no frame on the page, so choosing the selection again gives an empty
    // line, not a fallback to the whole page.
    picker()->set_selected(0);
    settle();
    EXPECT_EQ(itemLine(), "");
    EXPECT_NE(findLabel(menu, "No frames on this page."), nullptr);
    // The PNG buttons are switched off through the widget that holds them, so the parent is asked
    // here, while the HTML button has its own sensitivity.
    EXPECT_FALSE(findButton(menu, "Copy PNG")->get_parent()->get_sensitive());
    EXPECT_FALSE(findButton(menu, "Save HTML\u2026")->get_sensitive());
}

TEST_F(ExportPageTest, CopyPNGHoldsThePopoverThenPutsTheImageOnTheClipboard) {
    auto a = addFrame("A", 0);
    auto b = addFrame("B", 200);
    select({a, b});
    auto& menu = openExportPage();
    click(findButton(menu, "Copy PNG"));
    // The request is recorded during the click, but the image is not there until done is called
    // below. That gap is where the popover must stay open and its controls must be off.
    ASSERT_EQ(m_renders.size(), 1u);
    EXPECT_EQ(m_renders[0].nodes.size(), 2u);
    settle();
    EXPECT_TRUE(menu.isBusy());
    // Held open, and still on screen.
    EXPECT_FALSE(m_button->popover().get_autohide());
    EXPECT_TRUE(m_button->popover().get_mapped());
    EXPECT_NE(findLabel(menu, "Preparing PNG\u2026"), nullptr);
    EXPECT_FALSE(findButton(menu, "share-back")->get_sensitive());
    EXPECT_FALSE(picker()->get_sensitive());

    m_renders[0].done(kPNG);
    settle();
    EXPECT_FALSE(menu.isBusy());
    EXPECT_TRUE(m_button->popover().get_autohide());
    // Asking for the offered formats is immediate, whereas reading the image back would need
    // another asynchronous round through the main loop.
    auto* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(gdk_display_get_default()));
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "image/png"));
    ASSERT_NE(findButton(menu, "Copied"), nullptr);
    saveScreenshot(menu, "share-export-page-copied.png");

    // "Copied" lasts until the selection it was made from changes.
    select({a});
    EXPECT_EQ(findButton(menu, "Copied"), nullptr);
    EXPECT_NE(findButton(menu, "Copy PNG"), nullptr);
}

TEST_F(ExportPageTest, RenderFailureIsShownAndTheClipboardKept) {
    addFrame("A", 0);
    auto& menu = openExportPage();
    // Puts known text on the clipboard first, so that a failed render that cleared or replaced it
    // would show.
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "before");
    click(findButton(menu, "Copy PNG"));
    ASSERT_EQ(m_renders.size(), 1u);
    m_renders[0].done(fail("PNG is too large."));
    settle();
    EXPECT_NE(findLabel(menu, "PNG is too large."), nullptr);
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_FALSE(menu.isBusy());
}

TEST_F(ExportPageTest, SavePNGAsksForAFileThenWritesTheImage) {
    m_model->replace("Team/Home");
    addFrame("A", 0);
    addFrame("B", 200);
    auto& menu = openExportPage();

    // Cancelled: nothing renders.
    click(findButton(menu, "Save PNG\u2026"));
    // Two frames are exported, so the suggested name comes from the document, with the slash in
    // "Team/Home" turned into a dash. The panel is asked before rendering, so cancelling costs no
    // render.
    EXPECT_EQ(m_exportPanelNames, std::vector<std::string>{"Team-Home.png"});
    EXPECT_TRUE(m_renders.empty());

    m_exportPlace = m_home->root() / "out.png";
    click(findButton(menu, "Save PNG\u2026"));
    ASSERT_EQ(m_renders.size(), 1u);
    m_renders[0].done(kPNG);
    // The file may exist before the page has handled the end of the save, so both conditions are
    // awaited before the menu is read.
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(*m_exportPlace) && !menu.isBusy(); }));
    EXPECT_EQ(readFile(*m_exportPlace), std::string(kPNG.begin(), kPNG.end()));
    EXPECT_EQ(findButton(menu, "Copied"), nullptr);

    // A file that cannot be written says why.
    m_exportPlace = m_home->root() / "missing-folder" / "out.png";
    click(findButton(menu, "Save PNG\u2026"));
    // The second render is requested and succeeds; the failure comes from the write, as the folder
    // does not exist.
    ASSERT_EQ(m_renders.size(), 2u);
    m_renders[1].done(kPNG);
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    settle();
    EXPECT_NE(
        findWidget<Gtk::Label>(menu, [](Gtk::Label& label) { return label.get_name() == "share-error"; }),
        nullptr);
}

TEST_F(ExportPageTest, SaveHTMLWritesOneFrameAsItsMarkupAndRefusesLiveComponents) {
    auto hero = addFrame("Hero", 0, "<h1>Hero</h1>");
    addFrame("Other", 200);
    select({hero});
    m_exportPlace = m_home->root() / "hero.html";
    auto& menu = openExportPage();
    click(findButton(menu, "Save HTML\u2026"));
    EXPECT_EQ(m_exportPanelNames, std::vector<std::string>{"Hero.html"});
    // HTML needs no render request, but the file is still awaited. One selected frame is written
    // as its bare markup, with no page wrapped around it.
    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(*m_exportPlace); }));
    EXPECT_EQ(readFile(*m_exportPlace), "<h1>Hero</h1>");

    // A story on the page: no HTML, the PNG buttons stay.
    auto story = addStory("Button");
    select({hero, story});
    // One story among the chosen items is enough to rule out HTML for the whole export, even
    // though the hero frame alone was saved above.
    EXPECT_FALSE(findButton(menu, "Save HTML\u2026")->get_sensitive());
    EXPECT_NE(findLabel(menu, "HTML unavailable for live components"), nullptr);
    EXPECT_TRUE(findButton(menu, "Copy PNG")->get_parent()->get_sensitive());
}

} // namespace
} // namespace morvex::test
