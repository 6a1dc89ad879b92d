// What a model's edit journal gives back after its process ended without
// closing the document, as a kill leaves it: the work is done in a child
// process that then ends at once, so nothing of the document is shut down.

#include "document/EditJournal.h"

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/LeftJournals.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/FileSyncWait.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

// Where a scenario works; the child is told by its environment.
struct JournalScenarioPaths {
    // The saved document, the target for saving under another name, and the checkpoint. The
    // checkpoint is one encoded document, not a whole session with its tabs.
    fs::path file;
    fs::path copy;
    fs::path session;
};

using JournalScenario = std::function<bool(CanvasModel&, ManualMainQueue&, const JournalScenarioPaths&)>;

// Turns a model's content into text, so that what a child had in memory can be passed through a
// file and compared with what a model here restores.
std::string journalledContent(const CanvasModel& model) {
    return encodeCanvasEditSnapshot(model.snapshot()).value_or("unencodable");
}

// Changes x alone and commits at once. The index counts in the present item order, so it shifts
// after a removal: with three frames, removing the one at 1 leaves just 0 and 1.
void moveFrame(CanvasModel& model, std::size_t index, double x) {
    model.updateFrame(model.allItems()[index].id, {.x = x});
    model.commitCanvasEdit();
}

// The session's checkpoint, as the application writes it a moment after a change.
bool writeCheckpoint(CanvasModel& model, const JournalScenarioPaths& paths) {
    return writeFileAtomically(
               paths.session,
               encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact).value_or(""))
        .has_value();
}

// The journals' folder takes no file, as a full disk takes none; and then does again.
void refuseJournals() {
    // A plain file at the folder's own path makes every attempt to create something beneath it
    // fail. Clearing the folder first also deletes journals left by earlier scenarios in the same
    // home.
    std::error_code ignored;
    fs::create_directories(EditJournal::directory().parent_path());
    fs::remove_all(EditJournal::directory(), ignored);
    std::ofstream(EditJournal::directory()) << "in the way";
}

// Takes away the blocking file without making the folder again, so the journal has to create it on
// its next write.
void takeJournals() {
    fs::remove(EditJournal::directory());
}

// What the children do, by name; each answers false when a step failed.
const std::map<std::string, JournalScenario>& journalScenarios() {
    // Looked up by the name the test passes to its child; the lookup throws for a name that is not
    // listed.
    static const std::map<std::string, JournalScenario> all{
        {"edits never saved",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             // A moved frame, a changed global and an added item cover three kinds of edit. The
             // queue's clock is not advanced, so no autosave gets to write them.
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             m.setCanvasGlobals({{"theme", "light"}});
             return m.add(test::story("Delta"), false).has_value();
         }},
        {"an autosave landed between edits",
         [](CanvasModel& m, ManualMainQueue& q, const JournalScenarioPaths& p) {
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             // The clock moves when told to, and one second is enough for the autosave. The
             // removal and move that follow are in no file, so they must come back from the
             // journal, on top of what the autosave wrote.
             q.advance(std::chrono::seconds(1));
             if (!test::pumpUntil(q, [&] { return !m.isSaving(); })) return false;
             m.remove({m.allItems()[1].id});
             moveFrame(m, 1, 300);
             return true;
         }},
        {"a second model opened the file after the edits",
         [](CanvasModel& m, ManualMainQueue& q, const JournalScenarioPaths& p) {
             // The edit belongs to the first model, whose content is also what the child reports.
             // Reopening must find its journal, although the second model's empty one is newer.
             if (!m.open(p.file)) return false;
             moveFrame(m, 2, 400);
             // Its journal starts later, on the file, and holds nothing.
             auto* second = new CanvasModel(q);
             second->keepEditJournal();
             return second->open(p.file).has_value();
         }},
        {"everything saved",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             return m.save().has_value();
         }},
        {"edits after the session's checkpoint, of a file",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             // The added story is in the checkpoint but not in the file, while the move and the
             // new title below are in neither. The three places thus hold three different states,
             // of which the journal's is the latest.
             if (!m.open(p.file) || !m.add(test::story("Kept by the session"), false) ||
                 !writeCheckpoint(m, p))
                 return false;
             moveFrame(m, 0, 100);
             m.updateTitle(m.allItems()[1].id, "Renamed");
             return true;
         }},
        {"edits after the session's checkpoint, of an untitled canvas",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             // Nothing is opened, so there is no file to fall back on; the checkpoint and the
             // journal are all that remains of this canvas.
             if (!m.add(test::story("Kept by the session"), false) || !writeCheckpoint(m, p)) return false;
             moveFrame(m, 0, 100);
             return m.add(test::story("After it"), false).has_value();
         }},
        {"the journal could not be written until a later edit",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             // Blocked before the open, so that the journal cannot be started when the document
             // is.
             refuseJournals();
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             // The loss has to name the journals' folder, which tells it apart from a failure to
             // write the document.
             auto loss = m.durabilityLoss();
             if (!loss || loss->error.message.find(EditJournal::directory().string()) == std::string::npos)
                 return false;
             takeJournals();
             // The next edit must clear the loss by itself. The test then expects the whole
             // content back, so the journal written now has to cover the earlier edit too.
             moveFrame(m, 1, 200);
             return !m.durabilityLoss();
         }},
        {"the journal could not be written until it was tried again",
         [](CanvasModel& m, ManualMainQueue& q, const JournalScenarioPaths& p) {
             refuseJournals();
             // An untitled canvas, which no autosave writes.
             m.replace("Board");
             if (!m.add(test::story("Kept by the session"), false) || !writeCheckpoint(m, p)) return false;
             moveFrame(m, 0, 100);
             if (!m.durabilityLoss()) return false;
             // The first retry comes while the folder is still blocked, so the loss has to stand.
             q.advance(RetryBackoff::kFirst);
             if (!m.durabilityLoss()) return false;
             takeJournals();
             // Waiting the longest interval covers the next retry, whatever the pause has grown
             // to. No edit is made in between, so the retry alone clears the loss.
             q.advance(RetryBackoff::kLongest);
             return !m.durabilityLoss();
         }},
        {"an autosave landed before the session named the file",
         [](CanvasModel& m, ManualMainQueue& q, const JournalScenarioPaths& p) {
             // The model follows the session but is not told that its file is listed there. That
             // is the one difference from the scenario after this, which calls noteListedInSession
             // before it opens the file.
             m.followTabSession();
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             q.advance(std::chrono::seconds(1));
             // Waits for a model that is clean as well as idle, so the child ends with every edit
             // in the file.
             return test::pumpUntil(q, [&] { return !m.isSaving() && !m.isDirty(); });
         }},
        {"an autosave landed after the session named the file",
         [](CanvasModel& m, ManualMainQueue& q, const JournalScenarioPaths& p) {
             m.followTabSession();
             m.noteListedInSession(p.file);
             if (!m.open(p.file)) return false;
             moveFrame(m, 0, 100);
             q.advance(std::chrono::seconds(1));
             return test::pumpUntil(q, [&] { return !m.isSaving() && !m.isDirty(); });
         }},
        {"an edit of a copy saved under another name",
         [](CanvasModel& m, ManualMainQueue&, const JournalScenarioPaths& p) {
             // After the save the model belongs to the copy, so the move that follows is
             // journalled for the copy and not for the file first opened.
             if (!m.open(p.file) || !m.save(p.copy)) return false;
             moveFrame(m, 0, 100);
             return true;
         }},
    };
    return all;
}

// Registered during static initialization, under the same name that inEndedProcess gives to
// startChild.
const test::ChildRole kJournalScenarioChild("edit-journal-scenario", [] {
    ManualMainQueue queue;
    // Never destroyed: the process ends as a kill would end it.
    auto* model = new CanvasModel(queue);
    model->keepEditJournal();
    // All five variables must be set, because a path or string built from a null pointer is
    // undefined; inEndedProcess passes every one of them.
    JournalScenarioPaths paths{std::getenv("MORVEX_FILE"), std::getenv("MORVEX_COPY"),
                               std::getenv("MORVEX_SESSION")};
    if (!journalScenarios().at(std::getenv("MORVEX_SCENARIO"))(*model, queue, paths)) return 3;
    // Written after the scenario and before the exit, as nothing can be asked of the model once
    // the process is gone.
    if (!writeFileAtomically(std::getenv("MORVEX_LEFT"), journalledContent(*model))) return 4;
    // Ends the process without running destructors, exit handlers or stream flushes, so the
    // journal gets no chance to finish anything.
    std::_Exit(0);
});

class EditJournalTest : public testing::Test {
  protected:
    // The frames Alpha, Beta and Gamma are written as items 0, 1 and 2, which the scenarios
    // address by number.
    EditJournalTest() {
        fs::create_directories(paths.file.parent_path());
        MorvexDocument document;
        document.id = Uuid::random();
        document.title = "Board";
        document.pages = {CanvasPage::initial()};
        for (const char* title : {"Alpha", "Beta", "Gamma"})
            document.items.push_back(test::story(title, 0, 0, 300, 200));
        EXPECT_TRUE(writeFileAtomically(paths.file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    }

    // Runs the scenario on a journalling model in a child that then ends at
    // once; answers the content it left in memory.
    std::string inEndedProcess(const std::string& scenario) {
        auto left = paths.file.parent_path() / "left";
        pid_t child =
            test::startChild("edit-journal-scenario",
                             {"MORVEX_SCENARIO=" + scenario, "MORVEX_FILE=" + paths.file.string(),
                              "MORVEX_COPY=" + paths.copy.string(),
                              "MORVEX_SESSION=" + paths.session.string(), "MORVEX_LEFT=" + left.string()});
        EXPECT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit must be a normal one with code 0, which a crash by signal is not. The number
        // printed is the raw status, in which Linux shows an exit code of 3 as 768.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scenario << ": " << status;
        // The fallback differs from the one in journalledContent, so a lost file cannot pass for
        // content that failed to encode.
        return readFile(left).value_or("nothing left");
    }

    // With an error code given, a folder that does not exist yields the end iterator at once and
    // counts as zero.
    static std::size_t journalCount() {
        std::error_code ignored;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(EditJournal::directory(), ignored);
             it != fs::directory_iterator(); ++it)
            ++count;
        return count;
    }

    // Journals of this test's own, which its children share.
    test::TempHome home;
    // Built from home, as the paths are built from it, so these members have to keep their order.
    const fs::path folder = home.root() / "Documents";
    const JournalScenarioPaths paths{folder / "Board.morvex", folder / "Board copy.morvex",
                                     folder / "session.json"};
    ManualMainQueue queue;
};

TEST_F(EditJournalTest, OpeningTheFileAgainBringsBackEveryEditSinceItsLastSave) {
    struct Case {
        const char* scenario;
        bool changesSinceTheFile;
    };
    // The cases share one file, and each ends by saving to it, so the order matters. The first
    // leaves four items and the second removes one, which leaves the three that the second-model
    // scenario needs for index 2.
    for (const auto& c :
         {Case{"edits never saved", true}, Case{"an autosave landed between edits", true},
          Case{"the journal could not be written until a later edit", true},
          Case{"a second model opened the file after the edits", true}, Case{"everything saved", false}}) {
        SCOPED_TRACE(c.scenario);
        auto left = inEndedProcess(c.scenario);

        CanvasModel model{queue};
        model.keepEditJournal();
        ASSERT_TRUE(model.open(paths.file));
        EXPECT_EQ(journalledContent(model), left);
        // Edits recovered from the journal are not in the file yet, so they count as unsaved;
        // after a full save there is nothing to recover.
        EXPECT_EQ(model.isDirty(), c.changesSinceTheFile);
        EXPECT_TRUE(model.fileSync().acceptsEdits());
        EXPECT_EQ(model.isAutosavePending(), c.changesSinceTheFile)
            << "what came back is written to the file";
        queue.advance(std::chrono::seconds(1));
        ASSERT_TRUE(test::waitForSaves(model, queue));
        EXPECT_FALSE(model.isDirty());
        // Keeps no journal, so what it shows comes from the file alone and proves that the
        // recovered edits were saved.
        CanvasModel reread{queue};
        ASSERT_TRUE(reread.open(paths.file));
        EXPECT_EQ(journalledContent(reread), left);
    }
}

TEST_F(EditJournalTest, ARestoredTabTakesTheJournalOverTheOlderSessionCopy) {
    struct Case {
        const char* scenario;
        bool withFile;
    };
    for (const auto& c : {Case{"edits after the session's checkpoint, of a file", true},
                          Case{"edits after the session's checkpoint, of an untitled canvas", false},
                          Case{"the journal could not be written until it was tried again", false}}) {
        SCOPED_TRACE(c.scenario);
        auto left = inEndedProcess(c.scenario);

        // The older copy, taken before the last edits. Had the restore stopped at it, the content
        // would differ from what the child left.
        auto session = decodeMorvexDocument(readFile(paths.session).value_or(""));
        ASSERT_TRUE(session);
        CanvasModel model{queue};
        model.keepEditJournal();
        ASSERT_TRUE(test::restoreNow(model, queue, *session,
                                     c.withFile ? std::optional(paths.file) : std::nullopt, true));
        ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), queue));
        EXPECT_EQ(journalledContent(model), left);
        EXPECT_TRUE(model.isDirty());
        EXPECT_TRUE(model.fileSync().acceptsEdits()) << "the file holds the tab's own earlier content";
        // An untitled canvas has no file for an autosave to write, so its recovered edits stay
        // unsaved.
        EXPECT_EQ(model.isAutosavePending(), c.withFile);
    }
}

TEST_F(EditJournalTest, ACopySavedUnderAnotherNameKeepsItsEditsWhenTheOriginalOpensFirst) {
    auto left = inEndedProcess("an edit of a copy saved under another name");
    auto original = readFile(paths.file).value_or("");

    // The two files hold one document; the original knows nothing of the edit.
    CanvasModel first{queue};
    first.keepEditJournal();
    // Opening the original first gives it the chance to take the journal wrongly. It has to stay
    // clean and show its own content.
    ASSERT_TRUE(first.open(paths.file));
    EXPECT_FALSE(first.isDirty());
    EXPECT_NE(journalledContent(first), left);

    CanvasModel second{queue};
    second.keepEditJournal();
    ASSERT_TRUE(second.open(paths.copy));
    EXPECT_EQ(journalledContent(second), left);
    EXPECT_TRUE(second.isDirty());
    // Compared byte for byte, so recovering the copy's edit has not touched the original.
    EXPECT_EQ(readFile(paths.file).value_or(""), original);
}

TEST_F(EditJournalTest, ASavedFileKeepsAJournalThatLeadsToItUntilTheSessionNamesIt) {
    struct Case {
        const char* scenario;
        bool leftForATab;
    };
    for (const auto& c : {Case{"an autosave landed before the session named the file", true},
                          Case{"an autosave landed after the session named the file", false}}) {
        SCOPED_TRACE(c.scenario);
        auto content = inEndedProcess(c.scenario);
        // Listed before a model here opens the file, so this is purely what the child left behind.
        auto left = leftJournals();
        ASSERT_EQ(left.size(), c.leftForATab ? 1u : 0u) << "what brings the tab back without the session";
        if (c.leftForATab) {
            EXPECT_EQ(left.front().file, paths.file);
        }

        CanvasModel model{queue};
        model.keepEditJournal();
        ASSERT_TRUE(model.open(paths.file));
        EXPECT_EQ(journalledContent(model), content);
        EXPECT_FALSE(model.isDirty()) << "the file holds every edit";
        // Besides being checked, this clears the folder for the next case, which expects to find
        // no journal.
        model.endEditJournal();
        EXPECT_EQ(journalCount(), 0u);
    }
}

TEST_F(EditJournalTest, OnlyAJournalItsOwnerEndedGoes) {
    {
        // The inner scope destroys this model without ending its journal, unlike the second model
        // below, which ends its own.
        CanvasModel kept{queue};
        kept.keepEditJournal();
        ASSERT_TRUE(kept.open(paths.file));
        moveFrame(kept, 0, 100);
    }
    EXPECT_EQ(journalCount(), 1u)
        << "a model that goes without ending its journal leaves it for the next run";

    CanvasModel model{queue};
    model.keepEditJournal();
    ASSERT_TRUE(model.open(paths.file));
    EXPECT_TRUE(model.isDirty()) << "it took the journal up";
    model.endEditJournal();
    EXPECT_EQ(journalCount(), 0u);
    // The model can still be edited after its journal has ended, but the edit must not start a new
    // one.
    moveFrame(model, 1, 200);
    EXPECT_EQ(journalCount(), 0u) << "nothing more is journalled";
}

} // namespace
