/*
 * Exports a selected frame from the source section through the save panel, then repeats it with a
 * frame whose linked asset cannot be found. Selecting a frame yields a copy of the stored node,
 * which is handed to one section that both exports share. The section works in the background, so
 * each outcome is read only after isExporting() has turned false. The panel writes into a
 * temporary exports folder, made the working folder for the length of the test.
 */
#include "document/CanvasNodeAccessors.h"
#include "inspector/design/DesignSourceSection.h"
#include "platform/AtomicFile.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// The source section of the running tab's selected frame, exporting through
// the tab's own save panel and alerts.
class DesignSourceExportUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        fs::create_directories(exports);
        // The working folder belongs to the whole process, so the old one is kept and put back in
        // TearDown.
        previousFolder = fs::current_path();
        // The save panel opens in the working folder.
        fs::current_path(exports);
    }
    void TearDown() override {
        // Workers report to the tab's queue, which goes with the running application.
        if (section) {
            EXPECT_TRUE(runMainLoopUntil([&] { return !section->isCheckingFiles(); }));
        }
        // The section is released before the window that holds it. Both may be null if a test
        // stopped early, which the checks allow for.
        section.reset();
        if (window) window->destroy();
        fs::current_path(previousFolder);
    }

    CanvasNode selectFrame(const std::string& html) {
        auto id = model().add(CanvasNode::make("Home / Hero", 40, 40, 300, 200,
                                               HTMLArtboardContent{html, false, "src/styles.css"}),
                              false);
        // EXPECT is used because the fatal ASSERT macros only work in functions returning void.
        EXPECT_TRUE(id);
        core().select(*id, false);
        // selectedItem() is dereferenced right after this, so the selection has to have reached
        // the store first.
        EXPECT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == id; }));
        return *store().selectedItem();
    }
    void showSection(const CanvasNode& frame) {
        // The window is built once; a later call only hands the existing section another frame.
        if (!section) {
            section = std::make_unique<DesignSourceSection>(store());
            window = std::make_unique<Gtk::Window>();
            window->set_default_size(320, 600);
            window->set_child(*section);
            window->present();
            ASSERT_TRUE(runMainLoopUntil([&] { return section->get_mapped(); }));
        }
        section->show(frame);
    }

    fs::path exports = m_home.root() / "exports";
    fs::path previousFolder;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<DesignSourceSection> section;
};

TEST_F(DesignSourceExportUiTest, TheExportAsksWhereToWriteAndAlertsWhenAnAssetIsGone) {
    const std::string html = "<main><p>Hi</p></main>";
    showSection(selectFrame(html));
    ASSERT_TRUE(section->exportButton().activate());
    // The proposed name has the slash of "Home / Hero" replaced, as a slash would separate
    // folders; the file is then saved under the answer, Hero.html.
    EXPECT_EQ(answerFilePanel("Hero.html"), "Home - Hero.html");
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->isExporting(); }));
    auto written = readFile(exports / "Hero.html");
    ASSERT_TRUE(written) << "nothing was written";
    EXPECT_EQ(*written, html) << "a frame without linked assets is written as stored";
    EXPECT_EQ(section->exportButton().get_label(), "Export portable HTML…");

    // A project file while no project is connected: the tab's alert, no panel, no file.
    showSection(selectFrame("<img src=\"morvex-asset://project/img/logo.png\">"));
    ASSERT_TRUE(section->exportButton().activate());
    auto* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(std::string(alert->property_text().get_value()).find("A linked frame asset is missing"),
              std::string::npos);
    ASSERT_TRUE(answerAlert(*alert, "OK"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !section->isExporting(); }));
    // The one entry is Hero.html from the first export, so the failed export left no file behind,
    // not even a partial one.
    EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
}

} // namespace
} // namespace morvex::test
