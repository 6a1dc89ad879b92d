/*
 * Drives the canvas commands (cut, copy, paste, duplicate, delete, undo, redo) through the store
 * and through the hooks the view calls, then checks the model, the selection, the fake clipboard
 * and the undo history. Copies travel as text encoded by CanvasNodesPayload, so several tests
 * write that text into the clipboard themselves, whole or damaged. A large payload is decoded on a
 * worker, and its answer takes effect only when the test runs the queue; small edits can be
 * checked right after the call.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/CanvasNodesPayload.h"
#include "tests/store/StoreFixture.h"

#include <cctype>
#include <regex>
#include <thread>

namespace morvex::test {
namespace {

class AppStoreCanvasCommandsTest : public StoreTest {
  protected:
    std::vector<CanvasNode> items() const { return model.items(); }
    // Compares items without regard to order. It sees what model.items() returns, which is the
    // selected page and not the whole document.
    std::set<Uuid> ids() const {
        std::set<Uuid> result;
        for (const auto& item : model.items())
            result.insert(item.id);
        return result;
    }
};

TEST_F(AppStoreCanvasCommandsTest, CutPutsTheSelectionOnTheClipboardAndDeletesItAsOneStep) {
    EXPECT_TRUE(store->handleCanvasCommand("cut")) << "an empty selection still answers the command";
    EXPECT_FALSE(clipboard);
    EXPECT_FALSE(store->history().canUndo());

    auto kept = addSelected(storyItem("Kept"));
    auto a = addSelected(storyItem("A", 0, 0));
    auto b = model.add(htmlItem("B", 200, 0), false).value();
    // Selects A and B explicitly, which leaves Kept outside the selection and shows that cut
    // removes only what is selected.
    view.setCanvasSelection({a, b});
    EXPECT_TRUE(store->handleCanvasCommand("cut"));
    ASSERT_TRUE(clipboard);
    auto copied = CanvasNodesPayload::decode(*clipboard);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 2u);
    EXPECT_EQ((*copied)[0].title, "A") << "page order";
    EXPECT_EQ(ids(), std::set<Uuid>{kept});
    EXPECT_TRUE(view.selection.empty());
    EXPECT_EQ(store->history().undoActionName(), "Delete objects");
    store->undo();
    // A single undo brings back both items under their old ids, so cut must restore the originals
    // and not insert fresh copies.
    EXPECT_EQ(ids(), (std::set<Uuid>{kept, a, b}));
}

TEST_F(AppStoreCanvasCommandsTest, EachPasteMakesNewCopiesOnTheSelectedPageAtTheSameOffset) {
    auto a = addSelected(storyItem("A", 10, 30));
    store->handleCanvasCommand("copy");
    ASSERT_TRUE(clipboard);
    std::set<Uuid> seen{a};
    for (int paste = 0; paste < 2; ++paste) {
        store->handleCanvasCommand("paste");
        // A pasted item goes to the end of the list, so back() is the newest copy.
        auto copy = items().back();
        EXPECT_FALSE(seen.contains(copy.id));
        seen.insert(copy.id);
        // The offset is 20 on both axes, from 10,30 to 30,50. The second pass expects the same
        // numbers, because the position is worked out from the clipboard and not from the previous
        // paste.
        EXPECT_EQ(copy.x, 30);
        EXPECT_EQ(copy.y, 50);
        EXPECT_EQ(copy.pageID, model.selectedPageID());
        EXPECT_EQ(view.selection, std::set<Uuid>{copy.id});
        EXPECT_EQ(store->history().undoActionName(), "Paste objects");
    }
    EXPECT_EQ(items().size(), 3u);
    store->undo();
    EXPECT_EQ(items().size(), 2u) << "each paste is its own step";

    // Another page takes copies made on the first one.
    auto other = model.addPage();
    model.selectPage(other);
    store->handleCanvasCommand("paste");
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items().front().pageID, other);
}

TEST_F(AppStoreCanvasCommandsTest, ACopiedDesignPageGetsASlugOfItsOwn) {
    LiveDesignPageContent page;
    page.slug = "checkout";
    page.storyTitle = "Morvex/Design pages";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    page.source = "export function Page() { return null }";
    addSelected(CanvasNode::make("Checkout", 0, 0, 400, 300, page));
    store->handleCanvasCommand("duplicate");
    ASSERT_EQ(items().size(), 2u);
    auto copied = items().back();
    // Points into copied, so that local has to outlive every use of copy.
    const auto* copy = designPageContent(copied);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::regex_match(copy->slug, std::regex("checkout-[0-9a-f]{8}"))) << copy->slug;
    // The prefix "checkout-" is 9 characters long, so substr(9) leaves the 8 hex digits. They must
    // be the first 8 of the copy's own id, lowercased, which ties the slug to the item.
    EXPECT_EQ(copy->slug.substr(9), [&] {
        std::string id = copied.id.toString().substr(0, 8);
        for (auto& c : id)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return id;
    }());
}

TEST_F(AppStoreCanvasCommandsTest, WithoutCanvasItemsOnTheClipboardAPageEditorPastes) {
    // Nothing has been copied in this test, so paste finds no canvas items and falls through to
    // the selected item. Only the html item passes the request on, and neither paste adds an item.
    addSelected(webItem("Site"));
    store->handleCanvasCommand("paste");
    EXPECT_TRUE(view.commands.empty()) << "a web page has no page editor";
    addSelected(htmlItem("Frame"));
    store->handleCanvasCommand("paste");
    EXPECT_EQ(view.commandActions(), std::vector<std::string>{"requestPaste"});
    EXPECT_EQ(items().size(), 2u);
}

// Canvas items as the clipboard would carry them, with one piece of text replaced.
std::string payloadWith(const CanvasNode& item, const std::string& from, const std::string& to) {
    auto payload = CanvasNodesPayload::encode({item}).value();
    auto at = payload.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? payload : payload.replace(at, from.size(), to);
}

TEST_F(AppStoreCanvasCommandsTest, AnUnreadableClipboardChangesNothingAndSaysWhy) {
    addSelected(storyItem("A"));
    LiveDesignPageContent page;
    page.slug = "ok";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = "http://127.0.0.1:6006";
    struct Case {
        std::string name;
        std::string payload;
    };
    // Each payload breaks at a different depth: the syntax, the outer list, one field, or sheer
    // size and nesting. 1e999 is valid JSON but overflows a double to infinity. The byte C3 opens
    // a two-byte UTF-8 sequence, and 28 is not a continuation byte.
    const std::vector<Case> cases = {
        {"not JSON", "[{\"id\":"},
        {"not a list", "{}"},
        {"an infinite position", payloadWith(storyItem("B", 7), "\"x\":7", "\"x\":1e999")},
        {"a slug that climbs out",
         payloadWith(CanvasNode::make("P", 0, 0, 10, 10, page), "\"slug\":\"ok\"", "\"slug\":\"..\"")},
        {"50 MB of text", std::string(50 * 1024 * 1024, 'a')},
        {"a list nested a million deep", std::string(1'000'000, '[') + std::string(1'000'000, ']')},
        {"an item nested a million deep in its title",
         payloadWith(storyItem("B"), "\"title\":\"B\"",
                     "\"title\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']'))},
        {"a title that is not UTF-8",
         payloadWith(storyItem("B"), "\"title\":\"B\"", "\"title\":\"\xC3\x28\"")},
        {"an item that is not an object", "[\"B\"]"},
        {"a second item that does not read",
         [&] {
             // rfind hits the last "id" key, so the first item stays readable and the second loses
             // its id. The paste must then refuse both and not keep the good half.
             auto payload = CanvasNodesPayload::encode({storyItem("B"), storyItem("C")}).value();
             return payload.replace(payload.rfind("\"id\""), 4, "\"di\"");
         }()},
    };
    // Compares the encoded snapshot of the document, which catches changes that a count of items
    // would miss.
    auto before = encoded(model.snapshot());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Clearing the list lets the size check below count this case alone.
        errors.clear();
        clipboard = test.payload;
        store->handleCanvasCommand("paste");
        // Large payloads are read on a worker, which answers through the queue.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             errors.empty() && std::chrono::steady_clock::now() < deadline;)
            if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wait ends at the first error or after 30 seconds. An error reported directly by the
        // call skips the wait, and a timeout surfaces as a failed check on the number of errors.
        EXPECT_EQ(encoded(model.snapshot()), before);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors.front().find("canvas items couldn’t be read"), std::string::npos) << errors.front();
    }
    EXPECT_FALSE(store->history().canUndo());
}

TEST_F(AppStoreCanvasCommandsTest, ALargeClipboardIsReadOffTheMainThreadThenPastedAsOneStep) {
    auto large = storyItem("B");
    // The title alone fills the main thread limit, so the JSON around it pushes the payload past
    // it and onto the worker.
    large.title = std::string(CanvasNodesPayload::kMainThreadBytes, 't');
    clipboard = CanvasNodesPayload::encode({large}).value();
    store->handleCanvasCommand("paste");
    EXPECT_TRUE(items().empty()) << "nothing changes before the main loop takes the answer";
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         items().empty() && std::chrono::steady_clock::now() < deadline;)
        if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items().front().title, large.title);
    EXPECT_EQ(store->history().undoActionName(), "Paste objects");
}

TEST_F(AppStoreCanvasCommandsTest, OptionDragCopiesInPlaceWithoutAStepOfItsOwn) {
    auto a = addSelected(storyItem("A", 40, 60));
    // The hook answers with the id of the copy, or with nothing when the id is unknown, as the
    // last line checks. The copy keeps 40,60, unlike a paste, which shifts it.
    auto copyID = view.hooks.onOptionDuplicate(a);
    ASSERT_TRUE(copyID);
    EXPECT_NE(*copyID, a);
    auto copy = items().back();
    EXPECT_EQ(copy.id, *copyID);
    EXPECT_EQ(copy.x, 40);
    EXPECT_EQ(copy.y, 60);
    // Adding through the fixture records no undo step either, so any step found here would come
    // from the duplication.
    EXPECT_FALSE(store->history().canUndo());
    EXPECT_FALSE(view.hooks.onOptionDuplicate(Uuid::random()));
}

TEST_F(AppStoreCanvasCommandsTest, CommandsAreKnownByNameAndRefusedWhileTheFileIsInQuestion) {
    EXPECT_FALSE(view.hooks.onCanvasCommand("rotate"));
    auto a = addSelected(storyItem("A"));
    // While file sync is paused in conflict, a known command is refused just like an unknown name:
    // the hook returns false and the item stays. After stop() the very same command goes through.
    model.fileSync().pause(DocumentFileSync::State::conflict);
    EXPECT_FALSE(view.hooks.onCanvasCommand("delete"));
    EXPECT_EQ(ids(), std::set<Uuid>{a});
    model.fileSync().stop();
    EXPECT_TRUE(view.hooks.onCanvasCommand("delete"));
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(view.hooks.onCanvasCommand("undo"));
    EXPECT_EQ(ids(), std::set<Uuid>{a});
    EXPECT_TRUE(view.hooks.onCanvasCommand("redo"));
    EXPECT_TRUE(items().empty());
}

} // namespace
} // namespace morvex::test
