/*
 * Checks the comment tools: listing threads, replying, rewording, resolving and deleting. Calls go
 * through the endpoint, while the results are read from the model and the store, so an answer that
 * only claims success is caught. Every test starts with one artboard that carries an open and a
 * resolved thread. Refused calls are checked by comparing the encoded document before and after.
 */
#include "document/DocumentCoding.h"
#include "tests/mcp/CanvasToolsFixture.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace morvex {
namespace {

using test::htmlItem;

class CommentToolsTest : public test::CanvasToolsTest {
  protected:
    // The base class has already opened the document, so the store can be used here. The open
    // thread is added first, and the listing tests rely on that order.
    CommentToolsTest() {
        card = add(htmlItem("Card"));
        open = *document->store().addComment(card, {10, 10}, "Open thread");
        done = *document->store().addComment(card, {20, 20}, "Handled thread");
        EXPECT_TRUE(document->store().resolveComment(done));
    }

    // Gives a reference into the model's list, so take it anew after a change instead of keeping
    // it.
    const CanvasComment& thread(const Uuid& id) const {
        for (const auto& comment : model.comments())
            if (comment.id == id) return comment;
        // ADD_FAILURE records the failure but doesn't return, so something must still be handed
        // back. The fallback needs at least one comment left in the model.
        ADD_FAILURE() << "no comment " << id.toString();
        return model.comments().front();
    }

    // Keeps the order of the answer, so comparing the result also checks the sorting.
    std::vector<std::string> listedIDs(nlohmann::json arguments = nlohmann::json::object()) {
        std::vector<std::string> ids;
        for (const auto& entry : answer("comments_list", std::move(arguments)))
            ids.push_back(entry["comment"]["id"]);
        return ids;
    }

    // Only ids are kept between steps; the threads themselves change as the tools run.
    Uuid card;
    Uuid open;
    Uuid done;
};

TEST_F(CommentToolsTest, ListingGivesEachThreadWithItsArtboardOnThePageShown) {
    auto listed = answer("comments_list");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["comment"], toJson(thread(open)));
    EXPECT_EQ(listed[0]["artboard"], toJson(*item(card)));

    struct Case {
        const char* label;
        nlohmann::json arguments;
        std::vector<std::string> ids;
    };
    // Only a real boolean narrows the list: the text "true" is ignored and both threads come back.
    const Case cases[] = {
        {"everything by default", nlohmann::json::object(), {open.toString(), done.toString()}},
        {"only the open ones", {{"onlyOpen", true}}, {open.toString()}},
        {"a text is no boolean", {{"onlyOpen", "true"}}, {open.toString(), done.toString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(listedIDs(c.arguments), c.ids);
    }

    // A thread whose item is on another page is listed without an artboard.
    model.addPage();
    // Both threads are still listed, as the list isn't limited to the page shown. Only the
    // artboard is looked up there.
    listed = answer("comments_list");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[0].contains("artboard"));
}

TEST_F(CommentToolsTest, ListingAnEmptyCanvasAnswersAnEmptyArray) {
    ASSERT_TRUE(document->store().deleteComment(open));
    ASSERT_TRUE(document->store().deleteComment(done));
    // Compares the raw text, since an empty list must be written as [] and not as null.
    EXPECT_EQ(text("comments_list"), "[]");
}

TEST_F(CommentToolsTest, ChangesAnswerWithTheUpperCaseIdAndChangeTheThread) {
    const auto id = open.toString();
    std::string lower = id;
    // Takes unsigned char because std::tolower is undefined for negative values. The lower-case id
    // goes in with the first reply, and the answer must still show the upper-case form.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Case {
        const char* label;
        const char* tool;
        nlohmann::json arguments;
        std::string answer;
        std::function<void(const CanvasComment&)> check;
    };
    // The cases run in order on one thread. Resolve, reopen and resolve again alternate, so each
    // has a status to change. Values of the wrong type fall back to the default: author 7 becomes
    // "Agent", and resolved "no" still resolves.
    const std::vector<Case> cases{
        {"reply by the agent",
         "comments_reply",
         {{"commentId", lower}, {"text", "On it"}},
         "Reply added to comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.replies.back().author, "Agent"); }},
        {"a number is no author",
         "comments_reply",
         {{"commentId", id}, {"text", "Again"}, {"author", 7}},
         "Reply added to comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.replies.back().author, "Agent"); }},
        {"reply by a named author",
         "comments_reply",
         {{"commentId", id}, {"text", "Me"}, {"author", "Codex"}},
         "Reply added to comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.replies.back().author, "Codex"); }},
        {"update",
         "comments_update",
         {{"commentId", id}, {"text", "Reworded"}},
         "Updated comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.text, "Reworded"); }},
        {"resolve by default",
         "comments_resolve",
         {{"commentId", id}},
         "Updated comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.status, CanvasComment::Status::resolved); }},
        {"reopen",
         "comments_resolve",
         {{"commentId", id}, {"resolved", false}},
         "Updated comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.status, CanvasComment::Status::open); }},
        {"a text resolves",
         "comments_resolve",
         {{"commentId", id}, {"resolved", "no"}},
         "Updated comment " + id + ".",
         [](const CanvasComment& c) { EXPECT_EQ(c.status, CanvasComment::Status::resolved); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(text(c.tool, c.arguments), c.answer);
        // Looks the thread up after the call, so the check sees the changed one.
        c.check(thread(open));
    }
    // Comes last because the checks above need the thread. One comment is left afterwards, the
    // resolved one.
    EXPECT_EQ(text("comments_delete", {{"commentId", id}}), "Deleted comment " + id + ".");
    EXPECT_EQ(model.comments().size(), 1u);
    // The person can take back what the agent did.
    EXPECT_EQ(document->store().history().undoActionName(), AppStore::kDeleteCommentUndoName);
}

TEST_F(CommentToolsTest, RefusalsAndUnknownThreads) {
    const auto id = open.toString();
    struct Case {
        const char* label;
        const char* tool;
        nlohmann::json arguments;
        std::string message;
    };
    // The order of checks shows in the messages: "A1" without a text is refused for its id. A
    // number for an id counts as missing, whereas a text that can't be read as a UUID is invalid.
    const Case cases[] = {
        {"no id", "comments_resolve", nlohmann::json::object(), "Missing commentId"},
        {"an empty id", "comments_delete", {{"commentId", ""}}, "Missing commentId"},
        {"a number for an id", "comments_update", {{"commentId", 5}, {"text", "x"}}, "Missing commentId"},
        {"an id that is no UUID",
         "comments_reply",
         {{"commentId", "A1"}, {"text", "x"}},
         "Invalid commentId"},
        {"the id is checked before the text", "comments_reply", {{"commentId", "A1"}}, "Invalid commentId"},
        {"no text", "comments_reply", {{"commentId", id}}, "Missing text"},
        {"an empty text", "comments_update", {{"commentId", id}, {"text", ""}}, "Missing text"},
    };
    // The encoded snapshot covers the document beyond its comments, so a refused call that touches
    // anything in it is noticed.
    auto before = test::encoded(model.snapshot());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failure(c.tool, c.arguments), c.message);
        EXPECT_EQ(test::encoded(model.snapshot()), before);
    }

    // A well-formed id of no thread answers as done and changes nothing.
    auto unknown = Uuid::random().toString();
    EXPECT_EQ(text("comments_reply", {{"commentId", unknown}, {"text", "Hi"}}),
              "Reply added to comment " + unknown + ".");
    EXPECT_EQ(text("comments_delete", {{"commentId", unknown}}), "Deleted comment " + unknown + ".");
    // One comparison covers both calls above: neither the reply nor the delete may leave a trace.
    EXPECT_EQ(test::encoded(model.snapshot()), before);
}

} // namespace
} // namespace morvex
