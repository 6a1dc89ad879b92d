// What a model's edit journal gives back after its process ended without
// closing the document, as a kill leaves it: the work is done in a forked
// child that ends with _exit, so nothing of the document is shut down.

#include "document/EditJournal.h"

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/FileSyncWait.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

class EditJournalTest : public testing::Test {
  protected:
    EditJournalTest() {
        fs::create_directories(folder);
        MorvexDocument document;
        document.id = Uuid::random();
        document.title = "Board";
        document.pages = {CanvasPage::initial()};
        for (const char* title : {"Alpha", "Beta", "Gamma"})
            document.items.push_back(test::story(title, 0, 0, 300, 200));
        EXPECT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    }

    // Runs `work` on a journalling model in a child that then ends at once,
    // as a killed process would; answers the content it left in memory.
    std::string inEndedProcess(const std::function<void(CanvasModel&, ManualMainQueue&)>& work) {
        int channel[2];
        EXPECT_EQ(::pipe(channel), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            {
                ManualMainQueue queue;
                auto* model = new CanvasModel(queue);
                model->keepEditJournal();
                work(*model, queue);
                auto left = content(*model);
                if (::write(channel[1], left.data(), left.size()) != static_cast<ssize_t>(left.size()))
                    ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        std::string left;
        char buffer[4096];
        for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            left.append(buffer, static_cast<std::size_t>(count));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return left;
    }

    static std::string content(const CanvasModel& model) {
        return encodeCanvasEditSnapshot(model.snapshot()).value_or("unencodable");
    }

    static void move(CanvasModel& model, std::size_t index, double x) {
        model.updateFrame(model.allItems()[index].id, {.x = x});
        model.commitCanvasEdit();
    }

    static std::size_t journalCount() {
        std::error_code ignored;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(EditJournal::directory(), ignored);
             it != fs::directory_iterator(); ++it)
            ++count;
        return count;
    }

    fs::path folder = fs::temp_directory_path() / ("journal-" + Uuid::random().toString());
    fs::path file = folder / "Board.morvex";
    ManualMainQueue queue;
};

TEST_F(EditJournalTest, OpeningTheFileAgainBringsBackEveryEditSinceItsLastSave) {
    struct Case {
        const char* name;
        std::function<void(CanvasModel&, ManualMainQueue&)> work;
        bool changesSinceTheFile;
    };
    const Case cases[] = {
        {"edits never saved",
         [&](CanvasModel& m, ManualMainQueue&) {
             move(m, 0, 100);
             m.setCanvasGlobals({{"theme", "light"}});
             m.add(test::story("Delta"), false);
         },
         true},
        {"an autosave landed between edits",
         [&](CanvasModel& m, ManualMainQueue& q) {
             move(m, 0, 100);
             q.advance(std::chrono::seconds(1));
             ASSERT_TRUE(test::waitForSaves(m, q));
             m.remove({m.allItems()[1].id});
             move(m, 2, 300);
         },
         true},
        {"everything saved", [&](CanvasModel& m, ManualMainQueue&) { move(m, 0, 100), (void)m.save(); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto left = inEndedProcess([&](CanvasModel& m, ManualMainQueue& q) {
            ASSERT_TRUE(m.open(file));
            c.work(m, q);
        });

        CanvasModel model{queue};
        model.keepEditJournal();
        ASSERT_TRUE(model.open(file));
        EXPECT_EQ(content(model), left);
        EXPECT_EQ(model.isDirty(), c.changesSinceTheFile);
        EXPECT_TRUE(model.fileSync().acceptsEdits());
        EXPECT_EQ(model.isAutosavePending(), c.changesSinceTheFile)
            << "what came back is written to the file";
        queue.advance(std::chrono::seconds(1));
        ASSERT_TRUE(test::waitForSaves(model, queue));
        EXPECT_FALSE(model.isDirty());
        CanvasModel reread{queue};
        ASSERT_TRUE(reread.open(file));
        EXPECT_EQ(content(reread), left);
    }
}

TEST_F(EditJournalTest, ARestoredTabTakesTheJournalOverTheOlderSessionCopy) {
    struct Case {
        const char* name;
        bool withFile;
    };
    for (const auto& c : {Case{"a document file", true}, Case{"an untitled canvas", false}}) {
        SCOPED_TRACE(c.name);
        auto sessionFile = folder / "session.json";
        auto left = inEndedProcess([&](CanvasModel& m, ManualMainQueue&) {
            if (c.withFile) {
                ASSERT_TRUE(m.open(file));
            }
            m.add(test::story("Kept by the session"), false);
            // The tab session's checkpoint, as the application writes it a moment after a change.
            ASSERT_TRUE(writeFileAtomically(
                sessionFile, *encodeMorvexDocument(m.sessionDocument(), DocumentLayout::compact)));
            move(m, 0, 100);
            m.updateTitle(m.allItems()[1].id, "Renamed");
        });

        auto session = decodeMorvexDocument(*readFile(sessionFile));
        ASSERT_TRUE(session);
        CanvasModel model{queue};
        model.keepEditJournal();
        model.restoreSessionDocument(*session, c.withFile ? std::optional(file) : std::nullopt, true);
        ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), queue));
        EXPECT_EQ(content(model), left);
        EXPECT_TRUE(model.isDirty());
        EXPECT_TRUE(model.fileSync().acceptsEdits()) << "the file holds the tab's own earlier content";
        EXPECT_EQ(model.isAutosavePending(), c.withFile);
    }
}

TEST_F(EditJournalTest, ACopySavedUnderAnotherNameKeepsItsEditsWhenTheOriginalOpensFirst) {
    auto copy = folder / "Board copy.morvex";
    auto left = inEndedProcess([&](CanvasModel& m, ManualMainQueue&) {
        ASSERT_TRUE(m.open(file));
        ASSERT_TRUE(m.save(copy));
        move(m, 0, 100);
    });
    auto original = readFile(file).value_or("");

    // The two files hold one document; the original knows nothing of the edit.
    CanvasModel first{queue};
    first.keepEditJournal();
    ASSERT_TRUE(first.open(file));
    EXPECT_FALSE(first.isDirty());
    EXPECT_NE(content(first), left);

    CanvasModel second{queue};
    second.keepEditJournal();
    ASSERT_TRUE(second.open(copy));
    EXPECT_EQ(content(second), left);
    EXPECT_TRUE(second.isDirty());
    EXPECT_EQ(readFile(file).value_or(""), original);
}

TEST_F(EditJournalTest, AClosedDocumentLeavesNoJournalBehind) {
    {
        CanvasModel model{queue};
        model.keepEditJournal();
        ASSERT_TRUE(model.open(file));
        move(model, 0, 100);
        EXPECT_GE(journalCount(), 1u);
    }
    EXPECT_EQ(journalCount(), 0u);
}

} // namespace
