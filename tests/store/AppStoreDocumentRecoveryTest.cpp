// A tab that comes back after a crash, or from a file it must not write
// over, through the model and the store as the application uses them.

#include "document/CanvasFileError.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FileSyncWait.h"

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

class AppStoreDocumentRecoveryTest : public StoreTest {
  protected:
    AppStoreDocumentRecoveryTest() { fs::create_directories(folder); }

    // A document saved to "Board.morvex" by a model of its own, as a tab
    // that autosaved it would have left it.
    MorvexDocument savedBoard() {
        ManualMainQueue otherQueue;
        CanvasModel saver{otherQueue};
        saver.setAllItems({storyItem("Hero", 10, 20), storyItem("Card", 400, 20)});
        saver.setCanvasGlobals({{"theme", "dark"}});
        EXPECT_TRUE(saver.save(file));
        return saver.sessionDocument();
    }

    // Moves the first item through the store, as an agent's tool does.
    void moveFirstItem(double x) {
        const Uuid id = model.allItems().front().id;
        store->editCanvas("Update frame", [&] { model.updateFrame(id, {.x = x}); });
    }

    fs::path folder = fs::temp_directory_path() / ("recovery-" + Uuid::random().toString());
    fs::path file = folder / "Board.morvex";
};

TEST_F(AppStoreDocumentRecoveryTest, RestoredTabOnlyPausesForAChangeThatIsNotItsOwn) {
    struct Case {
        const char* name;
        // What the file holds when the tab comes back.
        bool fileHoldsTheTabsContent;
        DocumentFileSync::State state;
        bool dirty;
    };
    for (const auto& c : {
             // Killed after the autosave wrote the file, before the session heard of it.
             Case{"the file holds the tab's own content", true, DocumentFileSync::State::current, false},
             Case{"someone else changed the file", false, DocumentFileSync::State::localChanges, true},
         }) {
        SCOPED_TRACE(c.name);
        auto document = savedBoard();
        if (!c.fileHoldsTheTabsContent) {
            auto outside = document;
            outside.globals = {{"theme", "changed elsewhere"}};
            ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(outside, DocumentLayout::pretty)));
        }

        ASSERT_TRUE(restoreNow(model, queue, document, file, true));
        ASSERT_TRUE(waitForFileChecks(model.fileSync(), queue));
        EXPECT_EQ(model.fileSync().state(), c.state);
        EXPECT_EQ(model.isDirty(), c.dirty);
        EXPECT_EQ(model.globals().at("theme"), "dark") << "the tab's content comes back either way";

        auto before = model.allItems().front().x;
        moveFirstItem(before + 50);
        EXPECT_EQ(model.allItems().front().x == before + 50, c.fileHoldsTheTabsContent)
            << "the canvas takes edits exactly when nothing is in question";
        EXPECT_EQ(model.save().has_value(), c.fileHoldsTheTabsContent);
    }
}

TEST_F(AppStoreDocumentRecoveryTest, FileOfANewerFormatIsOnlyReadAndSavedAsACopy) {
    // Without an id of its own, and with keys this build does not know.
    auto newer = [](const std::string& title) {
        return R"({"formatVersion": 2, "title": ")" + title +
               R"(", "items": [{"id": "11111111-2222-3333-4444-555555555555", "title": "Hero", "x": 0, "y": 0,
                   "width": 100, "height": 100, "content": {"type": "webpage", "url": "https://example.com"}}],
                   "layers3d": {"depth": 4}})";
    };
    ASSERT_TRUE(writeFileAtomically(file, newer("Board")));
    ASSERT_TRUE(model.open(file));
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::newerFormat);
    EXPECT_EQ(*readFile(file), newer("Board")) << "no id is written back into it";

    moveFirstItem(300);
    EXPECT_EQ(model.allItems().front().x, 0) << "the store takes no edits";
    EXPECT_FALSE(model.isDirty());
    auto refused = model.save();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, code(CanvasFileError::newerFormat));

    // The newer version rewrites the file meanwhile: it is read again, and still only read.
    ASSERT_TRUE(writeFileAtomically(file, newer("Board again")));
    checkFileNow(model.fileSync(), queue, true, true);
    EXPECT_EQ(model.title(), "Board again");
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::newerFormat);
    queue.advance(std::chrono::seconds(5));
    ASSERT_TRUE(waitForSaves(model, queue));
    EXPECT_EQ(*readFile(file), newer("Board again"));

    auto copy = folder / "Board copy.morvex";
    ASSERT_TRUE(model.save(copy));
    EXPECT_EQ(model.fileURL(), copy);
    EXPECT_EQ(model.fileSync().state(), DocumentFileSync::State::current);
    EXPECT_EQ(decodeMorvexDocument(*readFile(copy))->formatVersion, kDocumentFormatVersion);
    moveFirstItem(300);
    EXPECT_EQ(model.allItems().front().x, 300) << "the copy is this version's to edit";
    EXPECT_EQ(*readFile(file), newer("Board again"));
}

} // namespace
} // namespace morvex::test
