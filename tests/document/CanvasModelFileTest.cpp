/*
 * Takes a canvas document through the life of its file: saving, opening, autosaving, failed
 * writes, changes made on disk, restored sessions and the move to a cloud or workspace document.
 * The tests work in a temporary home with a manually driven queue, so delays pass and answers from
 * worker threads arrive when a test advances or pumps it. An explicit save has written the file
 * when it returns, while an autosave needs two steps, passing its delay and waiting for the write,
 * before the file may be checked. Counters fed by the model's callbacks show how often its owners
 * were told of something.
 */
#include "document/CanvasFileError.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/FrameAssets.h"
#include "document/GeometryMemory.h"
#include "platform/AtomicFile.h"
#include "platform/Defaults.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/FileSyncWait.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/QueuePump.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace morvex;
using namespace morvex::test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An item without a page id belongs to the first page, which is the selected one unless a test
// selects another.
CanvasNode storyOn(const std::string& title, std::optional<Uuid> page = {}) {
    auto node =
        CanvasNode::make(title, 10, 20, 300, 200,
                         StoryArtboardContent{"http://127.0.0.1:6006", "button--" + title, {}, {}, {}});
    node.pageID = page;
    return node;
}

// Makes an item that is exported as a design page when the document is saved inside a connected
// repository; stories are left out of that export.
CanvasNode slugPage(const std::string& slug) {
    LiveDesignPageContent page;
    page.slug = slug;
    page.storyTitle = "Design pages/" + slug;
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export function Page() { return null }";
    return CanvasNode::make(slug, 0, 0, 400, 300, page);
}

CanvasNode htmlFrame(const std::string& markup) {
    return CanvasNode::make("Frame", 0, 0, 200, 100, HTMLArtboardContent{markup, false, "src/styles.css"});
}

// A file that cannot be read gives an empty text, so the comparison in the test fails instead of
// the helper.
std::string contents(const fs::path& file) {
    auto bytes = readFile(file);
    return bytes ? *bytes : std::string();
}

// Replaces the bytes without telling the model, as another program would. The stream closes at the
// end of the function, so the file is complete when the call returns.
void overwrite(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

json parsedFile(const fs::path& file) {
    return json::parse(contents(file));
}

// Counts what the model tells its owners.
struct FileObserved {
    int changes = 0;
    int saveStates = 0;
    int reloads = 0;
};

// Records what a save hands to the design-page writer; refuses when told to.
class RecordingDesignPageWriter final : public DesignPageWriter {
  public:
    struct Call {
        std::vector<std::string> slugs;
        fs::path root;
    };

    // The model owns the writer once it is set, so the calls go into a list that belongs to the
    // test; that list has to outlive the saves.
    explicit RecordingDesignPageWriter(std::vector<Call>& calls, bool fails = false)
        : m_calls(calls), m_fails(fails) {}

    std::optional<fs::path> directory(const fs::path& root, std::string_view slug) const override {
        return root / ".morvex/design-pages" / slug;
    }
    Result<void> materialize(const LiveDesignPageContent&, const fs::path&,
                             const std::optional<fs::path>&) override {
        return {};
    }
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>& pages, const fs::path& root,
                                const std::optional<fs::path>&) override {
        Call call{{}, root};
        for (const auto& page : pages)
            call.slugs.push_back(page.slug);
        // Recorded before the refusal, so a failing writer still shows what it was handed.
        m_calls.push_back(call);
        if (m_fails) return fail("The design pages could not be written.");
        return {};
    }
    Result<void> remove(std::string_view, const fs::path&) override { return {}; }

  private:
    std::vector<Call>& m_calls;
    bool m_fails;
};

class CanvasModelFileTest : public testing::Test {
  protected:
    CanvasModelFileTest() {
        fs::create_directories(folder);
        observe(model, seen);
    }

    // Static and given the model, so that a test can watch a second model with counts of its own.
    // The callbacks keep a reference to the counts, and setting them back to zero between steps
    // therefore works without observing again.
    static void observe(CanvasModel& m, FileObserved& counts) {
        m.onChange = [&counts] { ++counts.changes; };
        m.onSaveStateChange = [&counts] { ++counts.saveStates; };
        m.onExternalReload = [&counts] { ++counts.reloads; };
    }

    // A document saved to "Pictures.morvex" whose one frame shows a stored
    // image, which its file carries; answers the image's stored name.
    std::string savedPictureBoard() {
        auto name = FrameAssetHandler::store("PNG bytes", "png");
        EXPECT_TRUE(name);
        // The save finds the image through this address in the frame's markup, so the stored name
        // has to be part of it.
        model.setAllItems({htmlFrame("<img src=\"morvex-asset://stored/" + name.value_or("") + "\">")});
        EXPECT_TRUE(model.save(folder / "Pictures.morvex"));
        return name.value_or("");
    }

    // A saved document with two items on two pages, a comment and globals.
    fs::path savedBoard(const std::string& name = "Board.morvex") {
        model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
        auto first = storyOn("primary");
        model.setAllItems({first, storyOn("secondary", kPage2)});
        CanvasComment comment;
        comment.id = Uuid::random();
        comment.itemID = first.id;
        comment.text = "Tighter";
        comment.createdAt = Date{12.5};
        model.setComments({comment});
        model.setCanvasGlobals({{"theme", "dark"}});
        // The save is complete when this returns: the edits made above count as saved, the title
        // follows the file name, and the model is bound to this file. Calling the helper again
        // with another name therefore leaves the model on the second file.
        auto saved = model.save(folder / name);
        EXPECT_TRUE(saved) << (saved ? "" : saved.error().message);
        return folder / name;
    }

    // The order of these members matters: the folder is derived from the temporary home, and the
    // model is built with the queue.
    test::TempHome home;
    fs::path folder = home.root() / "Documents";
    ManualMainQueue queue;
    CanvasModel model{queue};
    FileObserved seen;
};

} // namespace

TEST_F(CanvasModelFileTest, SavedDocumentOpensWithTheSameContent) {
    auto file = savedBoard();
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(seen.saveStates, 1);
    EXPECT_EQ(model.fileURL(), file);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    EXPECT_EQ(parsedFile(file)["formatVersion"], 1);

    // A second model stands for a later session. Both documents are compared in their compact
    // encoding, which covers whatever is written to the file without naming each field.
    CanvasModel other{queue};
    FileObserved otherSeen;
    observe(other, otherSeen);
    ASSERT_TRUE(other.open(file));
    EXPECT_EQ(other.documentID(), model.documentID());
    EXPECT_EQ(other.title(), "Board");
    EXPECT_EQ(other.fileURL(), file);
    EXPECT_FALSE(other.isDirty());
    EXPECT_EQ(otherSeen.changes, 1) << "the owners hear of an opening once, as the file's content";
    EXPECT_EQ(otherSeen.reloads, 0);
    EXPECT_EQ(encodeMorvexDocument(other.sessionDocument(), DocumentLayout::compact).value(),
              encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact).value());
}

TEST_F(CanvasModelFileTest, SaveAddsTheDocumentExtensionOnlyWhenMissing) {
    struct Case {
        const char* given;
        const char* written;
        const char* title;
    };
    // The extension is recognised in any letter case, and only the last one counts. Notes.txt
    // therefore keeps its ending and gains the document's own, and Board.v2.morvex loses just the
    // last part in its title.
    const Case cases[] = {
        {"Plain", "Plain.morvex", "Plain"},
        {"Shouting.MORVEX", "Shouting.MORVEX", "Shouting"},
        {"Notes.txt", "Notes.txt.morvex", "Notes.txt"},
        {"Board.v2.morvex", "Board.v2.morvex", "Board.v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        CanvasModel fresh{queue};
        auto written = fresh.save(folder / c.given);
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(*written, folder / c.written);
        EXPECT_TRUE(fs::exists(folder / c.written));
        EXPECT_EQ(fresh.title(), c.title);
        EXPECT_EQ(parsedFile(*written)["title"], c.title);
    }
    EXPECT_FALSE(fs::exists(folder / "Plain")) << "only the path with the extension is written";
}

TEST_F(CanvasModelFileTest, UntitledDocumentNeedsADestination) {
    // The edit makes the document dirty first, so it can be seen that the refused save leaves it
    // dirty.
    model.setCanvasGlobals({{"a", "1"}});
    auto saved = model.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Save this canvas first.");
    EXPECT_EQ(saved.error().code, code(CanvasFileError::needsDestination));
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(seen.saveStates, 0);
}

TEST_F(CanvasModelFileTest, BurstOfEditsIsWrittenOnce350msAfterTheLast) {
    auto file = savedBoard();
    seen = {};
    // This edit alone would be written at 350 ms. The second one, at 200 ms, moves that to 550 ms,
    // so after 349 ms more the clock stands at 549 and nothing is written yet; one further
    // millisecond starts the write.
    model.setCanvasGlobals({{"theme", "light"}});
    queue.advance(std::chrono::milliseconds(200));
    model.setCanvasGlobals({{"theme", "blue"}});
    queue.advance(std::chrono::milliseconds(349));
    EXPECT_EQ(seen.saveStates, 0) << "each change restarts the wait";
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "dark");
    queue.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_EQ(seen.saveStates, 1);
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "blue");
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.isAutosavePending());
}

TEST_F(CanvasModelFileTest, NoAutosaveWithoutAFileOrWhileTheSyncIsPaused) {
    model.setCanvasGlobals({{"a", "1"}});
    EXPECT_FALSE(model.isAutosavePending()) << "untitled";

    auto file = savedBoard();
    // A merge marker in the file puts the sync into conflict at the next check, and from then on
    // an edit schedules no write that could replace the unmerged text.
    overwrite(file, "<<<<<<< HEAD\n");
    test::checkFileNow(model.fileSync(), queue, true, false);
    ASSERT_EQ(model.fileSync().state(), DocumentFileSync::State::conflict);
    model.setCanvasGlobals({{"a", "2"}});
    EXPECT_FALSE(model.isAutosavePending()) << "paused";
    // Well past the 350 ms delay, so a write that had been scheduled after all would show in the
    // file.
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(contents(file), "<<<<<<< HEAD\n");
}

TEST_F(CanvasModelFileTest, FailedAutosaveKeepsTheDocumentDirtyAndTheFileIntact) {
    auto file = savedBoard();
    auto before = contents(file);
    seen = {};
    auto items = model.allItems();
    // A position that is not a number cannot be encoded, so neither the save nor the recovery copy
    // can be made from this content.
    items[0].x = std::numeric_limits<double>::quiet_NaN();
    model.setAllItems(items);
    // setAllItems by itself does not count as an edit; the commit marks the document dirty and
    // starts the wait for the autosave.
    model.commitCanvasEdit();
    queue.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(test::waitForSaves(model, queue));

    EXPECT_TRUE(model.isDirty()) << "a failed write must not pass for saved";
    ASSERT_TRUE(model.lastAutosaveError());
    EXPECT_GE(seen.saveStates, 1) << "owners learn that the save state changed";
    EXPECT_EQ(contents(file), before);
    // The attempt at a recovery copy goes on after the save has failed, and what the failure says
    // about surviving work depends on how that ends, so it is awaited first.
    ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), queue));
    ASSERT_TRUE(model.saveFailure());
    EXPECT_EQ(model.saveFailure()->survives, "Your changes are kept in this window.")
        << "content that cannot be written cannot be copied either";

    // The next change writes again, and a success clears the error.
    items[0].x = 5;
    model.setAllItems(items);
    model.commitCanvasEdit();
    queue.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.lastAutosaveError());
    EXPECT_EQ(parsedFile(file)["items"][0]["x"], 5);
}

TEST_F(CanvasModelFileTest, AFailedAutosaveSaysWhyAndWhatSurvivesUntilASaveSucceeds) {
    // The file carries the image its frame shows, so losing the image from
    // the store stops every save, while a recovery copy goes without it.
    auto name = savedPictureBoard();
    auto file = folder / "Pictures.morvex";
    EXPECT_FALSE(model.saveFailure());
    // Storing the same bytes again further down brings back the same name, so the frame's address
    // works again without a change to the document.
    fs::remove(FrameAssetHandler::storage() / name);

    model.setCanvasGlobals({{"theme", "unsaved"}});
    queue.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(test::waitForSaves(model, queue));
    ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), queue));
    auto failure = model.saveFailure();
    ASSERT_TRUE(failure) << "the failure is kept for the window and agents, not only logged";
    EXPECT_EQ(failure->error.message, model.lastAutosaveError()->message);
    EXPECT_FALSE(failure->error.message.empty());
    EXPECT_EQ(failure->survives, "Your changes are kept in this window and in a recovery copy.");
    ASSERT_TRUE(failure->recoveryCopy);
    EXPECT_EQ(parsedFile(*failure->recoveryCopy)["globals"]["theme"], "unsaved");
    EXPECT_TRUE(model.fileSync().acceptsEdits()) << "nothing on disk is in question";

    // The image comes back: the next write stands, and the failure is gone.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    model.setCanvasGlobals({{"theme", "saved at last"}});
    queue.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_FALSE(model.saveFailure());
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "saved at last");
}

TEST_F(CanvasModelFileTest, AFailedAutosaveIsTriedAgainByItselfUntilItStands) {
    auto name = savedPictureBoard();
    auto file = folder / "Pictures.morvex";
    fs::remove(FrameAssetHandler::storage() / name);
    model.setCanvasGlobals({{"theme", "unsaved"}});
    queue.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(test::waitForSaves(model, queue));
    ASSERT_TRUE(model.lastAutosaveError());

    // Still failing: tried again, and again later.
    queue.advance(RetryBackoff::kFirst);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_TRUE(model.lastAutosaveError());

    // What kept the write from landing is gone; no edit follows.
    ASSERT_TRUE(FrameAssetHandler::store("PNG bytes", "png"));
    // The wait between tries can grow up to the longest one, so passing that much time makes the
    // next try fall due however many have failed before.
    queue.advance(RetryBackoff::kLongest);
    ASSERT_TRUE(test::waitForSaves(model, queue));
    EXPECT_FALSE(model.lastAutosaveError());
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "unsaved");
}

TEST_F(CanvasModelFileTest, FailedWriteLeavesThePreviousFileAndNoDebris) {
    auto file = savedBoard();
    auto before = contents(file);
    model.setCanvasGlobals({{"theme", "light"}});
    // With the autosave cancelled the edit exists only in the model, so a change in Board.morvex
    // could come from nothing but the failed saves below.
    model.cancelAutosave();

    // Something that is not a folder where the document's folder should be.
    overwrite(folder / "NotAFolder", "x");
    // A folder where the document file should be.
    fs::create_directories(folder / "Taken.morvex" / "inside");
    struct Case {
        const char* label;
        fs::path target;
    };
    const Case cases[] = {
        {"folder replaced by a file", folder / "NotAFolder" / "Board.morvex"},
        {"file replaced by a folder", folder / "Taken.morvex"},
        {"folder missing", folder / "Gone" / "Board.morvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A save under another name takes over that path and title only once the write has
        // succeeded. After each failure the model therefore still belongs to Board.morvex, and its
        // edit still counts as unsaved.
        auto saved = model.save(c.target);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(model.isDirty());
        EXPECT_EQ(model.fileURL(), file);
        EXPECT_EQ(model.title(), "Board");
    }
    EXPECT_TRUE(fs::is_directory(folder / "Taken.morvex" / "inside"));
    EXPECT_EQ(contents(file), before);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before the comparison. The
    // list also shows that the missing folder Gone was not created along the way.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<fs::path>{"Board.morvex", "NotAFolder", "Taken.morvex"}))
        << "no temporary files";
}

TEST_F(CanvasModelFileTest, SaveOverChangesOnDiskIsRefusedAndKeepsTheLocalWork) {
    auto file = savedBoard();
    model.setCanvasGlobals({{"theme", "mine"}});
    // Cancelled so that the explicit save below is the first to meet the changed file.
    model.cancelAutosave();
    auto theirs = contents(file);
    // Four letters replace four, so the file stays a valid document and differs from what the
    // model last wrote in its theme alone.
    theirs.replace(theirs.find("dark"), 4, "them");
    overwrite(file, theirs);

    auto saved = model.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "File changed on disk. Reload or save a copy.");
    EXPECT_EQ(contents(file), theirs);
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(model.globals().at("theme"), "mine");
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::localChanges);
    // The refusal comes back at once, while the recovery copy is written in the background and has
    // to be awaited before its path can be read.
    ASSERT_TRUE(test::waitForFileChecks(model.fileSync(), queue));
    ASSERT_TRUE(model.fileSync().recoveryURL());
    EXPECT_EQ(parsedFile(*model.fileSync().recoveryURL())["globals"]["theme"], "mine");

    // A copy under another name is the way out.
    auto copy = model.save(folder / "Mine");
    ASSERT_TRUE(copy);
    // The model now follows the new file, so the pause ends, and the changed file keeps the
    // content it was given from outside.
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    EXPECT_EQ(contents(file), theirs);
}

TEST_F(CanvasModelFileTest, SaveOfACleanModelTakesTheChangesOnDiskFirst) {
    auto file = savedBoard();
    auto theirs = contents(file);
    theirs.replace(theirs.find("dark"), 4, "them");
    overwrite(file, theirs);
    seen = {};

    // The model has no edits of its own to lose, so the save reloads the file where a dirty model
    // would be refused. Writing the model's older content instead would undo the change made on
    // disk.
    ASSERT_TRUE(model.save());
    EXPECT_EQ(seen.reloads, 1);
    EXPECT_EQ(model.globals().at("theme"), "them");
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "them");
}

TEST_F(CanvasModelFileTest, FileWithConflictMarkersOpensAsAnEmptyCanvas) {
    auto file = folder / "Merged.morvex";
    overwrite(file,
              "{\n<<<<<<< HEAD\n  \"title\": \"A\",\n=======\n  \"title\": \"B\",\n>>>>>>> theirs\n}\n");
    // The opening succeeds although the text cannot be parsed: the title comes from the file name
    // and the content is empty. The conflict state is what keeps an autosave from writing that
    // empty canvas over the unmerged text.
    auto opened = model.open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(model.title(), "Merged");
    EXPECT_TRUE(model.allItems().empty());
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(model.fileURL(), file);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::conflict);
    EXPECT_EQ(seen.changes, 1);
}

TEST_F(CanvasModelFileTest, DocumentWithoutAnIdKeepsTheOneMadeAtItsFirstOpen) {
    auto file = folder / "Old.morvex";
    // The file has no id and an older format number. Opening makes an id and writes the file back
    // straight away; without that write the second model below would make a different id for the
    // same file.
    overwrite(file, R"({"title": "Old", "items": [], "formatVersion": 0})");
    ASSERT_TRUE(model.open(file));
    auto madeID = model.documentID();
    EXPECT_EQ(parsedFile(file)["id"], madeID.toString()) << "rewritten at once";
    EXPECT_EQ(parsedFile(file)["formatVersion"], 1);
    EXPECT_FALSE(model.isDirty());

    CanvasModel again{queue};
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.documentID(), madeID);
}

TEST_F(CanvasModelFileTest, UnreadableFilesLeaveTheModelAsItWas) {
    auto file = savedBoard();
    auto id = model.documentID();
    // Valid JSON, but not accepted as a document, so the opening gets further than with a missing
    // file and still has to leave the model alone.
    overwrite(folder / "Broken.morvex", R"({"items": []})");
    struct Case {
        const char* label;
        fs::path file;
    };
    const Case cases[] = {{"missing", folder / "Nowhere.morvex"},
                          {"not a document", folder / "Broken.morvex"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(model.open(c.file));
        EXPECT_EQ(model.documentID(), id);
        EXPECT_EQ(model.fileURL(), file);
        EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    }
}

TEST_F(CanvasModelFileTest, AFileReadOnAWorkerReplacesTheContentOnlyWhenTakenAndNeverOnceCancelled) {
    auto board = savedBoard();
    auto other = savedBoard("Other.morvex");
    // The second savedBoard() left the model on Other.morvex, so the first file is opened again to
    // have something to switch from.
    ASSERT_TRUE(model.open(board));
    auto id = model.documentID();
    std::optional<Result<DocumentFileContent>> read;
    // The answer comes through the queue, so it arrives while the test pumps and not during the
    // call that starts the reading.
    auto reading = [&](Result<DocumentFileContent> content) { read = std::move(content); };

    model.readForOpening(other, reading);
    ASSERT_TRUE(model.isOpening());
    EXPECT_EQ(model.opening()->url(), other);
    ASSERT_TRUE(pumpUntil(queue, [&] { return read.has_value(); }));
    EXPECT_FALSE(model.isOpening());
    EXPECT_EQ(model.fileURL(), board) << "what was read waits for the caller";
    EXPECT_EQ(model.documentID(), id);
    ASSERT_TRUE(*read);
    ASSERT_TRUE((*read)->document);
    auto changes = seen.changes;
    // The second of two steps: the reading only hands over decoded content, and this call puts it
    // into the model, with a single change notice.
    ASSERT_TRUE(model.open(other, std::move(**read)));
    EXPECT_EQ(model.fileURL(), other);
    EXPECT_EQ(model.title(), "Other");
    EXPECT_EQ(seen.changes, changes + 1);

    // A cancelled reading never reports, though its thread still ends.
    bool cancelledReported = false;
    model.readForOpening(board, [&](auto) { cancelledReported = true; });
    model.cancelOpening();
    EXPECT_FALSE(model.isOpening());
    read.reset();
    model.readForOpening(folder / "Nowhere.morvex", reading);
    ASSERT_TRUE(pumpUntil(queue, [&] { return read.has_value(); }));
    ASSERT_FALSE(*read) << "a missing file ends the reading with the reader's error";
    EXPECT_NE(read->error().message.find("does not exist"), std::string::npos);
    // Runs whatever else has been posted by now, so that a late report from the cancelled reading
    // would be noticed.
    queue.runPending();
    EXPECT_FALSE(cancelledReported);
    EXPECT_EQ(model.fileURL(), other);

    // Conflict markers are found on the worker too; the bytes come back for the sync.
    overwrite(board, "<<<<<<< HEAD\n{}\n>>>>>>> theirs\n");
    read.reset();
    model.readForOpening(board, reading);
    ASSERT_TRUE(pumpUntil(queue, [&] { return read.has_value(); }));
    ASSERT_TRUE(*read);
    // A result without a document is still a success; it tells open() that the bytes hold conflict
    // markers, and open() then sets the conflict state.
    EXPECT_FALSE((*read)->document);
    ASSERT_TRUE(model.open(board, std::move(**read)));
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::conflict);
}

// Opening again the file the tab holds unchanged leaves its content as it is:
// nothing to decode, no new page for the canvas to lay out. Anything that
// makes the tab differ from the file, before or during the reading, has the
// file read and taken as any other.
TEST_F(CanvasModelFileTest, OpeningTheFileTheTabHoldsUnchangedKeepsItsContent) {
    auto board = savedBoard();
    ASSERT_TRUE(model.open(board));
    std::optional<Result<DocumentFileContent>> read;
    // Runs `meanwhile` after the reading has started and before its answer is taken from the
    // queue, so an edit made there falls between the two.
    auto readAgain = [&](std::function<void()> meanwhile = {}) {
        read.reset();
        model.readForOpening(board, [&](Result<DocumentFileContent> content) { read = std::move(content); });
        if (meanwhile) meanwhile();
        EXPECT_TRUE(pumpUntil(queue, [&] { return read.has_value(); }));
        EXPECT_TRUE(*read);
    };

    // Both numbers have to stand still: content replaced by an equal copy would still give a new
    // revision and a change notice.
    auto revision = model.revision();
    auto changes = seen.changes;
    readAgain();
    ASSERT_TRUE(model.open(board, std::move(**read)));
    EXPECT_EQ(model.revision(), revision);
    EXPECT_EQ(seen.changes, changes);
    EXPECT_EQ(model.fileURL(), board);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);

    struct Case {
        const char* label;
        std::function<void()> before;
        std::function<void()> meanwhile;
        std::string theme;
    };
    // A single newline added to the file leaves its content equal but not its bytes, and that is
    // enough to have it decoded. The other two cases leave the file alone and edit the model, once
    // before the reading and once while it runs.
    const Case cases[] = {
        {"changed on disk", [&] { overwrite(board, contents(board) + "\n"); }, {}, ""},
        {"unsaved work",
         [&] {
             model.setCanvasGlobals({{"theme", "unsaved"}});
         },
         {},
         "unsaved"},
        {"edited while read",
         {},
         [&] {
             model.setCanvasGlobals({{"theme", "meanwhile"}});
         },
         "meanwhile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Brings model and file back into step, so that an edit or a changed file from the case
        // before does not decide the outcome of this one.
        ASSERT_TRUE(model.save());
        if (c.before) c.before();
        readAgain(c.meanwhile);
        ASSERT_TRUE((*read)->document) << "the file is decoded";
        changes = seen.changes;
        ASSERT_TRUE(model.open(board, std::move(**read)));
        EXPECT_EQ(seen.changes, changes + 1);
        EXPECT_FALSE(model.isDirty());
        if (!c.theme.empty()) {
            EXPECT_EQ(parsedFile(board)["globals"].value("theme", ""), c.theme) << "work is written first";
        }
    }
}

TEST_F(CanvasModelFileTest, OpenFlushesPendingChangesOfTheCurrentFile) {
    auto file = savedBoard();
    savedBoard("Other.morvex");
    ASSERT_TRUE(model.open(file));
    model.setCanvasGlobals({{"theme", "pending"}});
    ASSERT_TRUE(model.isAutosavePending());
    // The queue has not been advanced since the edit, so only the opening itself can have written
    // the pending theme to the old file.
    ASSERT_TRUE(model.open(folder / "Other.morvex"));
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "pending");
    EXPECT_EQ(model.title(), "Other");
}

TEST_F(CanvasModelFileTest, OpenOverPausedLocalWorkNeedsItsRecoveryCopy) {
    auto file = savedBoard();
    savedBoard("Other.morvex");
    ASSERT_TRUE(model.open(file));
    model.setCanvasGlobals({{"theme", "mine"}});
    // The recovery folder cannot be made: a file stands in its way.
    fs::create_directories(DocumentFileSync::recoveryDirectory().parent_path());
    overwrite(DocumentFileSync::recoveryDirectory(), "x");
    // One more newline counts as a change on disk, and together with the unsaved edit it makes the
    // sync pause. The recovery copy that goes with the pause then fails on the blocked folder.
    overwrite(file, contents(file) + "\n");
    test::checkFileNow(model.fileSync(), queue, true, false);
    ASSERT_EQ(model.fileSync().state(), DocumentFileSync::State::localChanges);
    ASSERT_TRUE(model.fileSync().recoveryError());

    // Taking the other file would discard the only copy of the edit, so the opening is refused
    // while no recovery copy can be written.
    auto opened = model.open(folder / "Other.morvex");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "Save a copy before reloading.");
    EXPECT_EQ(model.fileURL(), file);
    EXPECT_EQ(model.globals().at("theme"), "mine");

    // With the obstacle gone the opening tries the recovery copy again by itself and goes ahead
    // only after that; no separate save is needed in between.
    fs::remove(DocumentFileSync::recoveryDirectory());
    ASSERT_TRUE(model.open(folder / "Other.morvex")) << "with a copy kept, the local work may go";
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(DocumentFileSync::recoveryDirectory()))
        copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(parsedFile(copies[0])["globals"]["theme"], "mine");
}

TEST_F(CanvasModelFileTest, SavePromptDependsOnWhereTheDocumentLives) {
    struct Case {
        const char* label;
        std::function<void(CanvasModel&)> place;
        bool dirty;
        bool prompts;
    };
    // Completing a cloud save, or a workspace sync as below, is what makes a document live there;
    // empty references are enough for that.
    const auto cloud = [](CanvasModel& m) {
        m.completeCloudSave(CloudReference{}, std::nullopt, "Cloud", Uuid::random());
    };
    const auto workspace = [](CanvasModel& m) { m.completeWorkspaceSync(WorkspaceReference{}, false); };
    // An untitled document prompts even when clean, since it is kept nowhere yet. Cloud and
    // workspace documents prompt only for unsaved changes, and a document with a file, checked
    // after the loop, does not prompt even then.
    const Case cases[] = {
        {"untitled, clean", [](CanvasModel&) {}, false, true},
        {"untitled, dirty", [](CanvasModel&) {}, true, true},
        {"cloud, clean", cloud, false, false},
        {"cloud, dirty", cloud, true, true},
        {"workspace, clean", workspace, false, false},
        {"workspace, dirty", workspace, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CanvasModel m{queue};
        c.place(m);
        if (c.dirty) m.setCanvasGlobals({{"a", "1"}});
        EXPECT_EQ(m.needsSavePrompt(), c.prompts);
    }
    auto file = savedBoard();
    model.setCanvasGlobals({{"a", "1"}});
    EXPECT_FALSE(model.needsSavePrompt()) << "a file document autosaves";
}

TEST_F(CanvasModelFileTest, ReplaceWritesPendingChangesAndStartsAnUntitledDocument) {
    auto file = savedBoard();
    auto oldID = model.documentID();
    // Another page is selected so that the return to the first page can be seen after the
    // replacement.
    model.selectPage(kPage2);
    model.setCanvasGlobals({{"theme", "pending"}});
    seen = {};
    // No time passes on the queue, so replace() itself has to write the pending theme before it
    // lets go of the file.
    model.replace("Fresh");
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "pending");
    EXPECT_EQ(model.title(), "Fresh");
    EXPECT_NE(model.documentID(), oldID);
    EXPECT_TRUE(model.allItems().empty());
    EXPECT_TRUE(model.comments().empty());
    EXPECT_TRUE(model.globals().empty());
    EXPECT_EQ(model.pages(), std::vector<CanvasPage>{CanvasPage::initial()});
    EXPECT_EQ(model.selectedPageID(), CanvasPage::firstID);
    EXPECT_FALSE(model.fileURL());
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.fileSync().url());
    EXPECT_EQ(seen.changes, 1);
    EXPECT_TRUE(model.needsSavePrompt());
}

TEST_F(CanvasModelFileTest, CloudSaveCountsAsSavedOnlyWhenNothingChangedSince) {
    auto file = savedBoard();
    // These bytes stand for what was uploaded. The model is later compared with them to tell
    // whether it was edited while the upload was under way.
    auto uploaded = encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact);
    ASSERT_TRUE(uploaded);
    CloudReference reference{Uuid::random(), 3, "https://cloud.example", Uuid::random()};
    auto cloudID = Uuid::random();

    model.setCanvasGlobals({{"theme", "after upload"}});
    // The theme now differs from the uploaded one, so the document stays dirty and keeps its
    // title. It still takes the cloud reference and id and lets go of its file, which also ends
    // the pending autosave.
    model.completeCloudSave(reference, *uploaded, "In the cloud", cloudID);
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(model.title(), "Board");
    EXPECT_EQ(model.cloudReference(), reference);
    EXPECT_EQ(model.documentID(), cloudID);
    EXPECT_FALSE(model.fileURL());
    EXPECT_FALSE(model.isAutosavePending());

    // Encoded anew because the theme and the id have changed since the first upload. Now the bytes
    // match what the model holds, so it counts as saved and takes the cloud title.
    auto current = encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact);
    model.completeCloudSave(reference, *current, "In the cloud", cloudID);
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(model.title(), "In the cloud");
}

TEST_F(CanvasModelFileTest, SessionDocumentComesBackWithItsFileAndDirtyFlag) {
    auto file = savedBoard();
    auto document = model.sessionDocument();
    // The session holds another theme than the file, which still says dark.
    document.globals = {{"theme", "unsaved"}};

    struct Case {
        bool dirty;
        DocumentFileSync::State state;
    };
    // The dirty flag is taken as given and not worked out from the content: the same document over
    // the same file comes back as current when restored clean and as localChanges when restored
    // dirty.
    for (const auto& c :
         {Case{false, DocumentFileSync::State::current}, Case{true, DocumentFileSync::State::localChanges}}) {
        SCOPED_TRACE(c.dirty);
        CanvasModel restored{queue};
        ASSERT_TRUE(restoreNow(restored, queue, document, file, c.dirty));
        EXPECT_EQ(restored.fileURL(), file);
        EXPECT_EQ(restored.isDirty(), c.dirty);
        EXPECT_EQ(restored.globals().at("theme"), "unsaved");
        EXPECT_EQ(restored.fileSync().state(), c.state);
        EXPECT_FALSE(restored.isAutosavePending()) << "nothing is written over the file unasked";
    }
    // Both restored models held the other theme, yet the file is still as savedBoard() wrote it.
    EXPECT_EQ(parsedFile(file)["globals"]["theme"], "dark");
}

TEST_F(CanvasModelFileTest, ARestoredTabsFileIsReadOnAWorkerAndNothingIsWrittenOverItUnread) {
    auto onDisk = contents(savedBoard());
    auto document = model.sessionDocument();
    document.globals = {{"theme", "unsaved"}};
    // A named pipe takes the place of the file, so the test decides when the reader gets its
    // bytes.
    HeldPipe file(folder / "Held.morvex", onDisk);

    CanvasModel restored{queue};
    FileObserved restoredSeen;
    observe(restored, restoredSeen);
    restored.restoreSessionDocument(document, file.path(), true);
    // The pipe gives nothing yet: had this thread read the file, it would still be waiting.
    ASSERT_TRUE(restored.isOpening()) << "the file was read before the restore returned";
    EXPECT_EQ(restored.fileURL(), file.path()) << "the tab holds its file from the start";
    EXPECT_EQ(restored.globals().at("theme"), "unsaved");
    EXPECT_EQ(restoredSeen.changes, 1) << "the session's content shows at once";
    // Until the file has been read there is nothing to compare it with, so an explicit save is
    // refused with a code of its own instead of risking unknown content.
    auto refused = restored.save();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, code(CanvasFileError::stillReading));
    // The flush has no result to check. A write that replaced the path would leave a regular file
    // there, so the pipe still being in place shows that neither call wrote.
    restored.flushAutosave();
    EXPECT_TRUE(fs::is_fifo(file.path())) << "nothing is written over a file not yet read";

    file.release();
    // When the reading ends it only tells the sync what the file holds; the tab keeps the
    // session's content, and the difference shows as localChanges.
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return !restored.isOpening(); }, kFileWorkLimit));
    EXPECT_FALSE(file.readBeforeRelease()) << "the file was read before the restore returned";
    ASSERT_TRUE(restored.fileSync().knownBytes());
    EXPECT_EQ(*restored.fileSync().knownBytes(), onDisk);
    EXPECT_EQ(restored.fileSync().state(), DocumentFileSync::State::localChanges)
        << "the file holds other content than the tab's";
    EXPECT_TRUE(restored.isDirty());
    EXPECT_EQ(restored.globals().at("theme"), "unsaved");
}

TEST_F(CanvasModelFileTest, WorkspaceDocumentReplacesTheFile) {
    auto file = savedBoard();
    MorvexDocument incoming;
    incoming.id = Uuid::random();
    incoming.title = "Team board";
    incoming.items = {storyOn("shared")};
    WorkspaceReference reference{Uuid::random(), "https://team.example", 4, "state"};
    seen = {};
    // The flag becomes the dirty state: true leaves the model dirty, and false in the completed
    // sync below clears it. The model also lets go of its file, so later edits are not written
    // there.
    model.applyWorkspaceDocument(incoming, reference, true);
    EXPECT_FALSE(model.fileURL());
    EXPECT_FALSE(model.fileSync().url());
    EXPECT_EQ(model.workspaceReference(), reference);
    EXPECT_EQ(model.documentID(), incoming.id);
    EXPECT_EQ(model.title(), "Team board");
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(seen.changes, 1);
    EXPECT_GE(seen.saveStates, 1);

    model.completeWorkspaceSync(reference, false);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CanvasModelFileTest, ArtboardReferenceNamesOnlyItemsOfTheSelectedPage) {
    // The quotes in the title go into the reference as they are, without being escaped.
    auto first = storyOn("Primary \"CTA\"");
    auto other = storyOn("Elsewhere", kPage2);
    model.restorePages({CanvasPage::initial(), CanvasPage{kPage2, "Two"}});
    model.setAllItems({first, other});
    EXPECT_EQ(model.artboardReference(first.id),
              "Morvex artboard: \"Primary \"CTA\"\"\nReference: morvex://document/" +
                  model.documentID().toString() + "/artboard/" + first.id.toString());
    // An item on a page that is not selected gets the same empty answer as an id that does not
    // exist.
    EXPECT_FALSE(model.artboardReference(other.id));
    EXPECT_FALSE(model.artboardReference(Uuid::random()));
}

TEST_F(CanvasModelFileTest, DesignPagesAreExportedBesideDocumentsInsideTheRepository) {
    auto repository = home.root() / "repo";
    fs::create_directories(repository / "boards");
    fs::create_directories(repository / ".git");
    // A document reached through this link counts as inside the repository, while its export
    // folder keeps the path as it was given and not the resolved one.
    fs::create_symlink(repository, home.root() / "link-to-repo");
    auto outside = home.root() / "elsewhere";
    fs::create_directories(outside);

    struct Case {
        const char* label;
        fs::path document;
        bool withPage;
        bool folderExists;
        std::optional<fs::path> root;
        bool exported;
    };
    // A document inside the repository has an export root whether or not anything is exported. The
    // export runs when there is a design page, or when the folder is already there, in which case
    // the writer is called with an empty list. Outside the repository neither a page nor a folder
    // brings it about.
    const Case cases[] = {
        {"inside, with a page", repository / "boards/Board.morvex", true, false,
         repository / "boards/Board.designs", true},
        {"inside, no page, no folder", repository / "Plain.morvex", false, false,
         repository / "Plain.designs", false},
        {"inside, no page, old folder", repository / "Old.morvex", false, true, repository / "Old.designs",
         true},
        {"through a link", home.root() / "link-to-repo/Linked.morvex", true, false,
         home.root() / "link-to-repo/Linked.designs", true},
        {"outside", outside / "Away.morvex", true, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<RecordingDesignPageWriter::Call> calls;
        CanvasModel m{queue};
        m.setDesignPageWriter(std::make_unique<RecordingDesignPageWriter>(calls));
        m.connectWorkspace(
            WorkspaceConnection{"repo", repository.string(), {}, ".", "http://127.0.0.1:6006", {}});
        if (c.withPage) m.setAllItems({slugPage("landing"), storyOn("other")});
        // The folder stands beside the document and shares its name, so boards/Board.morvex goes
        // with boards/Board.designs.
        auto designs = c.document.parent_path() / (c.document.stem().string() + ".designs");
        if (c.folderExists) fs::create_directories(designs);

        EXPECT_EQ(m.designExportRoot(c.document), c.root);
        ASSERT_TRUE(m.save(c.document));
        if (!c.exported) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        // One save makes one call for all pages together. The story placed beside the design page
        // is not handed over, so landing is the only slug expected.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].root, *c.root);
        EXPECT_EQ(calls[0].slugs,
                  c.withPage ? std::vector<std::string>{"landing"} : std::vector<std::string>{});
    }
    // Without a connected workspace there is no repository for the document to be in, and so no
    // export root.
    CanvasModel unconnected{queue};
    EXPECT_FALSE(unconnected.designExportRoot(repository / "Board.morvex"));
}

TEST_F(CanvasModelFileTest, FailedDesignExportEndsTheSaveBeforeTheDocument) {
    auto repository = home.root() / "repo";
    fs::create_directories(repository);
    std::vector<RecordingDesignPageWriter::Call> calls;
    model.setDesignPageWriter(std::make_unique<RecordingDesignPageWriter>(calls, true));
    model.connectWorkspace(
        WorkspaceConnection{"repo", repository.string(), {}, ".", "http://127.0.0.1:6006", {}});
    model.setAllItems({slugPage("landing")});
    // The pages are written before the document. Their failure therefore ends the save with the
    // writer's own message, no document file appears, and the model does not take the path.
    auto saved = model.save(repository / "Board.morvex");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "The design pages could not be written.");
    EXPECT_FALSE(fs::exists(repository / "Board.morvex"));
    EXPECT_FALSE(model.fileURL());
}

TEST_F(CanvasModelFileTest, ReferencedImagesTravelInsideTheDocument) {
    auto name = savedPictureBoard();
    auto file = folder / "Pictures.morvex";
    EXPECT_EQ(parsedFile(file)["frameAssets"][name], "UE5HIGJ5dGVz");

    // On another machine the store does not have it until the document comes.
    fs::remove_all(FrameAssetHandler::storage());
    CanvasModel other{queue};
    // Opening puts the image carried by the file back into the emptied store under its old name,
    // so the address in the frame's markup still leads to it.
    ASSERT_TRUE(other.open(file));
    EXPECT_EQ(FrameAssetHandler::storedData(name).value_or(""), "PNG bytes");
}

TEST_F(CanvasModelFileTest, MissingImageEndsTheSaveAndKeepsThePreviousFile) {
    auto file = savedBoard();
    auto before = contents(file);
    // Stored and removed at once, which gives a proper name with no image behind it.
    auto name = *FrameAssetHandler::store("gone soon", "png");
    fs::remove(FrameAssetHandler::storage() / name);
    model.setAllItems({htmlFrame("<img src=\"morvex-asset://stored/" + name + "\">")});
    auto saved = model.save();
    ASSERT_FALSE(saved);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix:
    // the message names the image by the first 12 characters of its stored name and may go on
    // after that.
    EXPECT_EQ(saved.error().message.rfind("An image asset is missing (" + name.substr(0, 12) + ")", 0), 0u);
    EXPECT_EQ(contents(file), before);
}

TEST_F(CanvasModelFileTest, ProjectSettingsStayOnThisMachine) {
    auto repository = home.root() / "repo";
    fs::create_directories(repository / "design");
    auto file = repository / "design" / "Board.morvex";
    // Here the project is reached at port 6010. The file gets a common address instead, so that
    // nothing in it depends on this machine's setup.
    model.connectWorkspace(
        WorkspaceConnection{"repo", repository.string(), {}, ".", "http://localhost:6010", {}});
    auto local = storyOn("local");
    local.content = StoryArtboardContent{"http://localhost:6010", "a--b", {}, {}, {}};
    model.setAllItems({local});
    ASSERT_TRUE(model.save(file));

    auto stored = parsedFile(file);
    // The repository is stored relative to the document's own folder; from repo/design that is one
    // level up.
    EXPECT_EQ(stored["workspace"]["repositoryRoot"], "..");
    EXPECT_EQ(stored["workspace"]["storybookURL"], "http://127.0.0.1:6006");
    EXPECT_EQ(stored["items"][0]["content"]["baseURL"], "http://127.0.0.1:6006");

    // Opening goes the other way. The relative folder becomes the full path again, and the local
    // address takes the place of the stored one in the workspace and in the items; as the file
    // does not hold that address, it has to come from what this machine remembers.
    CanvasModel reopened{queue};
    ASSERT_TRUE(reopened.open(file));
    ASSERT_TRUE(reopened.workspace());
    EXPECT_EQ(reopened.workspace()->repositoryRoot, repository.string());
    EXPECT_EQ(reopened.workspace()->storybookURL, "http://localhost:6010");
    EXPECT_EQ(std::get<StoryArtboardContent>(reopened.allItems()[0].content).baseURL,
              "http://localhost:6010");
}

TEST_F(CanvasModelFileTest, UnsavedGeometryComesBackUntilTheFileIsSaved) {
    auto file = savedBoard();
    auto moved = model.items()[0].id;
    model.setNodeWorldFrame(moved, CanvasRect{111, 222, 333, 444});
    model.cancelAutosave();
    EXPECT_FALSE(Defaults::shared().value(geometryMemoryKey(file)))
        << "frames are gathered before they are kept";
    model.setNodeWorldFrame(moved, CanvasRect{111, 222, 333, 444});
    // Long enough for the gathered frames to be kept, yet short of the 350 ms after which an
    // autosave would write them to the file itself.
    queue.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(Defaults::shared().value(geometryMemoryKey(file)));

    CanvasModel reopened{queue};
    ASSERT_TRUE(reopened.open(file));
    // The file still has this item at x 10 with height 200. The remembered frame is laid over it
    // on opening, and that alone does not make the document dirty.
    EXPECT_EQ(reopened.items()[0].x, 111);
    EXPECT_EQ(reopened.items()[0].height, 444);
    EXPECT_FALSE(reopened.isDirty());

    // Saving writes the frames into the file and drops the remembered ones; left behind, they
    // would be laid over whatever the file holds at a later opening.
    ASSERT_TRUE(model.save());
    EXPECT_FALSE(Defaults::shared().value(geometryMemoryKey(file))) << "the file now holds the frames";
}
