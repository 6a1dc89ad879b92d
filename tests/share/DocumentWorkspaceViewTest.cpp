/*
 * Shows a DocumentWorkspaceView in a window over a saved document and checks how the condition of
 * the file on disk reaches the banner, the recovery sheet and the canvas. Each test changes the
 * file, the model or the journal folder, lets the main loop run until the file sync is idle and
 * the views have redrawn, and then looks up widgets by their text. Reading the banner before that
 * would see the earlier state, since the sync reports from workers.
 */
#include "share/DocumentWorkspaceView.h"

#include "document/EditJournal.h"
#include "platform/ApplicationActivation.h"
#include "share/GitSharing.h"
#include "tests/share/ShareViewsFixture.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <filesystem>
#include <fstream>
#include <glibmm/main.h>
#include <gtkmm/button.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

class DocumentWorkspaceViewTest : public ShareViewsTest {
  protected:
    void SetUp() override {
        ShareViewsTest::SetUp();
        m_canvas = std::make_unique<Gtk::Button>("Canvas");
        m_model->add(htmlItem("Hero"), false);
        m_file = saveToFile("Launch plan");
        m_view = std::make_unique<DocumentWorkspaceView>(*m_store, m_model->fileSync(), *m_canvas,
                                                         services().saveAs);
        ASSERT_TRUE(show(*m_view));
        m_canvas->grab_focus();
        ASSERT_TRUE(focusInCanvas());
    }
    // The order matters: the window lets go of the view first, then the view is destroyed, and the
    // canvas goes last because the view was built on a reference to it.
    void TearDown() override {
        if (m_window) m_window->unset_child();
        m_view.reset();
        m_canvas.reset();
        ShareViewsTest::TearDown();
    }

    DocumentStatusView& banner() { return m_view->statusView(); }
    // Lets pending redraws happen.
    // Lets the file sync's workers report, then the views redraw.
    void settle() {
        EXPECT_TRUE(runMainLoopUntil([&] { return !m_model->fileSync().isBusy(); }));
        bool done = false;
        // GLib runs a low-priority idle source after GTK's redraws and after idle callbacks of
        // default priority, so when this one fires, the updates queued by the sync's report have
        // been handled. It is queued after the busy wait, as the report itself is what asks for
        // the redraw.
        Glib::signal_idle().connect_once([&] { done = true; }, Glib::PRIORITY_LOW);
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    }
    // Focus may sit on the canvas itself or on a widget inside it, and both count. With no focus
    // widget at all the result is false.
    bool focusInCanvas() {
        auto* focus = m_window->get_focus();
        return focus && (focus == m_canvas.get() || focus->is_ancestor(*m_canvas));
    }
    void editLocally() { m_model->add(htmlItem("Local edit", 200), false); }

    // Stands for the canvas with its side panels.
    // Made once GTK is up.
    std::unique_ptr<Gtk::Button> m_canvas;
    std::filesystem::path m_file;
    std::unique_ptr<DocumentWorkspaceView> m_view;
};

TEST_F(DocumentWorkspaceViewTest, LocalEditsUnderAChangedFileLockTheCanvasAndOpenRecovery) {
    EXPECT_FALSE(banner().get_visible());
    editLocally();
    // The new title is longer than "Launch plan", so the file differs in length as well as in
    // content. The local edit comes before it, which makes this a conflict instead of a plain
    // reload.
    retitleOnDisk(m_file, "Changed elsewhere, with a longer title");
    m_model->fileSync().checkForChanges(true, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_model->fileSync().isBusy(); }));
    settle();

    EXPECT_TRUE(banner().get_visible());
    EXPECT_NE(findLabel(banner(), "File changed on disk"), nullptr);
    EXPECT_EQ(banner().symbol(), "exclamationmark.triangle");
    EXPECT_NE(findButton(banner(), "Save a copy\u2026"), nullptr);
    EXPECT_NE(findButton(banner(), "Review\u2026"), nullptr);
    // Trying again could not settle two diverging versions, so the banner offers a copy or a
    // review here.
    EXPECT_EQ(findButton(banner(), "Try again"), nullptr);
    EXPECT_TRUE(m_view->isLocked());
    // The lock works through GTK sensitivity, and an insensitive widget cannot hold the focus that
    // SetUp gave it. That is why the next check expects the focus to have left the canvas.
    EXPECT_FALSE(m_canvas->get_sensitive());
    EXPECT_FALSE(focusInCanvas());
    EXPECT_FALSE(m_view->showsUpdatedNotice());
    saveScreenshot(*m_view, "document-status-banner.png");

    // The sheet opened by itself; the edits were kept as a recovery copy.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return banner().recoverySheet() && banner().recoverySheet()->get_mapped(); }));
    auto& sheet = *banner().recoverySheet();
    EXPECT_NE(findLabel(sheet, "Your local edits are backed up."), nullptr);
    EXPECT_NE(findButton(sheet, "Show backup"), nullptr);
    EXPECT_TRUE(findButton(sheet, "Load file")->get_sensitive());
    saveScreenshot(*sheet.get_child(), "document-recovery-sheet.png");

    click(findButton(sheet, "Save a copy\u2026"));
    // The save-as service merely records the request, so no copy is written and the sheet has no
    // reason to close.
    ASSERT_EQ(m_saveAsCalls.size(), 1u);
    EXPECT_TRUE(m_saveAsCalls.front().copy);
    // Not saved: the sheet stays.
    EXPECT_TRUE(banner().recoveryPresented());

    click(findButton(sheet, "Load file"));
    // The click just starts the reload. The title and state are valid to read after the sync stops
    // being busy, while the sheet is already closed at that point without a redraw.
    EXPECT_TRUE(m_model->fileSync().isReloading());
    // The file is read on a worker and loaded on a later turn of the loop.
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_model->fileSync().isBusy(); }));
    EXPECT_EQ(m_model->fileSync().state(), DocumentFileSync::State::updated);
    EXPECT_EQ(m_model->title(), "Changed elsewhere, with a longer title");
    EXPECT_FALSE(banner().recoveryPresented());
    settle();
    EXPECT_FALSE(banner().get_visible());
    EXPECT_FALSE(m_view->isLocked());
    EXPECT_TRUE(m_canvas->get_sensitive());
    EXPECT_TRUE(m_view->showsUpdatedNotice());
}

TEST_F(DocumentWorkspaceViewTest, GitConflictsOfferTheMergePromptUntilTheStateChanges) {
    // Conflict markers around the two halves keep the file from being valid JSON. No local edit
    // was made, so the model has nothing that needs saving elsewhere.
    writeOnDisk(m_file, "<<<<<<< HEAD\n{}\n=======\n{}\n>>>>>>> feature\n");
    m_model->fileSync().checkForChanges(true, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_model->fileSync().isBusy(); }));
    settle();
    EXPECT_NE(findLabel(banner(), "Git conflicts"), nullptr);
    EXPECT_EQ(banner().symbol(), "arrow.triangle.branch");
    // A clean model offers no copy.
    EXPECT_EQ(findButton(banner(), "Save a copy\u2026"), nullptr);
    EXPECT_FALSE(banner().recoveryPresented());

    click(findButton(banner(), "Copy merge prompt"));
    // The expected text comes from the same function with the same model, so the wording of the
    // prompt can change without breaking this test.
    EXPECT_EQ(clipboardText(), GitSharing::prompt(*m_model, true));
    settle();
    EXPECT_NE(findButton(banner(), "Copied"), nullptr);

    // Removing the file makes the next check find another problem. The "Copied" mark belonged to
    // the conflict prompt, so it has to go together with that state.
    std::filesystem::remove(m_file);
    click(findButton(banner(), "Try again"));
    settle();
    EXPECT_FALSE(banner().copied());
    EXPECT_NE(findLabel(banner(), "File moved or deleted"), nullptr);

    // Still missing: the banner stays.
    click(findButton(banner(), "Try again"));
    settle();
    EXPECT_NE(findLabel(banner(), "File moved or deleted"), nullptr);
    EXPECT_TRUE(m_view->isLocked());
}

TEST_F(DocumentWorkspaceViewTest, ReturningToTheApplicationReloadsAFileChangedMeanwhile) {
    // The file must change while the application counts as inactive. Becoming active again is what
    // starts the check, which is why checkForChanges is not called here.
    ApplicationActivation::shared().setActive(false);
    retitleOnDisk(m_file, "Edited in another program");
    ApplicationActivation::shared().setActive(true);
    settle();
    EXPECT_EQ(m_model->title(), "Edited in another program");
    EXPECT_FALSE(banner().get_visible());
    EXPECT_TRUE(m_view->showsUpdatedNotice());
    saveScreenshot(*m_view, "document-updated-notice.png");
}

TEST_F(DocumentWorkspaceViewTest, AFileOfANewerFormatIsShownReadOnlyWithOnlyACopyToSave) {
    auto newer = m_file.parent_path() / "From the future.morvex";
    writeOnDisk(newer, R"({"formatVersion": 2, "title": "From the future", "items": [], "hologram": true})");
    // Opening succeeds even though the version is newer and a key is unknown. The document is
    // shown but locked, and since a retry would read the same version again, a copy is the way
    // out.
    ASSERT_TRUE(m_model->open(newer));
    settle();
    EXPECT_TRUE(banner().get_visible());
    EXPECT_NE(findLabel(banner(), "Read-only: this file was made by a newer version of Morvex"), nullptr);
    EXPECT_EQ(banner().symbol(), "lock");
    EXPECT_EQ(findButton(banner(), "Try again"), nullptr);
    EXPECT_TRUE(m_view->isLocked());
    click(findButton(banner(), "Save a copy\u2026"));
    ASSERT_EQ(m_saveAsCalls.size(), 1u);
    EXPECT_TRUE(m_saveAsCalls.front().copy);
}

TEST_F(DocumentWorkspaceViewTest, EditsTheJournalCannotKeepAreShownAsKeptOnlyHereUntilItIsWrittenAgain) {
    // The journals' folder takes no file, as a full data folder takes none.
    std::error_code ignored;
    // The parent folder is made first so that a plain file can then take the directory's own path.
    // With a file there, nothing can be created below it, and the journal's write fails whatever
    // rights the user has.
    fs::create_directories(EditJournal::directory().parent_path());
    fs::remove_all(EditJournal::directory(), ignored);
    std::ofstream(EditJournal::directory()) << "in the way";
    // The journal starts after its path is blocked, so the edit that follows meets the failure.
    m_model->keepEditJournal();
    editLocally();
    settle();
    ASSERT_TRUE(banner().get_visible());
    // The title is checked by its beginning and its end, which leaves room for the system's own
    // error text between them.
    EXPECT_TRUE(
        banner().title().starts_with("Not safe from a crash. The edit journal could not be written in " +
                                     EditJournal::directory().string()))
        << banner().title();
    EXPECT_TRUE(banner().title().ends_with("Your changes reach the file a moment after each edit; until then "
                                           "they are kept only in this window."))
        << banner().title();
    EXPECT_NE(findButton(banner(), "Save a copy\u2026"), nullptr);
    saveScreenshot(banner(), "document-journal-failure-banner.png");

    // Space is back: the next edit writes the whole journal, and the warning goes.
    fs::remove(EditJournal::directory());
    editLocally();
    settle();
    EXPECT_FALSE(banner().get_visible()) << banner().title();
    // Ends the journal this test started, before TearDown takes the view and the model apart.
    m_model->endEditJournal();
}

} // namespace
} // namespace morvex::test
