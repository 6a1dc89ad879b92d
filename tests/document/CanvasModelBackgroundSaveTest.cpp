#include "document/CanvasFileError.h"
#include "document/CanvasModel.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/FileSyncWait.h"
#include "tests/support/RecordingDesignPageWriter.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvex;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A saved document large enough that its autosave is still being written
// when the test makes its next move.
class CanvasModelBackgroundSaveTest : public testing::Test {
  protected:
    static constexpr auto kAutosaveDelay = std::chrono::milliseconds(350);

    static std::string contents(const fs::path& path) { return readFile(path).value_or(""); }
    static std::string themeOnDisk(const fs::path& path) {
        return json::parse(contents(path))["globals"]["theme"].get<std::string>();
    }

    CanvasModelBackgroundSaveTest() {
        fs::create_directories(file.parent_path());
        std::vector<CanvasNode> items;
        for (int index = 0; index < 2000; ++index)
            items.push_back(CanvasNode::make("Frame " + std::to_string(index), index * 10.0, 0, 300, 200,
                                             HTMLArtboardContent{"<p>frame</p>", false, "src/styles.css"}));
        model.setAllItems(std::move(items));
        model.setCanvasGlobals({{"theme", "saved"}});
        EXPECT_TRUE(model.save(file));
    }

    // Saves as an agent's save does, and waits for the write to land.
    void saveNow() {
        std::optional<Result<void>> saved;
        model.saveInBackground([&](Result<void> result) { saved = std::move(result); });
        EXPECT_TRUE(test::waitForSaves(model, queue));
        EXPECT_TRUE(saved && *saved);
    }

    // Changes the content and lets the autosave fall due: its write starts.
    void editAndStartAutosave(const std::string& theme) {
        model.setCanvasGlobals({{"theme", theme}});
        queue.advance(kAutosaveDelay);
        EXPECT_TRUE(model.isSaving());
    }

    test::TempHome home;
    fs::path file = home.root() / "Documents" / "Board.morvex";
    ManualMainQueue queue;
    CanvasModel model{queue};
};

} // namespace

TEST_F(CanvasModelBackgroundSaveTest, AnEditMadeDuringTheWriteKeepsTheDocumentDirtyAndIsWrittenNext) {
    editAndStartAutosave("first");
    // A check now would read the half-saved file; it waits for the write
    // instead of taking the document's own save for a change made elsewhere.
    model.fileSync().checkForChanges(true, true);
    model.setCanvasGlobals({{"theme", "second"}});

    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(themeOnDisk(file), "first");
    EXPECT_TRUE(model.isDirty()) << "the edit made meanwhile is not in the file";
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    EXPECT_TRUE(model.isAutosavePending());

    queue.advance(kAutosaveDelay);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(themeOnDisk(file), "second");
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.lastAutosaveError());
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
}

TEST_F(CanvasModelBackgroundSaveTest, AnAutosaveDueDuringTheWriteFollowsItWithTheNewestContent) {
    editAndStartAutosave("first");
    model.setCanvasGlobals({{"theme", "second"}});
    queue.advance(kAutosaveDelay);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(themeOnDisk(file), "second");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelBackgroundSaveTest, ClosingWaitsForTheWriteAndKeepsWhatCameAfterIt) {
    editAndStartAutosave("first");
    model.setCanvasGlobals({{"theme", "last"}});
    ASSERT_TRUE(model.flushAutosaveForClose());
    EXPECT_FALSE(model.isSaving());
    EXPECT_EQ(themeOnDisk(file), "last");
    EXPECT_FALSE(model.isDirty());
    // The write that was waited for reports nothing later.
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(themeOnDisk(file), "last");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelBackgroundSaveTest, AFileChangedOnDiskIsNeverOverwrittenByTheAutosave) {
    model.setCanvasGlobals({{"theme", "mine"}});
    auto theirs = contents(file);
    theirs.replace(theirs.find("\"saved\""), 7, "\"their\"");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << theirs;

    queue.advance(kAutosaveDelay);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(contents(file), theirs);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::localChanges);
    EXPECT_TRUE(model.isDirty());
    ASSERT_TRUE(model.lastAutosaveError());
    EXPECT_EQ(model.lastAutosaveError()->code, code(CanvasFileError::externalChange));
    ASSERT_TRUE(model.fileSync().recoveryURL());
    EXPECT_EQ(themeOnDisk(*model.fileSync().recoveryURL()), "mine");
}

TEST_F(CanvasModelBackgroundSaveTest, DesignPagesInTheProjectAreWrittenFirstAndNeverOverAFileChangedOnDisk) {
    auto repository = home.root() / "repo";
    auto board = repository / "Board.morvex";
    fs::create_directories(repository);
    int writes = 0;
    model.setDesignPageWriter(std::make_unique<test::RecordingDesignPageWriter>(writes));
    model.connectWorkspace(
        WorkspaceConnection{"repo", repository.string(), {}, ".", "http://127.0.0.1:6006", {}});
    LiveDesignPageContent page;
    page.slug = "landing";
    model.setAllItems({CanvasNode::make("Landing", 0, 0, 400, 300, page)});
    ASSERT_TRUE(model.save(board));
    ASSERT_EQ(writes, 1);

    editAndStartAutosave("first");
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(themeOnDisk(board), "first");

    model.setCanvasGlobals({{"theme", "mine"}});
    auto theirs = contents(board);
    theirs.replace(theirs.find("\"first\""), 7, "\"their\"");
    std::ofstream(board, std::ios::binary | std::ios::trunc) << theirs;
    queue.advance(kAutosaveDelay);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(writes, 2) << "no pages are written for a document that pauses";
    EXPECT_EQ(contents(board), theirs);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::localChanges);
}

// Saving content unchanged since its last write encodes nothing, and finding
// those bytes in the file it leaves the file in place (synced, not replaced);
// after any change the next save encodes what the tab holds and replaces it.
TEST_F(CanvasModelBackgroundSaveTest, UnchangedContentIsSavedFromTheBytesItLastWrote) {
    auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0);
        return status.st_ino;
    };
    auto written = model.fileSync().knownBytes();
    auto before = inode();
    saveNow();
    EXPECT_EQ(model.fileSync().knownBytes(), written) << "not encoded again";
    EXPECT_EQ(inode(), before) << "nor written again over the same bytes";
    EXPECT_EQ(contents(file), *written);
    EXPECT_FALSE(model.isDirty());

    // A frame moved without a commit is written too.
    auto moved = model.allItems().front().id;
    model.updateFrame(moved, {.x = 4321.0});
    saveNow();
    EXPECT_EQ(json::parse(contents(file))["items"][0]["x"], 4321.0);
    EXPECT_NE(inode(), before);

    model.setCanvasGlobals({{"theme", "changed"}});
    saveNow();
    EXPECT_NE(model.fileSync().knownBytes(), written);
    EXPECT_EQ(themeOnDisk(file), "changed");
    EXPECT_FALSE(model.isDirty());
}

// A file this tab wrote, opened again as it wrote it, is written again from
// the bytes read; a file another program rewrote since, with the same content
// laid out its own way, is encoded anew.
TEST_F(CanvasModelBackgroundSaveTest, AFileThisTabWroteIsWrittenAgainAsReadWhenOpenedUnchanged) {
    model.keepEditJournal();
    ASSERT_TRUE(model.save(file));
    auto other = file.parent_path() / "Other.morvex";
    ASSERT_TRUE(model.save(other));

    ASSERT_TRUE(model.open(file));
    auto read = model.fileSync().knownBytes();
    saveNow();
    EXPECT_EQ(model.fileSync().knownBytes(), read) << "not encoded again";
    EXPECT_EQ(contents(file), *read);

    ASSERT_TRUE(writeFileAtomically(other, json::parse(contents(other)).dump()));
    ASSERT_TRUE(model.open(other));
    read = model.fileSync().knownBytes();
    saveNow();
    EXPECT_NE(model.fileSync().knownBytes(), read);
    EXPECT_NE(contents(other), *read) << "written in this program's layout";
    EXPECT_EQ(json::parse(contents(other)), json::parse(*read));

    // After an edit the content is encoded again, even of a file this tab wrote.
    ASSERT_TRUE(model.open(file));
    model.setCanvasGlobals({{"theme", "edited"}});
    saveNow();
    EXPECT_EQ(themeOnDisk(file), "edited");
}
