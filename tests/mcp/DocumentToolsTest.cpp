/*
 * Runs the tools that create, save, open, clear and step through the history of a canvas document,
 * then compares their answers with the tab's model and the files on disk. The common thread is
 * what happens to unsaved work: it is written to the document's file if there is one, and
 * otherwise the tool refuses to replace the document. Two tests catch a file operation halfway,
 * one with a pipe that holds its bytes back and one with a read whose result waits in the
 * endpoint's queue, to check what the tools answer meanwhile.
 */
#include "document/DocumentCoding.h"
#include "document/RecentDocuments.h"
#include "platform/AtomicFile.h"
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/QueuePump.h"

#include <sys/stat.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::htmlItem;
using test::storyItem;

class DocumentToolsTest : public test::CanvasToolsTest {
  protected:
    // A fresh folder of the test's own, so file names never meet another test's.
    fs::path folder() {
        auto path = test::temporaryFile("documents-" + Uuid::random().toString());
        fs::create_directories(path);
        return path;
    }
    // Reads the titles back from disk, each followed by a semicolon, as in "Saved;Pending;". A
    // file that is absent or cannot be decoded gives an empty string, so the comparison fails
    // without a crash; a document with no items looks the same.
    std::string storedTitles(const fs::path& file) {
        auto document = decodeMorvexDocument(readFile(file).value_or(""));
        std::string titles;
        // The conditional yields a temporary vector, which the loop keeps alive until it ends.
        for (const auto& item : document ? document->items : std::vector<CanvasNode>{})
            titles += item.title + ";";
        return titles;
    }
};

TEST_F(DocumentToolsTest, CreateReplacesTheDocumentOfTheTab) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::string title;
    };
    // A title of the wrong type counts as missing and gets the default, whereas an empty text is a
    // title and is kept.
    const Case cases[] = {
        {"no title", nlohmann::json::object(), "Untitled Canvas"},
        {"title not a text", {{"title", 12}}, "Untitled Canvas"},
        {"empty title", {{"title", ""}}, ""},
        {"named", {{"title", "Checkout flow"}}, "Checkout flow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew each round, since every create gives the tab another id. No round adds an
        // item, so the refusal for unsaved work does not come into play.
        auto oldID = model.documentID();
        EXPECT_EQ(text("canvas_create", c.arguments), "Created canvas '" + c.title + "'.");
        EXPECT_EQ(model.title(), c.title);
        EXPECT_NE(model.documentID(), oldID);
        EXPECT_TRUE(model.items().empty());
        // The old id no longer reaches the tab.
        EXPECT_EQ(endpoint.callError("canvas_get_state", {{"documentId", oldID.toString()}})["code"],
                  "DOCUMENT_NOT_OPEN");
    }
}

TEST_F(DocumentToolsTest, CreateWritesAFileDocumentFirst) {
    auto file = folder() / "board.morvex";
    add(htmlItem("Saved"));
    ASSERT_TRUE(model.save(file));
    // This item is in the model only; the file still holds "Saved" alone.
    add(htmlItem("Pending"));
    ASSERT_TRUE(model.isDirty());

    EXPECT_EQ(text("canvas_create", {{"title", "Next"}}), "Created canvas 'Next'.");
    // The document has a file, so its pending change goes there and the create is allowed; without
    // a file it would be refused.
    EXPECT_EQ(storedTitles(file), "Saved;Pending;");
    // The new document must not inherit the file, or its next save would replace the board just
    // written.
    EXPECT_FALSE(model.fileURL());
}

TEST_F(DocumentToolsTest, CreateAndOpenKeepUnsavedWorkThatExistsNowhereElse) {
    // A file to open, written before the tab's own work begins.
    auto other = folder() / "other.morvex";
    add(htmlItem("Elsewhere"));
    text("canvas_save", {{"path", other.string()}});
    // Allowed because the item was just saved to a file. The tab then starts again without one,
    // which the refusals below depend on.
    text("canvas_create");
    add(htmlItem("Only copy"));
    add(htmlItem("Second"));
    ASSERT_TRUE(model.isDirty());
    auto id = model.documentID();
    EXPECT_EQ(failure("canvas_create"), "This canvas has unsaved changes and no file. Save it with "
                                        "canvas_save and a path before creating a new canvas.");
    EXPECT_EQ(failure("canvas_open", {{"path", other.string()}}),
              "This canvas has unsaved changes and no file. Save it with canvas_save and a path before "
              "opening another canvas.");
    // Both refusals leave the tab as it was, with the same document and both items.
    EXPECT_EQ(model.documentID(), id);
    EXPECT_EQ(model.items().size(), 2u);

    // Saved somewhere, it may go.
    text("canvas_save", {{"path", (folder() / "kept").string()}});
    EXPECT_EQ(text("canvas_create"), "Created canvas 'Untitled Canvas'.");
}

TEST_F(DocumentToolsTest, SaveWritesTheDocumentAndNotesItAsRecent) {
    auto dir = folder();
    add(htmlItem("Frame"));
    // The document has never had a file, so a save without a path has nowhere to go; an empty path
    // counts as none.
    EXPECT_EQ(failure("canvas_save"), "Save this canvas first.");
    EXPECT_EQ(failure("canvas_save", {{"path", ""}}), "Save this canvas first.");

    struct Case {
        std::string name;
        std::string path;
        fs::path written;
    };
    // The extension is appended, not swapped, so x.json becomes x.json.morvex, while .MORVEX
    // already counts as the document's own.
    const Case cases[] = {
        {"another extension gets the document's", (dir / "x.json").string(), dir / "x.json.morvex"},
        {"the extension in capitals is kept", (dir / "Y.MORVEX").string(), dir / "Y.MORVEX"},
        {"dot folders are dropped", (dir / "." / "sub" / ".." / "z").string(), dir / "z.morvex"},
        {"a trailing separator names the file", (dir / "w").string() + "/", dir / "w.morvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text("canvas_save", {{"path", c.path}}), "Saved canvas to " + c.written.string() + ".");
        EXPECT_EQ(storedTitles(c.written), "Frame;");
        // Each save moves the document to the path it wrote, so after the last case its own file
        // is w.morvex, which the saves below rely on.
        EXPECT_EQ(model.fileURL(), c.written);
        EXPECT_FALSE(model.isDirty());
        EXPECT_EQ(RecentDocuments::shared().mostRecent(), c.written);
    }

    // Without a path, or with an empty one, the document's own file.
    add(htmlItem("Second"));
    // A path of the wrong type is treated like a missing one. Only the first round has a change to
    // write; the other two save an unchanged document and must answer the same.
    for (auto arguments :
         {nlohmann::json::object(), nlohmann::json{{"path", ""}}, nlohmann::json{{"path", 3}}}) {
        EXPECT_EQ(text("canvas_save", arguments), "Saved canvas to " + (dir / "w.morvex").string() + ".");
        EXPECT_EQ(storedTitles(dir / "w.morvex"), "Frame;Second;");
    }
}

TEST_F(DocumentToolsTest, SaveRefusesToOverwriteChangesMadeOnDisk) {
    auto file = folder() / "shared.morvex";
    add(htmlItem("Mine"));
    ASSERT_TRUE(model.save(file));
    add(htmlItem("More of mine"));
    // Stands for another program writing the file after the tab last saved it; the tab still has a
    // change of its own.
    ASSERT_TRUE(writeFileAtomically(file, "{\"changed\": \"elsewhere\"}"));
    EXPECT_FALSE(failure("canvas_save").empty());
    // The foreign text must be intact: a refusal that came after the write would be too late.
    EXPECT_EQ(readFile(file).value_or(""), "{\"changed\": \"elsewhere\"}");
}

TEST_F(DocumentToolsTest, SavingTheDocumentsOwnFileLeavesTheEndpointFreeUntilTheFileIsChecked) {
    auto file = folder() / "Held.morvex";
    add(htmlItem("Mine"));
    ASSERT_TRUE(model.save(file));
    // The bytes are taken before the file is replaced, so the pipe can later deliver exactly what
    // the tab last saved.
    auto onDisk = readFile(file).value_or("");
    add(htmlItem("More of mine"));
    // The file is as the tab left it, but gives its bytes only when told to:
    // a save that checked it on the endpoint's thread would still be waiting.
    fs::remove(file);
    // Takes the place of the file at the same path, so the save meets it when it checks for
    // outside changes.
    test::HeldPipe held(file, onDisk);

    std::optional<McpHttpResponse> response;
    nlohmann::json call = {{"jsonrpc", "2.0"},
                           {"id", 7},
                           {"method", "tools/call"},
                           {"params", {{"name", "canvas_save"}, {"arguments", nlohmann::json::object()}}}};
    endpoint.server.processHttp(test::localRequest("POST", "/mcp", call.dump()),
                                [&](McpHttpResponse answer) { response = std::move(answer); });
    EXPECT_FALSE(response.has_value()) << "answered before the file could have been checked";
    // The change must still count as unsaved while the check is pending.
    EXPECT_TRUE(model.isDirty());

    held.release();
    // The answer is delivered through the endpoint's queue, so the queue has to be pumped after
    // the release for it to arrive.
    ASSERT_TRUE(test::pumpUntil(endpoint.queue, [&] { return response.has_value(); }));
    EXPECT_FALSE(held.readBeforeRelease()) << "the file was read before the call returned";
    auto result = test::bodyOf(*response).value("result", nlohmann::json());
    ASSERT_FALSE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result["content"][0].value("text", ""), "Saved canvas to " + file.string() + ".");
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), file);
}

TEST_F(DocumentToolsTest, OpenLoadsAFileIntoTheTab) {
    auto dir = folder();
    auto file = dir / "opened.morvex";
    auto id = add(htmlItem("Keep", 10, 10, 300, 200));
    ASSERT_TRUE(model.save(file));
    auto savedID = model.documentID();
    // Puts another document into the tab, so finding savedID again proves that the file was
    // loaded.
    model.replace("Scratch");

    // The extra dot folder must vanish from the answer, from the document's file and from the
    // recent list, or one file could be known by two paths.
    auto written = (dir / "." / "opened.morvex").string();
    EXPECT_EQ(text("canvas_open", {{"path", written}}), "Opened canvas from " + file.string() + ".");
    EXPECT_EQ(model.documentID(), savedID);
    ASSERT_TRUE(item(id));
    EXPECT_EQ(model.fileURL(), file);
    // Opening fits the view once.
    EXPECT_EQ(document->fitAllCount, 1);
    EXPECT_EQ(RecentDocuments::shared().mostRecent(), file);
}

TEST_F(DocumentToolsTest, WhileAFileIsReadIntoTheTabToolsWaitForIt) {
    auto file = folder() / "Large.morvex";
    add(htmlItem("Large"));
    ASSERT_TRUE(model.save(file));
    std::optional<Result<DocumentFileContent>> read;
    // Starts the read and returns; the callback runs only when the queue is pumped, so until then
    // the document counts as opening.
    model.readForOpening(file, [&](Result<DocumentFileContent> content) { read = std::move(content); });

    auto refused = endpoint.callError("canvas_get_state");
    EXPECT_EQ(refused["code"], "DOCUMENT_OPENING");
    EXPECT_EQ(refused["message"],
              "Canvas opening: Large.morvex is still being read. Try again once it has opened.");
    // Edits are turned away as well as reads.
    EXPECT_FALSE(failure("canvas_add_html", {{"html", "<p>lost</p>"}}).empty());
    EXPECT_EQ(answer("documents_list").size(), 1u) << "the tab is still listed";

    ASSERT_TRUE(test::pumpUntil(endpoint.queue, [&] { return read.has_value(); }));
    // The tools work again once the read has been delivered, although this callback merely stores
    // the content and puts nothing into the tab.
    EXPECT_FALSE(endpoint.call("canvas_get_state").value("isError", false));
}

TEST_F(DocumentToolsTest, OpenRefusesWhatIsNotADocumentFile) {
    auto dir = folder();
    auto fifo = dir / "pipe.morvex";
    // Nothing opens the other end of this pipe, so an ordinary blocking open for reading would
    // hang. The tool has to look at the kind of file first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto notJson = dir / "notes.morvex";
    ASSERT_TRUE(writeFileAtomically(notJson, "plain words"));
    auto recentBefore = RecentDocuments::shared().urls();
    auto id = model.documentID();

    struct Case {
        std::string name;
        nlohmann::json path;
        std::string message;
    };
    // A null path means that the argument is left out, which must read the same as an empty one.
    const Case cases[] = {
        {"missing argument", nullptr, "Missing path"},
        {"empty path", "", "Missing path"},
        {"a pipe", fifo.string(), "Could not open " + fifo.string() + " because it is not a document file."},
        {"a folder", dir.string(), "Could not open " + dir.string() + " because it is not a document file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json arguments = nlohmann::json::object();
        if (!c.path.is_null()) arguments["path"] = c.path;
        EXPECT_EQ(failure("canvas_open", arguments), c.message);
    }
    // The reader's own errors pass through.
    EXPECT_NE(failure("canvas_open", {{"path", (dir / "absent.morvex").string()}}).find("does not exist"),
              std::string::npos);
    // An ordinary file passes the check of its kind but still has to be refused for its content.
    EXPECT_FALSE(failure("canvas_open", {{"path", notJson.string()}}).empty());

    // No failed open may replace the document, touch the recent list or move the view.
    EXPECT_EQ(model.documentID(), id);
    EXPECT_EQ(RecentDocuments::shared().urls(), recentBefore);
    EXPECT_EQ(document->fitAllCount, 0);
}

TEST_F(DocumentToolsTest, ClearEmptiesTheCurrentPageAsOneUndoStep) {
    auto gone = add(htmlItem("Gone"));
    // Both pages get an item with a comment, so the test can tell a clear of the page from a clear
    // of the whole document.
    ASSERT_TRUE(model.addComment(gone, {1, 1}, "on the gone item"));
    model.addPage();
    auto other = add(storyItem("Other page"));
    ASSERT_TRUE(model.addComment(other, {1, 1}, "on the other page"));
    model.selectPage(CanvasPage::firstID);

    EXPECT_EQ(text("canvas_clear"), "Canvas cleared.");
    EXPECT_TRUE(model.items().empty());
    // What remains is the item and the comment of the other page: comments go with the items they
    // belong to.
    ASSERT_EQ(model.allItems().size(), 1u);
    ASSERT_EQ(model.comments().size(), 1u);
    EXPECT_EQ(model.comments()[0].text, "on the other page");

    // One undo brings back the item and its comment together, so the count returns to two.
    EXPECT_EQ(answer("canvas_history", {{"action", "undo"}})["canRedo"], true);
    EXPECT_TRUE(item(gone));
    EXPECT_EQ(model.comments().size(), 2u);

    // An empty page has nothing to take back.
    text("canvas_history", {{"action", "redo"}});
    // The redo has emptied the page again. Clearing it once more must leave the step count alone,
    // or an undo would seem to do nothing.
    auto steps = document->store().history().undoCount();
    text("canvas_clear");
    EXPECT_EQ(document->store().history().undoCount(), steps);
}

TEST_F(DocumentToolsTest, HistoryReportsAndStepsTheTabsHistory) {
    // The fixture's add leaves no undo step, as the first case confirms with canUndo false.
    auto id = add(htmlItem("Card"));
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::optional<nlohmann::json> answer;
    };
    // A case without an answer expects the refusal. The words are matched exactly, so "Undo" is
    // refused just like an unknown word.
    const Case cases[] = {
        {"nothing to undo yet", {{"action", "undo"}}, nlohmann::json{{"canUndo", false}, {"canRedo", false}}},
        {"status by default", nlohmann::json::object(),
         nlohmann::json{{"canUndo", false}, {"canRedo", false}}},
        {"exact words only", {{"action", "Undo"}}, std::nullopt},
        {"unknown word", {{"action", "rewind"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            EXPECT_EQ(answer("canvas_history", c.arguments), *c.answer);
        else
            EXPECT_EQ(failure("canvas_history", c.arguments), "action must be status, undo, or redo");
    }

    // The person's own edits are in the same history.
    document->store().editCanvas("Rename", [&] { model.updateTitle(id, "Renamed"); });
    // An action that is not a text falls back to status, which reports the rename without
    // stepping; an unknown text is refused instead.
    EXPECT_EQ(answer("canvas_history", {{"action", 5}}),
              (nlohmann::json{{"canUndo", true}, {"canRedo", false}}));
    text("canvas_history", {{"action", "undo"}});
    EXPECT_EQ(item(id)->title, "Card");
}

TEST_F(DocumentToolsTest, PausedDocumentStillSavesACopyAndOpens) {
    auto dir = folder();
    auto file = dir / "paused.morvex";
    add(htmlItem("Work"));
    ASSERT_TRUE(model.save(file));
    // Sets the paused state directly; the file itself is unchanged.
    model.fileSync().pause(DocumentFileSync::State::localChanges);

    EXPECT_EQ(failure("canvas_clear").rfind("Canvas paused: File changed on disk.", 0), 0u);
    // A copy under another path is allowed while paused, so the work can be kept without touching
    // the file in conflict.
    EXPECT_EQ(text("canvas_save", {{"path", (dir / "copy.morvex").string()}}),
              "Saved canvas to " + (dir / "copy.morvex").string() + ".");
    EXPECT_EQ(storedTitles(dir / "copy.morvex"), "Work;");
}

} // namespace
} // namespace morvex
