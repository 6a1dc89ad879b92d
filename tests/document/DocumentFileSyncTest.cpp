/*
 * Drives a CanvasModel and its file sync against real files in a temporary home and checks what
 * happens when another program changes the document. The fixture saves Board.morvex once, which
 * gives the sync known bytes to compare with; a test then rewrites, removes or damages the file
 * and starts a check. The reading runs on a worker and its result arrives through the manual
 * queue, so a test waits for the checks before it looks at the state or the model. A clean model
 * takes the new file, while a dirty one pauses and its work goes to a recovery copy.
 */
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/FileSyncWait.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFile.h"

#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using namespace morvex;
namespace fs = std::filesystem;
using State = DocumentFileSync::State;

namespace {

// A valid document file with the given title, as another program would write it.
std::string documentBytes(const std::string& title) {
    MorvexDocument document;
    document.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    document.title = title;
    return *encodeMorvexDocument(document, DocumentLayout::pretty);
}

// With an error code the iterator starts at its end if the folder does not exist, so before the
// first copy this returns an empty list instead of throwing.
std::vector<fs::path> recoveryCopies() {
    std::vector<fs::path> copies;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(DocumentFileSync::recoveryDirectory(), ignored))
        copies.push_back(entry.path());
    return copies;
}

// Member order matters: folder and file are built from home, and the model takes the queue.
// Destruction runs the other way, so the model goes down while the queue and the temporary folder
// still exist.
class DocumentFileSyncTest : public testing::Test {
  protected:
    DocumentFileSyncTest() {
        fs::create_directories(folder);
        model.onSaveStateChange = [this] { states.push_back(model.fileSync().state()); };
        model.onExternalReload = [this] { ++reloads; };
        // Saving gives the sync its file and the bytes it knows. States reported up to here are
        // cleared, so the list holds what a test's own steps caused.
        auto saved = model.save(file);
        EXPECT_TRUE(saved);
        states.clear();
    }

    DocumentFileSync& sync() { return model.fileSync(); }
    // Changing the globals schedules an autosave. It is cancelled so that moving the queue's clock
    // cannot write the file in the middle of a test.
    void makeDirty() {
        model.setCanvasGlobals({{"unsaved", "work"}});
        model.cancelAutosave();
    }

    test::TempHome home;
    fs::path folder = home.root() / "Documents";
    fs::path file = folder / "Board.morvex";
    ManualMainQueue queue;
    CanvasModel model{queue};
    std::vector<State> states;
    int reloads = 0;
};

} // namespace

TEST(DocumentFileSyncMarkers, OnlyWholeMarkerLinesCount) {
    struct Case {
        const char* label;
        std::string bytes;
        bool conflict;
    };
    // A marker is exactly seven signs at the start of a line, followed by the line's end or by a
    // space and a name. Either side counts alone, the separator does not. The text has to be UTF-8
    // as a whole: the 15 bytes are a 13-byte marker line and two bytes that occur in no UTF-8
    // text.
    const Case cases[] = {
        {"ours with a branch", "{\n<<<<<<< HEAD\n}", true},
        {"theirs alone", "a\n>>>>>>>\n", true},
        {"ours alone at the end", "a\n<<<<<<<", true},
        {"theirs with a branch", ">>>>>>> feature/x\n", true},
        {"separator only", "a\n=======\nb\n", false},
        {"marker not at line start", "  <<<<<<< HEAD\n", false},
        {"eight signs", "<<<<<<<<\n", false},
        {"carriage return after the marker", "<<<<<<<\r\n", false},
        {"marker inside a string", "{\"t\": \"<<<<<<< HEAD\"}", false},
        {"not UTF-8", std::string("<<<<<<< HEAD\n\xff\xfe", 15), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DocumentFileSync::containsConflictMarkers(c.bytes), c.conflict);
    }
}

TEST(DocumentFileSyncMarkers, AReadingOfALargeFileFindsMarkersBeforeKnownBytes) {
    // Past the size where the two walks run side by side.
    test::TempHome home;
    const auto file = home.root() / "Board.morvex";
    // 3 << 20 is 3,145,728 spaces. In the conflicted text they all stand before the marker, so
    // finding it takes a search through the whole filler.
    const std::string filler(3 << 20, ' ');
    const std::string plain = "{" + filler + "}\n";
    const std::string conflicted = "{" + filler + "\n<<<<<<< HEAD\n}\n";
    struct Case {
        const char* label;
        const std::string& onDisk;
        const std::string& known;
        DocumentFileSync::Reading::Outcome outcome;
    };
    // Outcomes have an order of precedence: markers, then equality with the known bytes, then
    // decoding. The second case equals what is known and is still a conflict. The last is neither
    // a conflict nor known, and a pair of braces around spaces does not decode as a document.
    const Case cases[] = {
        {"as known", plain, plain, DocumentFileSync::Reading::Outcome::knownBytes},
        {"conflicted, even as known", conflicted, conflicted, DocumentFileSync::Reading::Outcome::conflict},
        {"conflicted and changed", conflicted, plain, DocumentFileSync::Reading::Outcome::conflict},
        {"changed", plain, conflicted, DocumentFileSync::Reading::Outcome::undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeFileAtomically(file, c.onDisk));
        auto reading =
            DocumentFileSync::read(file, std::nullopt, std::make_shared<const std::string>(c.known), true);
        EXPECT_EQ(reading.outcome, c.outcome);
    }
}

TEST(DocumentFileSyncStates, TitlesAndPausing) {
    struct Case {
        State state;
        const char* title;
        bool paused;
    };
    const Case cases[] = {
        {State::current, "", false},
        {State::updated, "Updated from disk", false},
        {State::localChanges, "File changed on disk", true},
        {State::conflict, "Git conflicts", true},
        {State::unreadable, "Can’t read this file", true},
        {State::missing, "File moved or deleted", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(DocumentFileSync::title(c.state), c.title);
        // Pausing is read from the enumerator order: current and updated come first, and the
        // states after them pause. A state inserted on the wrong side of updated would change its
        // meaning without a compile error.
        EXPECT_EQ(c.state > State::updated, c.paused);
    }
}

TEST_F(DocumentFileSyncTest, TouchingTheFileWithoutChangingItMovesNothing) {
    // The timestamp moves five seconds on while the bytes stay, so a check that went by the time
    // alone would report a change.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_EQ(sync().state(), State::current);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, CleanModelTakesTheNewFileAndSaysSoForThreeSeconds) {
    test::writeText(file, documentBytes("Rewritten"));
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_EQ(model.title(), "Rewritten");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(sync().state(), State::updated);
    EXPECT_FALSE(model.isDirty());

    // The first notice would end at 3000 ms. The second change comes at 2000 ms and moves the end
    // to 5000 ms, so the notice is still up at 4999 ms and gone one millisecond later.
    queue.advance(std::chrono::milliseconds(2000));
    test::writeText(file, documentBytes("Again"));
    test::checkFileNow(sync(), queue, true, false);
    queue.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(sync().state(), State::updated) << "a second change restarts the three seconds";
    queue.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(sync().state(), State::current);
    EXPECT_EQ(model.title(), "Again");
}

// Editors and Git replace a file rather than write it in place; the sync
// notices in the folder, without the window asking, once the burst ends.
TEST_F(DocumentFileSyncTest, AFileReplacedInItsFolderIsReloadedOnceTheBurstEnds) {
    auto replacement = folder / ".Board.morvex.new";
    test::writeText(replacement, documentBytes("Checked out"));
    fs::rename(replacement, file);
    test::writeText(folder / "Unrelated.txt", "another event of the same burst");
    // The folder's events come through the default main context.
    for (int turn = 0; turn < 400 && reloads == 0; ++turn) {
        while (g_main_context_iteration(nullptr, false)) {
        }
        // Queue time and real time both have to pass, because the folder's events and the worker's
        // reading do not follow the queue's clock. 400 turns allow 4 seconds of the one and at
        // least 2 of the other.
        queue.advance(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(model.title(), "Checked out");
    EXPECT_EQ(sync().state(), State::updated);
    queue.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(reloads, 1) << "one check for the whole burst";
}

// The file is read and decoded off the main thread: nothing has changed when
// the call returns, and the reading meets the model as it is when it lands.
TEST_F(DocumentFileSyncTest, TheReadingLandsLaterAndNeverReloadsOverAnEditMadeMeanwhile) {
    test::writeText(file, documentBytes("Theirs"));
    sync().checkForChanges(true, false);
    EXPECT_TRUE(sync().isChecking());
    EXPECT_EQ(model.title(), "Board");
    EXPECT_TRUE(states.empty());
    // The edit falls between the start of the check and its landing. Reloading was allowed and the
    // model was clean at the start, so only a decision made at landing time can end in
    // localChanges.
    makeDirty();
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_EQ(sync().state(), State::localChanges);
    EXPECT_EQ(model.globals().at("unsaved"), "work");
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, OnlyTheLatestCheckActs) {
    test::writeText(file, documentBytes("Theirs"));
    // Alone, the first would pause: it may not reload.
    sync().checkForChanges(false, true);
    sync().checkForChanges(true, true);
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_EQ(states, std::vector<State>{State::updated});
    EXPECT_EQ(model.title(), "Theirs");

    // Forgetting the file after the check started makes its reading stale as well.
    test::writeText(file, documentBytes("Theirs again"));
    sync().checkForChanges(false, true);
    // This check may not reload either, so a reading that still counted would leave a paused state
    // behind.
    sync().stop();
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_EQ(sync().state(), State::current);
}

TEST_F(DocumentFileSyncTest, AReadingThatOutlivesItsModelReportsToNobody) {
    test::writeText(file, documentBytes("Theirs"));
    {
        // Shares the fixture's queue but lives only in this block, so it is destroyed just after
        // its check has started. Whatever the worker posts later lands on a live queue and must
        // not touch the destroyed sync.
        CanvasModel other(queue);
        ASSERT_TRUE(other.open(file));
        test::writeText(file, documentBytes("Theirs again"));
        other.fileSync().checkForChanges(true, true);
    }
    // The worker finishes and posts nothing, or its post finds the sync gone.
    for (int turn = 0; turn < 50; ++turn) {
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, DirtyModelPausesAndKeepsItsWorkInOneRecoveryCopy) {
    makeDirty();
    test::writeText(file, documentBytes("Theirs"));
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_EQ(sync().state(), State::localChanges);
    EXPECT_EQ(states, std::vector<State>{State::localChanges});
    EXPECT_EQ(model.globals().at("unsaved"), "work");
    EXPECT_FALSE(sync().recoveryError());
    ASSERT_TRUE(sync().recoveryURL());
    auto copy = *sync().recoveryURL();
    EXPECT_TRUE(std::regex_match(
        copy.filename().string(),
        std::regex("Board-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.morvex")))
        << copy;
    EXPECT_EQ(copy.parent_path(), DocumentFileSync::recoveryDirectory());
    auto kept = decodeMorvexDocument(test::readText(copy));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->globals.at("unsaved"), "work");

    // The sync is already paused here. New work and new bytes on disk have to refresh the copy's
    // content although the state does not change.
    model.setCanvasGlobals({{"unsaved", "more work"}});
    test::writeText(file, documentBytes("Theirs again"));
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_EQ(sync().recoveryURL(), copy) << "a later pause rewrites the same copy";
    EXPECT_EQ(recoveryCopies().size(), 1u);
    EXPECT_EQ(decodeMorvexDocument(test::readText(copy))->globals.at("unsaved"), "more work");
}

TEST_F(DocumentFileSyncTest, SlashesInTheTitleBecomeHyphensInTheRecoveryName) {
    MorvexDocument document = model.sessionDocument();
    // Used as it is, this title would name two nested folders. The slashes become hyphens, and the
    // parent folder checked below shows that the copy lies directly in the recovery directory.
    document.title = "Team/Q3/Launch";
    // Work the file does not hold, so the restored tab pauses.
    document.globals = {{"unsaved", "work"}};
    ASSERT_TRUE(test::restoreNow(model, queue, document, file, true));
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    ASSERT_TRUE(sync().recoveryURL());
    EXPECT_TRUE(sync().recoveryURL()->filename().string().starts_with("Team-Q3-Launch-"));
    EXPECT_EQ(sync().recoveryURL()->parent_path(), DocumentFileSync::recoveryDirectory());
}

TEST_F(DocumentFileSyncTest, FileStatesFollowTheFileAndComeBackWithTheKnownBytes) {
    auto known = test::readText(file);
    struct Case {
        const char* label;
        std::function<void()> damage;
        State paused;
    };
    // A path with nothing at it is missing, even if the file lives on under another name.
    // Something there that cannot be read as a document, a folder included, is unreadable. The
    // three-byte string needs its length given, because a plain C string would end before its null
    // byte.
    const Case cases[] = {
        {"deleted", [&] { fs::remove(file); }, State::missing},
        {"moved", [&] { fs::rename(file, folder / "Elsewhere.morvex"); }, State::missing},
        {"not a document", [&] { test::writeText(file, "{\"title\": 3}"); }, State::unreadable},
        {"not UTF-8", [&] { test::writeText(file, std::string("\xff\xfe\x00", 3)); }, State::unreadable},
        {"a folder",
         [&] {
             fs::remove(file);
             fs::create_directory(file);
         },
         State::unreadable},
        {"conflict", [&] { test::writeText(file, ">>>>>>>\n"); }, State::conflict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.damage();
        test::checkFileNow(sync(), queue, true, false);
        EXPECT_EQ(sync().state(), c.paused);
        std::error_code ignored;
        // The damage leaves nothing, a file or a folder at the path. remove_all clears each of
        // these, so the known bytes can be written back as a plain file.
        fs::remove_all(file, ignored);
        fs::remove(folder / "Elsewhere.morvex", ignored);
        test::writeText(file, known);
        test::checkFileNow(sync(), queue, true, false);
        EXPECT_EQ(sync().state(), State::current);
    }
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, LocalChangesStayInQuestionWhenTheKnownBytesComeBack) {
    auto known = test::readText(file);
    makeDirty();
    test::writeText(file, documentBytes("Theirs"));
    test::checkFileNow(sync(), queue, true, false);
    // A clean model would return to current at this point. With unsaved work the question stays
    // open although the disk matches again, and a plain save is refused.
    test::writeText(file, known);
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_EQ(sync().state(), State::localChanges);
    auto saved = model.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "File changed on disk. Reload or save a copy.");
}

TEST_F(DocumentFileSyncTest, ReloadReplacesLocalWorkOnlyAfterCopyingIt) {
    makeDirty();
    test::writeText(file, documentBytes("Theirs"));
    test::checkFileNow(sync(), queue, true, false);
    ASSERT_EQ(sync().state(), State::localChanges);

    sync().reload();
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_EQ(model.title(), "Theirs");
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(sync().state(), State::updated);
    EXPECT_EQ(recoveryCopies().size(), 1u);
    EXPECT_EQ(reloads, 1);
}

TEST_F(DocumentFileSyncTest, ReloadRefusesWhenTheLocalWorkCannotBeCopied) {
    makeDirty();
    // The parent has to exist before a plain file can be written under the recovery directory's
    // own name. With that file in the way no folder can be made there, so copying the work fails.
    fs::create_directories(DocumentFileSync::recoveryDirectory().parent_path());
    test::writeText(DocumentFileSync::recoveryDirectory(), "in the way");
    test::writeText(file, documentBytes("Theirs"));
    test::checkFileNow(sync(), queue, true, false);
    EXPECT_TRUE(sync().recoveryError());

    sync().reload();
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_EQ(model.globals().at("unsaved"), "work") << "unsaved work is never dropped without a copy";
    EXPECT_EQ(sync().state(), State::localChanges);
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, GuardChecksOnlyTheWatchedFile) {
    makeDirty();
    test::writeText(file, documentBytes("Theirs"));
    EXPECT_TRUE(sync().requireUnchangedFile(folder / "Other.morvex", true)) << "another file needs no check";
    EXPECT_EQ(sync().state(), State::current);
    // The extra dot makes a path that differs as text but names the watched file. Comparing
    // spellings alone would let this one pass like the other file above.
    auto guarded = sync().requireUnchangedFile(folder / "." / "Board.morvex", true);
    ASSERT_FALSE(guarded) << "the same file by another spelling";
    EXPECT_EQ(guarded.error().code, "canvas.externalChange");
}

TEST_F(DocumentFileSyncTest, StopForgetsTheFile) {
    sync().stop();
    EXPECT_FALSE(sync().url());
    test::writeText(file, documentBytes("Theirs"));
    test::checkFileNow(sync(), queue, true, true);
    EXPECT_EQ(sync().state(), State::current);
    EXPECT_EQ(reloads, 0);
}

TEST_F(DocumentFileSyncTest, PauseStopsEditsAtOnceAndKeepsTheNewestWorkFromItsWorker) {
    makeDirty();
    // makeDirty has cancelled its autosave, so the globals are set again to get a pending one that
    // pause can be seen to cancel.
    model.setCanvasGlobals({{"unsaved", "work"}});
    ASSERT_TRUE(model.isAutosavePending());
    sync().pause(State::localChanges);
    EXPECT_EQ(sync().state(), State::localChanges);
    EXPECT_FALSE(model.isAutosavePending());
    EXPECT_FALSE(sync().recoveryURL()) << "the copy is written on a worker and reported later";

    // A second pause copies newer work to the same file, after the first.
    model.setCanvasGlobals({{"unsaved", "newer work"}});
    // This pause comes before the first copy has been waited for. The copies have to be written in
    // the order of the pauses, or older work could end up in the file they share.
    sync().pause(State::conflict);
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    ASSERT_TRUE(sync().recoveryURL());
    EXPECT_EQ(recoveryCopies().size(), 1u);
    EXPECT_EQ(decodeMorvexDocument(test::readText(*sync().recoveryURL()))->globals.at("unsaved"),
              "newer work");
}

TEST_F(DocumentFileSyncTest, ReloadReadsOnAWorkerAndACheckStartedMeanwhileWins) {
    makeDirty();
    test::writeText(file, documentBytes("Theirs"));
    sync().reload();
    EXPECT_TRUE(sync().isReloading());
    EXPECT_EQ(model.title(), "Board") << "nothing is read or loaded on this turn";

    // The newer check decides: the dirty model pauses instead of loading.
    sync().checkForChanges(true, true);
    // Had the reload's reading still counted, the title would be Theirs and the unsaved globals
    // would be gone from the model.
    ASSERT_TRUE(test::waitForFileChecks(sync(), queue));
    EXPECT_FALSE(sync().isReloading());
    EXPECT_EQ(sync().state(), State::localChanges);
    EXPECT_EQ(model.globals().at("unsaved"), "work");
    EXPECT_EQ(reloads, 0);
}
