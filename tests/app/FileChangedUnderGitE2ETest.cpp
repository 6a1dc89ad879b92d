#include "app/DocumentPage.h"
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentFileSync.h"
#include "platform/AtomicFile.h"
#include "platform/ViewUpdatePriority.h"
#include "share/CanvasShareMenu.h"
#include "share/DocumentWorkspaceView.h"
#include "share/GitShareButton.h"
#include "tests/app/AppTestSupport.h"
#include "tests/share/GitTestRepository.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A person keeps a canvas of their repository open while Git replaces the
// file under it: a clean tab follows at once, a tab with unsaved edits stops
// and keeps them.
class FileChangedUnderGitE2ETest : public testing::Test {
  protected:
    // Opens the tab's Share popover on its repository page, as a person
    // does, and waits for git's answer.
    static CanvasShareMenu* openRepositoryPage(Gtk::Widget& window) {
        auto* button = findShareButton(window);
        EXPECT_TRUE(button) << "no Share button on screen";
        if (!button) return nullptr;
        button->toggle();
        if (!runMainLoopUntil([&] { return button->menu() && button->menu()->get_mapped(); })) return nullptr;
        auto* menu = button->menu();
        auto* row = findButton(*menu, "Share through repository\u2026");
        EXPECT_TRUE(row) << "no repository row on the overview";
        if (!row) return nullptr;
        g_signal_emit_by_name(row->gobj(), "clicked");
        if (!runMainLoopUntil([&] { return !menu->loadingLocation(); })) return nullptr;
        bool drawn = false;
        // After the page's redraw, which waits for the loop's view updates.
        Glib::signal_idle().connect_once([&] { drawn = true; }, kViewUpdatePriority + 1);
        return runMainLoopUntil([&] { return drawn; }) ? menu : nullptr;
    }
    static GitShareButton* findShareButton(Gtk::Widget& root) {
        if (auto* button = dynamic_cast<GitShareButton*>(&root); button && button->get_mapped())
            return button;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = findShareButton(*child)) return found;
        return nullptr;
    }
    static void closePopover(Gtk::Widget& window) {
        auto* button = findShareButton(window);
        ASSERT_TRUE(button);
        button->setPresented(false);
        ASSERT_TRUE(runMainLoopUntil([&] { return !button->menu(); }));
    }

    TempHome m_home;
};

TEST_F(FileChangedUnderGitE2ETest, ACheckoutReloadsACleanTabAndPausesOneWithUnsavedEdits) {
    // main holds the canvas with one frame, the branch "redesign" adds a second.
    GitTestRepository repository(m_home.root() / "project");
    auto file = writeDocument(repository.root() / "Board.morvex", "Board", {"Hero"});
    repository.commitAll("Hero");
    auto mainBytes = readFile(file);
    ASSERT_TRUE(mainBytes);
    repository.git({"checkout", "--quiet", "-b", "redesign"});
    auto redesign = readDocument(file);
    redesign.items.push_back(
        CanvasNode::make("Pricing", 900, 80, 640, 420, WebPageContent{"https://example.com/p"}));
    auto redesignBytes = encodeMorvexDocument(redesign, DocumentLayout::pretty);
    ASSERT_TRUE(redesignBytes && writeFileAtomically(file, *redesignBytes));
    repository.commitAll("Pricing");
    repository.git({"checkout", "--quiet", "main"});

    // The display here is software GL, whose first frame of each new window
    // compiles shaders for about a second; the timings below are the
    // application's, so its windows draw with cairo.
    setenv("GSK_RENDERER", "cairo", 1);
    RunningApp running({file});
    ASSERT_TRUE(running.waitUntilReady());
    std::shared_ptr<MorvexDocumentContext> tab;
    for (const auto& context : running.delegate().contexts())
        if (context->model().fileURL() && context->model().fileURL()->filename() == "Board.morvex")
            tab = context;
    ASSERT_TRUE(tab) << "the canvas did not open in a tab";
    auto& model = tab->model();
    auto& sync = model.fileSync();
    auto& area = tab->page().workspaceView();
    ASSERT_EQ(itemTitles(model.allItems()), (Strings{"Hero"}));

    // Clean: the branch's version is in the tab within a second, and says so.
    repository.git({"checkout", "--quiet", "redesign"});
    auto switched = std::chrono::steady_clock::now();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return itemTitles(model.allItems()) == Strings{"Hero", "Pricing"};
        },
        1s))
        << "the clean tab did not follow the checkout within a second";
    EXPECT_LT(std::chrono::steady_clock::now() - switched, 1s);
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(sync.state(), DocumentFileSync::State::updated);
    EXPECT_TRUE(runMainLoopUntil([&] { return area.showsUpdatedNotice(); }, 1s));
    EXPECT_TRUE(showsLabel(area, "Updated from disk"));
    EXPECT_FALSE(area.statusView().get_visible());
    auto* root = dynamic_cast<Gtk::Window*>(area.get_root());
    ASSERT_TRUE(root);
    Gtk::Widget& window = *root;
    // The Share popover finds the file where the checkout left it.
    auto* menu = openRepositoryPage(window);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->location());
    EXPECT_EQ(menu->location()->path, "project/Board.morvex");
    EXPECT_TRUE(showsLabel(*menu, "redesign"));
    EXPECT_TRUE(findButton(*menu, "Copy path & branch"));
    closePopover(window);

    // Unsaved: a frame added just before Git switches back, before any autosave.
    ASSERT_TRUE(model.add(
        CanvasNode::make("Draft", 1700, 80, 640, 420, WebPageContent{"https://example.com/d"}), false));
    ASSERT_TRUE(model.isDirty());
    repository.git({"checkout", "--quiet", "main"});
    switched = std::chrono::steady_clock::now();
    ASSERT_TRUE(runMainLoopUntil([&] { return sync.state() == DocumentFileSync::State::localChanges; }, 1s))
        << "the tab with unsaved edits did not pause within a second";
    EXPECT_LT(std::chrono::steady_clock::now() - switched, 1s);

    // Nothing is lost: the edits stay in the tab and in the recovery copy,
    // the banner says why the canvas stopped, and Git's file is left alone.
    const Strings edited{"Hero", "Pricing", "Draft"};
    EXPECT_EQ(itemTitles(model.allItems()), edited);
    EXPECT_TRUE(model.isDirty());
    // The copy is written on a worker once the canvas has paused.
    ASSERT_TRUE(runMainLoopUntil([&] { return sync.recoveryURL().has_value(); }, 1s));
    EXPECT_EQ(itemTitles(readDocument(*sync.recoveryURL()).items), edited);
    ASSERT_TRUE(runMainLoopUntil([&] { return area.statusView().get_visible(); }, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - switched, 1s) << "the banner came later than a second";
    EXPECT_TRUE(showsLabel(area.statusView(), "File changed on disk"));
    EXPECT_TRUE(area.isLocked());
    saveScreenshot(*root, "file-changed-banner.png");
    EXPECT_TRUE(runMainLoopUntil([&] { return area.statusView().recoveryPresented(); }, 1s));
    // Back on main, with the file in question: the popover says both.
    menu = openRepositoryPage(window);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(showsLabel(*menu, "main"));
    EXPECT_TRUE(showsLabel(*menu, "File changed on disk"));
    closePopover(window);
    // Well past the autosave's delay, the file on disk is still main's.
    bool waited = false;
    Glib::signal_timeout().connect_once([&] { waited = true; }, 1200);
    ASSERT_TRUE(runMainLoopUntil([&] { return waited; }));
    auto onDisk = readFile(file);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, *mainBytes);
    EXPECT_EQ(repository.git({"status", "--porcelain", "--", "Board.morvex"}), "");
    saveScreenshot(*root, "file-changed-under-git.png");
}

} // namespace
} // namespace morvex::test
