/*
 * Runs the store's comment commands against a live canvas model and judges them by two witnesses:
 * the encoded snapshot of the document and the store's history revision. The fixture leaves one
 * selected item carrying one open thread, and the tests start from the ids of that pair. A command
 * that changes something must add one step and replay exactly through undo and redo, while a
 * refused or idle one must leave both witnesses as they were. Further tests follow threads through
 * the deletion of their item, a save and reopen, a paused file and the hand-off to the agent.
 */
#include "document/DocumentCoding.h"
#include "tests/store/StoreFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace morvex::test {
namespace {

class AppStoreCommentsTest : public StoreTest {
  protected:
    // The item spans 200 by 100 from the origin, so the comment at {50, 30} lies inside it. The
    // check is an EXPECT because the ASSERT macros return from their function and cannot be used
    // in a constructor.
    AppStoreCommentsTest() {
        itemID = addSelected(storyItem("Card", 0, 0, 200, 100));
        auto added = store->addComment(itemID, {50, 30}, "Tighter spacing");
        EXPECT_TRUE(added) << (added ? "" : added.error().message);
        commentID = added.value_or(Uuid());
    }

    // A folder of its own in the test process's home, which outlives the test.
    static std::filesystem::path documentsFolder() {
        // The random part keeps tests and repeated runs that share one home from writing into each
        // other's files.
        auto folder = std::filesystem::path(std::getenv("HOME")) / ("comments-" + Uuid::random().toString());
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Looks the thread up by id on each call, since undo, redo and further comments can change the
    // list. The reference points into the model's own list, so read it at once and don't keep it
    // across a command.
    const CanvasComment& thread() const {
        auto found = std::ranges::find_if(model.comments(), [&](const auto& c) { return c.id == commentID; });
        EXPECT_NE(found, model.comments().end());
        return *found;
    }

    Uuid itemID;
    Uuid commentID;
};

// Every command is one step of its own name, and undo and redo move the
// document exactly between the states before and after it.
TEST_F(AppStoreCommentsTest, EachCommandIsOneNamedStepThatUndoesAndRedoesExactly) {
    // One row of the table. The command gets the store and both ids as arguments, so the lambdas
    // need no captures, and check sees the model right after the command and before any undo.
    struct Case {
        const char* label;
        std::function<Result<void>(AppStore&, const Uuid& comment, const Uuid& item)> command;
        std::string_view undoName;
        std::function<void(const CanvasModel&)> check;
    };
    const std::vector<Case> cases{
        {"add",
         [](AppStore& store, const Uuid&, const Uuid& item) -> Result<void> {
             // addComment yields the new id, but the table's commands share the type Result<void>,
             // so the id is dropped and only an error is passed on.
             auto id = store.addComment(item, {10, 20}, "Second thought");
             if (!id) return std::unexpected(id.error());
             return {};
         },
         AppStore::kAddCommentUndoName,
         [](const CanvasModel& model) {
             // The fixture's thread is already there, so an add makes two, and the new one is
             // expected at the back. The rows below read front(), which is the fixture's thread.
             ASSERT_EQ(model.comments().size(), 2u);
             EXPECT_EQ(model.comments().back().text, "Second thought");
             EXPECT_EQ(model.comments().back().status, CanvasComment::Status::open);
         }},
        {"reply",
         [](AppStore& store, const Uuid& comment, const Uuid&) {
             return store.replyToComment(comment, "On it", "Agent");
         },
         AppStore::kReplyToCommentUndoName,
         [](const CanvasModel& model) {
             ASSERT_EQ(model.comments().front().replies.size(), 1u);
             EXPECT_EQ(model.comments().front().replies.front().text, "On it");
             EXPECT_EQ(model.comments().front().replies.front().author, "Agent");
         }},
        {"edit",
         [](AppStore& store, const Uuid& comment, const Uuid&) {
             // The blanks around the word must come back untouched: text is stored as given, even
             // though text made of blanks alone is refused.
             return store.editComment(comment, " Wider ");
         },
         AppStore::kEditCommentUndoName,
         [](const CanvasModel& model) { EXPECT_EQ(model.comments().front().text, " Wider "); }},
        {"move",
         [](AppStore& store, const Uuid& comment, const Uuid&) {
             return store.moveComment(comment, {-10, 500});
         },
         AppStore::kMoveCommentUndoName,
         [](const CanvasModel& model) {
             const auto& c = model.comments().front();
             // The target {-10, 500} is pulled back onto the 200 by 100 item: x rises from -10 to
             // 0, y falls from 500 to 100, and the normalized y becomes 100 / 100 = 1.
             EXPECT_EQ(c.x, 0);
             EXPECT_EQ(c.y, 100);
             EXPECT_EQ(c.normalizedY, 1);
         }},
        {"resolve",
         [](AppStore& store, const Uuid& comment, const Uuid&) { return store.resolveComment(comment); },
         AppStore::kResolveCommentUndoName,
         [](const CanvasModel& model) {
             EXPECT_EQ(model.comments().front().status, CanvasComment::Status::resolved);
         }},
        {"delete",
         [](AppStore& store, const Uuid& comment, const Uuid&) { return store.deleteComment(comment); },
         AppStore::kDeleteCommentUndoName,
         [](const CanvasModel& model) { EXPECT_TRUE(model.comments().empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // State and revision are read anew for each row, so the test makes no assumption about
        // what the undo and redo of earlier rows did to the revision counter.
        auto before = encoded(model.snapshot());
        auto revision = store->historyRevision();
        auto outcome = c.command(*store, commentID, itemID);
        ASSERT_TRUE(outcome) << outcome.error().message;
        c.check(model);
        EXPECT_EQ(store->historyRevision(), revision + 1) << "exactly one step";
        EXPECT_EQ(store->history().undoActionName(), c.undoName);
        EXPECT_TRUE(model.isDirty());
        auto after = encoded(model.snapshot());

        store->undo();
        // Comparing the whole encoding, and not just the thread, also catches a command that
        // alters something else in the document and fails to put it back.
        EXPECT_EQ(encoded(model.snapshot()), before);
        EXPECT_EQ(store->history().redoActionName(), c.undoName);
        // Redo has to bring back the recorded result. An add that simply ran again and drew a
        // fresh id would not match the encoding taken after the command.
        store->redo();
        EXPECT_EQ(encoded(model.snapshot()), after);
        // Ends the row where it began, with one open thread, so the rows don't build on each other
        // and a new one can go anywhere in the table.
        store->undo();
        EXPECT_EQ(encoded(model.snapshot()), before);
    }
}

TEST_F(AppStoreCommentsTest, ReopeningIsItsOwnStepAndAReplyLeavesAResolvedThreadResolved) {
    ASSERT_TRUE(store->resolveComment(commentID));
    // The reply arrives while the thread is resolved, which is the case where it might wrongly
    // reopen it.
    ASSERT_TRUE(store->replyToComment(commentID, "Done", "Agent"));
    EXPECT_EQ(thread().status, CanvasComment::Status::resolved);
    ASSERT_TRUE(store->reopenComment(commentID));
    EXPECT_EQ(thread().status, CanvasComment::Status::open);
    EXPECT_EQ(store->history().undoActionName(), AppStore::kReopenCommentUndoName);
}

TEST_F(AppStoreCommentsTest, RefusalsChangeNothingAndLeaveNoStep) {
    const Uuid unknown = Uuid::random();
    // Puts an item on a second page without going through the store. The page is restored before
    // the item refers to it, and the fixture's item stays on the initial page.
    const Uuid otherPageItem = [&] {
        model.restorePages({CanvasPage::initial(), CanvasPage{kSecondPage, "Two"}});
        auto item = storyItem("Elsewhere");
        item.pageID = kSecondPage;
        auto all = model.allItems();
        all.push_back(item);
        model.setAllItems(all);
        return item.id;
    }();
    // Taken after the second page and its item are in place; otherwise that setup would look like
    // a change made by the first refused command.
    auto baseline = encoded(model.snapshot());
    auto revision = store->historyRevision();
    struct Case {
        const char* label;
        std::function<Result<void>()> command;
        std::string code;
    };
    auto asVoid = [](Result<Uuid> added) -> Result<void> {
        if (!added) return std::unexpected(added.error());
        return {};
    };
    const std::vector<Case> cases{
        {"add with empty text",
         [&] {
             return asVoid(store->addComment(itemID, {1, 1}, ""));
         },
         "emptyCommentText"},
        {"add with only blanks",
         [&] {
             // The last character is a no-break space, so a check that knows only the ASCII blanks
             // would let this text through.
             return asVoid(store->addComment(itemID, {1, 1}, " \n\t\u00a0"));
         },
         "emptyCommentText"},
        {"add on an item of another page",
         [&] {
             return asVoid(store->addComment(otherPageItem, {1, 1}, "Hi"));
         },
         "unknownItem"},
        {"add on an unknown item",
         [&] {
             return asVoid(store->addComment(unknown, {1, 1}, "Hi"));
         },
         "unknownItem"},
        {"add at a point that is no number",
         [&] {
             return asVoid(store->addComment(itemID, {std::nan(""), 1}, "Hi"));
         },
         "invalidPoint"},
        {"add text that is not UTF-8",
         [&] {
             // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so no decoding of this text
             // can succeed.
             return asVoid(store->addComment(itemID, {1, 1}, "\xff\xfe"));
         },
         "invalidCommentText"},
        {"reply with empty text", [&] { return store->replyToComment(commentID, "", "Agent"); },
         "emptyCommentText"},
        {"reply to an unknown comment", [&] { return store->replyToComment(unknown, "Hi", "Agent"); },
         "unknownComment"},
        {"edit to blanks", [&] { return store->editComment(commentID, "   "); }, "emptyCommentText"},
        {"edit an unknown comment", [&] { return store->editComment(unknown, "Hi"); }, "unknownComment"},
        {"move an unknown comment",
         [&] {
             return store->moveComment(unknown, {1, 1});
         },
         "unknownComment"},
        {"resolve an unknown comment", [&] { return store->resolveComment(unknown); }, "unknownComment"},
        {"delete an unknown comment", [&] { return store->deleteComment(unknown); }, "unknownComment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto outcome = c.command();
        ASSERT_FALSE(outcome);
        // Callers can rely on the exact code; the message only has to exist, so its wording may
        // change freely.
        EXPECT_EQ(outcome.error().code, c.code);
        EXPECT_FALSE(outcome.error().message.empty());
        EXPECT_EQ(encoded(model.snapshot()), baseline);
        EXPECT_EQ(store->historyRevision(), revision);
    }
}

TEST_F(AppStoreCommentsTest, AChangeThatChangesNothingLeavesNoStep) {
    auto revision = store->historyRevision();
    // This is the very text the fixture stored, and the thread reopened next is already open. Both
    // calls report success, so the unchanged revision is the only sign that no step was recorded.
    ASSERT_TRUE(store->editComment(commentID, "Tighter spacing"));
    ASSERT_TRUE(store->reopenComment(commentID));
    EXPECT_EQ(store->historyRevision(), revision);
}

TEST_F(AppStoreCommentsTest, ThreadsLeaveWithTheirItemAndComeBackWithUndo) {
    ASSERT_TRUE(store->replyToComment(commentID, "Reply", "Agent"));
    auto withThread = encoded(model.snapshot());
    store->deleteArtboard(itemID, true);
    EXPECT_TRUE(model.comments().empty());
    // A single undo must restore both the item and its thread with the reply, so the two have to
    // leave in the same step.
    store->undo();
    EXPECT_EQ(encoded(model.snapshot()), withThread);
    ASSERT_EQ(model.comments().size(), 1u);
    EXPECT_EQ(thread().replies.size(), 1u);
}

TEST_F(AppStoreCommentsTest, ThreadsSurviveSavingAndReopening) {
    ASSERT_TRUE(store->replyToComment(commentID, "Reply", "Agent"));
    ASSERT_TRUE(store->resolveComment(commentID));
    // The fixture's comment has no element and this one does, so the file has to carry both
    // shapes.
    CanvasComment::Element element{"button", "button", "Buy", "#buy", 1, 2, 3, 4};
    auto second = store->addComment(itemID, {5, 6}, "Pinned on the button", element);
    ASSERT_TRUE(second);
    // A copy, which keeps the expected threads independent of whatever saving does to the model.
    auto expected = model.comments();

    auto file = documentsFolder() / "Comments.morvex";
    auto saved = model.save(file);
    ASSERT_TRUE(saved) << saved.error().message;

    // The second model has its own queue and shares nothing with the first, so any thread it shows
    // must have come from the file.
    ManualMainQueue otherQueue;
    CanvasModel reopened{otherQueue};
    auto opened = reopened.open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_EQ(reopened.comments().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(toJson(reopened.comments()[i]), toJson(expected[i]));
}

TEST_F(AppStoreCommentsTest, EditsAreRefusedWhileTheFileIsInQuestion) {
    auto file = documentsFolder() / "Paused.morvex";
    ASSERT_TRUE(model.save(file));
    // The file was saved first, so the pause applies to a document that has a file. The command
    // must then fail with its own code and leave the thread open.
    model.fileSync().pause(DocumentFileSync::State::conflict);
    auto outcome = store->resolveComment(commentID);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "editsPaused");
    EXPECT_EQ(thread().status, CanvasComment::Status::open);
}

TEST_F(AppStoreCommentsTest, HandingCommentsToTheAgentDraftsOrElseCopies) {
    EXPECT_EQ(store->handCommentsToAgent(commentID), AppStore::CommentHandOff::drafted);
    ASSERT_EQ(attachments.drafts.size(), 1u);
    EXPECT_NE(attachments.drafts.back().find(commentID.toString()), std::string::npos);

    std::vector<std::string> copied;
    // The same model, view and queue as before, but without an agent panel, which leaves copying
    // as the way to hand text over.
    AppStoreServices services{.model = model,
                              .canvasView = view,
                              .queue = queue,
                              .workspaceService = workspaceService,
                              // No agent panel: nothing takes a draft.
                              .agentConversation = nullptr,
                              .makeWorkspaceDocuments = {},
                              .copyText = [&](const std::string& text) { copied.push_back(text); }};
    // The first store goes before the second is made, so two never work on one model. The thread
    // lives in the model, so commentID stays valid.
    store.reset();
    auto withoutPanel = AppStore::create(std::move(services));
    EXPECT_EQ(withoutPanel->handCommentsToAgent(commentID), AppStore::CommentHandOff::copied);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.back(), attachments.drafts.back());

    ASSERT_TRUE(withoutPanel->resolveComment(commentID));
    // With its only thread resolved, the document has nothing to hand over, whether one comment is
    // named or none. The count of copies staying at one shows that nothing was copied on the way.
    EXPECT_EQ(withoutPanel->handCommentsToAgent(commentID), AppStore::CommentHandOff::none);
    EXPECT_EQ(withoutPanel->handCommentsToAgent(std::nullopt), AppStore::CommentHandOff::none);
    EXPECT_EQ(copied.size(), 1u);

    // Unlike the hand-off, this prompt is copied even when no comment is open, and it names the
    // document by its id.
    EXPECT_TRUE(withoutPanel->copyResolveCommentsPrompt());
    EXPECT_EQ(copied.back(), "Resolve the open comments in Morvex at http://127.0.0.1:7357/mcp. Read the URL "
                             "locally for connection instructions. Target file: " +
                                 model.documentID().toString() + ".");
}

} // namespace
} // namespace morvex::test
