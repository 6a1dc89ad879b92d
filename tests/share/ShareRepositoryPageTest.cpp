#include "share/CanvasShareMenu.h"
#include "share/GitShareButton.h"
#include "share/GitSharing.h"
#include "share/ShareViewStyle.h"
#include "tests/share/GitTestRepository.h"
#include "tests/share/ShareViewsFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>
#include <optional>

namespace morvex::test {
namespace {

// The repository page of a tab's Share popover, over real Git repositories.
class ShareRepositoryPageTest : public ShareViewsTest {
  protected:
    void SetUp() override {
        ShareViewsTest::SetUp();
        m_repositoryRoot = m_home->root() / "design-system";
        m_button = std::make_unique<GitShareButton>(*m_store, m_model->fileSync(), services());
        m_button->set_halign(Gtk::Align::END);
        m_button->set_valign(Gtk::Align::START);
        ASSERT_TRUE(show(*m_button));
    }
    void TearDown() override {
        if (m_button) m_button->setPresented(false);
        if (m_window) m_window->unset_child();
        m_button.reset();
        ShareViewsTest::TearDown();
    }

    // Opens the popover on the repository page and waits for git's answer.
    CanvasShareMenu& openRepositoryPage() {
        m_button->toggle();
        EXPECT_TRUE(runMainLoopUntil([&] { return m_button->menu() && m_button->menu()->get_mapped(); }));
        auto& menu = *m_button->menu();
        click(findButton(menu, "Share through repository\u2026"));
        EXPECT_EQ(menu.page(), SharePage::repository);
        EXPECT_NE(findLabel(menu, "Share through repository"), nullptr);
        EXPECT_TRUE(runMainLoopUntil([&] { return !menu.loadingLocation(); }));
        settle();
        return menu;
    }
    // Lets a pending redraw of the menu happen.
    void settle() {
        bool done = false;
        Glib::signal_idle().connect_once([&] { done = true; }, Glib::PRIORITY_LOW);
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    }
    // Saves the document at canvases/Home.morvex of a committed repository
    // folder named design-system.
    std::filesystem::path saveInRepository(const GitTestRepository& repository) {
        auto file = repository.root() / "canvases" / "Home.morvex";
        std::filesystem::create_directories(file.parent_path());
        auto saved = m_model->save(file);
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
        repository.commitAll("Home");
        return file;
    }
    std::string revisionSymbol(CanvasShareMenu& menu) {
        auto* revision = findWidget<Gtk::Box>(
            menu, [](Gtk::Box& box) { return box.get_name().raw() == "share-repository-revision"; });
        auto* image =
            revision ? findWidget<Gtk::Image>(*revision, [](Gtk::Image&) { return true; }) : nullptr;
        return image ? image->get_icon_name().raw() : "";
    }

    std::filesystem::path m_repositoryRoot;
    std::unique_ptr<GitShareButton> m_button;
};

TEST_F(ShareRepositoryPageTest, AnUntitledCanvasIsOfferedASaveIntoTheRepository) {
    auto& menu = openRepositoryPage();
    EXPECT_EQ(findWidget<Gtk::Spinner>(menu, [](Gtk::Spinner&) { return true; }), nullptr);
    EXPECT_NE(findLabel(menu, "Save this canvas in your repository."), nullptr);
    auto* save = findButton(menu, "Save in repository\u2026");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->get_sensitive());
    saveScreenshot(menu, "share-repository-untitled.png");

    click(save);
    EXPECT_FALSE(m_button->presented());
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_saveAsCalls.empty(); }));
    // Not a copy: the canvas itself moves into the repository.
    EXPECT_FALSE(m_saveAsCalls.front().copy);
    EXPECT_TRUE(m_saveAsCalls.front().inRepository);
}

TEST_F(ShareRepositoryPageTest, ACanvasOnABranchCopiesItsLinkPlaceAndInstructions) {
    GitTestRepository repository(m_repositoryRoot);
    saveInRepository(repository);
    repository.git({"remote", "add", "origin", "git@github.com:acme/design-system.git"});

    auto& menu = openRepositoryPage();
    ASSERT_TRUE(menu.location());
    EXPECT_NE(findLabel(menu, "design-system/canvases/Home.morvex"), nullptr);
    EXPECT_NE(findLabel(menu, "main"), nullptr);
    EXPECT_EQ(revisionSymbol(menu), share_views::symbolIcon("arrow.triangle.branch"));
    EXPECT_NE(findLabel(menu, "Commit and push before sharing."), nullptr);
    saveScreenshot(menu, "share-repository-branch.png");

    struct Case {
        std::string button;
        std::string clipboard;
        std::string confirmation;
    };
    const Case cases[] = {
        {"Copy repository URL", "https://github.com/acme/design-system/blob/main/canvases/Home.morvex",
         "Copied"},
        {"Copy path & branch", "design-system/canvases/Home.morvex\nBranch: main", "Copied"},
        {"Copy Git sharing instructions", GitSharing::prompt(*m_model, false), "Instructions copied"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.button);
        click(findButton(menu, test.button));
        EXPECT_EQ(clipboardText(), test.clipboard);
        settle();
        EXPECT_NE(findButton(menu, test.confirmation), nullptr);
        // Only the latest copy shows its confirmation.
        EXPECT_EQ(findButton(menu, test.button), nullptr);
    }
}

TEST_F(ShareRepositoryPageTest, ADetachedHeadIsSharedByItsCommitWithoutALinkOffGitHub) {
    GitTestRepository repository(m_repositoryRoot);
    saveInRepository(repository);
    auto commit = repository.git({"rev-parse", "HEAD"});
    repository.git({"checkout", "--quiet", "--detach"});
    repository.git({"remote", "add", "origin", "https://git.example.com/acme/design-system.git"});

    auto& menu = openRepositoryPage();
    EXPECT_NE(findLabel(menu, commit), nullptr);
    EXPECT_EQ(revisionSymbol(menu), share_views::symbolIcon("number"));
    EXPECT_EQ(findButton(menu, "Copy repository URL"), nullptr);
    click(findButton(menu, "Copy path & commit"));
    EXPECT_EQ(clipboardText(), "design-system/canvases/Home.morvex\nCommit: " + commit);
}

TEST_F(ShareRepositoryPageTest, AFileInConflictIsWarnedAboutAndNotSavedIntoTheRepository) {
    for (bool inRepository : {false, true}) {
        SCOPED_TRACE(inRepository ? "in a repository" : "outside any repository");
        std::optional<GitTestRepository> repository;
        std::filesystem::path file;
        if (inRepository) {
            repository.emplace(m_repositoryRoot);
            file = saveInRepository(*repository);
        } else {
            file = saveToFile("Loose");
        }
        writeOnDisk(file, "<<<<<<< HEAD\n{}\n=======\n{}\n>>>>>>> theirs\n");
        // The file is read off the main thread; the answer comes on a later turn.
        m_model->fileSync().checkForChanges(true, true);
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return m_model->fileSync().state() == DocumentFileSync::State::conflict; }));

        auto& menu = openRepositoryPage();
        EXPECT_EQ(menu.location().has_value(), inRepository);
        if (inRepository) {
            // The place stays usable, with the sync's warning under it.
            EXPECT_NE(findLabel(menu, "Git conflicts"), nullptr);
            EXPECT_TRUE(findButton(menu, "Copy path & branch")->get_sensitive());
            saveScreenshot(menu, "share-repository-conflict.png");
        } else {
            EXPECT_FALSE(findButton(menu, "Save in repository\u2026")->get_sensitive());
        }
        m_button->toggle();
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_button->menu(); }));
    }
}

TEST_F(ShareRepositoryPageTest, ACanvasSavedIntoARepositoryWhileThePageShowsFindsItsPlace) {
    saveToFile("Loose");
    auto& menu = openRepositoryPage();
    EXPECT_FALSE(menu.location());
    EXPECT_NE(findButton(menu, "Save in repository\u2026"), nullptr);

    GitTestRepository repository(m_repositoryRoot);
    repository.git({"remote", "add", "origin", "https://gitlab.com/acme/design-system.git"});
    auto file = repository.root() / "Home.morvex";
    ASSERT_TRUE(m_model->save(file));
    ASSERT_TRUE(runMainLoopUntil([&] { return menu.location().has_value(); }));
    settle();
    EXPECT_NE(findLabel(menu, "design-system/Home.morvex"), nullptr);
    click(findButton(menu, "Copy repository URL"));
    EXPECT_EQ(clipboardText(), "https://gitlab.com/acme/design-system/-/blob/main/Home.morvex");
}

} // namespace
} // namespace morvex::test
