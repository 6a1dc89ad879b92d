/*
 * Follows a canvas through its first save into a workspace. saveNew() sends a PUT for a new
 * document ID, reads the server's answer, merges the canvas into it and reports the outcome
 * through a callback. The tests stop this path at chosen points, by failing the PUT, holding its
 * reply or leaving the merge's result in the queue, and then edit or replace the canvas in the
 * gap. Each save started through startSave() reports into the shared `result`, so finish() has to
 * come before the outcome is read.
 */
#include "tests/workspace/controller/ControllerFixture.h"

namespace morvex {
namespace {

using namespace test;
using Controller = WorkspaceDocumentController;

// A tab holding a canvas that is not in any workspace yet.
class FirstSaveTest : public ControllerTest {
  protected:
    // The item is added before the controller is made, and the queue is drained so that work left
    // from construction does not mix with the save under test.
    void SetUp() override {
        model.add(story("Hero"), false);
        makeController();
        queue.runPending();
    }

    // Starts a save; `result` gets its outcome once it ends.
    void startSave(std::string title, const WorkspaceConnectionProfile& target) {
        // Clears the outcome of an earlier save; otherwise finish() would return at once with the
        // old value when a test saves twice.
        result.reset();
        controller->saveNew(std::move(title), target, [this](bool saved) { result = saved; });
    }
    // Tells whether an outcome arrived, not whether the save succeeded; that is in `result`.
    bool finish() {
        return queue.runUntil([&] { return result.has_value(); });
    }

    // Keeps just the document PUTs, in the order received, so other requests do not disturb the
    // counts.
    std::vector<std::string> puts() const {
        std::vector<std::string> lines;
        for (const auto& line : standIn.lines())
            if (line.starts_with("PUT /documents/")) lines.push_back(line);
        return lines;
    }

    // Empty while a save is running, then true for a saved document and false for a failed or
    // refused one.
    std::optional<bool> result;
};

TEST_F(FirstSaveTest, TheCanvasBecomesAWorkspaceDocumentAndAfterSaveRuns) {
    int saved = 0;
    controller->afterSave = [&] { ++saved; };
    controller->setPanel(Controller::Panel::save);
    // Noted before saving, because the workspace document gets an ID of its own rather than the
    // canvas's former one.
    auto sourceID = model.documentID();

    startSave("  Launch plan\n", profile);
    ASSERT_TRUE(finish());

    ASSERT_EQ(result, true);
    ASSERT_EQ(puts().size(), 1u);
    auto body = nlohmann::json::parse(standIn.requests().back().body);
    const auto& reference = model.workspaceReference();
    ASSERT_TRUE(reference.has_value());
    EXPECT_NE(reference->id, sourceID);
    EXPECT_EQ(puts()[0], "PUT /documents/" + reference->id.toString());
    // The request carries the new document's ID as its request ID, so path, body and the stored
    // reference all name the same document.
    EXPECT_EQ(body["requestID"], reference->id.toString());
    EXPECT_EQ(body["responseVector"], "");
    EXPECT_EQ(reference->origin, profile.origin);
    EXPECT_EQ(model.title(), "Launch plan");
    EXPECT_EQ(titles(server.document(reference->id).items), std::vector<std::string>{"Hero"});
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(saved, 1);
    // The callback is used once and then dropped, so a later save will not run it again.
    EXPECT_FALSE(controller->afterSave);
    EXPECT_EQ(controller->panel(), std::nullopt);
    EXPECT_FALSE(controller->busy());
}

// Both refusals happen before a request is made. A title of spaces, a tab and a newline counts as
// blank and leaves a message, while a second save during a running one is turned down without a
// message.
TEST_F(FirstSaveTest, ABlankTitleOrARunningSaveSendsNothing) {
    startSave(" \n\t ", profile);
    ASSERT_TRUE(finish());
    EXPECT_EQ(result, false);
    EXPECT_EQ(controller->error(), std::string(Controller::kEmptyTitleMessage));
    EXPECT_FALSE(controller->busy());

    server.holdPuts = true;
    startSave("Plans", profile);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    // Has its own variable because `result` belongs to the held save. It is checked without
    // running the queue, so the refusal must arrive inside the saveNew() call.
    std::optional<bool> second;
    controller->saveNew("Plans again", profile, [&](bool saved) { second = saved; });
    EXPECT_EQ(second, false);
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_EQ(puts().size(), 1u);
}

TEST_F(FirstSaveTest, ARetryResendsTheSameRequestAndAnotherWorkspacePreparesAnew) {
    server.failPuts = 1;
    startSave("Plans", profile);
    ASSERT_TRUE(finish());
    ASSERT_EQ(result, false);
    EXPECT_EQ(controller->error(), "The workspace is resting.");
    EXPECT_EQ(model.workspaceReference(), std::nullopt);
    // A copy, since later requests add to the recorded list.
    auto first = standIn.requests().back();

    // A different title on the retry arrives later, through the dirty state.
    startSave("Plans, final", profile);
    ASSERT_TRUE(finish());
    ASSERT_EQ(result, true);
    auto second = standIn.requests().back();
    // The same path and body mean that the request prepared for "Plans" is sent again unchanged,
    // under the same document ID. The new title exists just on the canvas for now, which is why it
    // ends up dirty.
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(model.title(), "Plans, final");
    EXPECT_TRUE(model.isDirty());

    // Another canvas, or another workspace, never reuses that record.
    DocumentServer otherServer;
    // Calls into otherServer by reference, so it is declared after it and destroyed before it.
    WorkspaceStandIn other(
        [&](const WorkspaceStandIn::Request& request) { return otherServer.handle(request); });
    model.replace("Sketch");
    // Fails once more so that a prepared request for "Sketch" is left over when the other
    // workspace is tried.
    server.failPuts = 1;
    startSave("Sketch", profile);
    ASSERT_TRUE(finish());
    auto failed = standIn.requests().back();
    WorkspaceConnectionProfile elsewhere{other.origin(), "Elsewhere", profile.member};
    startSave("Sketch", elsewhere);
    ASSERT_TRUE(finish());
    ASSERT_FALSE(other.requests().empty());
    EXPECT_NE(other.requests().back().path, failed.path);
}

TEST_F(FirstSaveTest, AnEditDuringTheRequestIsKeptAndLeftForTheNextSync) {
    int saved = 0;
    controller->afterSave = [&] { ++saved; };
    server.holdPuts = true;
    startSave("Plans", profile);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    auto path = standIn.heldPaths().front();
    // The rest of the path is the new document's ID, which is also the key in server.documents.
    auto id = path.substr(std::string("/documents/").size());

    model.add(story("Added meanwhile"), false);
    // The server stored the document before its reply was held, so at() finds it. That stored
    // state lacks the item just added.
    standIn.releaseHeld(path, server.reply(server.documents.at(id)));
    ASSERT_TRUE(finish());

    ASSERT_EQ(result, true);
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Added meanwhile"}));
    EXPECT_TRUE(model.isDirty());
    // The save itself succeeded, yet afterSave is neither run nor dropped because the canvas still
    // has an unsent edit.
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(controller->afterSave);
}

// The server's state is read and the canvas merged into it beside the
// window; an edit made while that merge runs is not lost under its result.
TEST_F(FirstSaveTest, AnEditDuringTheFinalMergeIsFoldedIn) {
    server.holdPuts = true;
    startSave("Plans", profile);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    auto path = standIn.heldPaths().front();
    auto id = path.substr(std::string("/documents/").size());
    // Must be read before the reply is released, or the posts it causes could already be counted.
    int before = queue.foreignPosts();
    standIn.releaseHeld(path, server.reply(server.documents.at(id)));

    // The first post after the answer is the server's state read; the second
    // is the merge's result, left waiting while the canvas changes.
    bool gaveUp = false;
    // The iteration below blocks until something happens, so this timer both wakes the loop and
    // ends it after 30 seconds. It points at a local variable and must be gone before the test
    // returns.
    guint watchdog = g_timeout_add_seconds(
        30,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp);
    // With a count of 5 before the release, the loop runs posts up to the 6th and stops when the
    // count reaches 7, leaving the 7th unrun.
    while (!gaveUp && queue.foreignPosts() < before + 2) {
        queue.runPendingThrough(before + 1);
        g_main_context_iteration(nullptr, true);
    }
    ASSERT_FALSE(gaveUp);
    // Reached only if the timer has not fired; a fired timer has already removed itself through
    // G_SOURCE_REMOVE.
    g_source_remove(watchdog);
    // An outcome here would mean that the merge had been applied already and that the edit below
    // came too late to test anything.
    EXPECT_FALSE(result.has_value());

    model.add(story("Added during the merge"), false);
    ASSERT_TRUE(finish());

    ASSERT_EQ(result, true);
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Hero", "Added during the merge"}));
    EXPECT_TRUE(model.isDirty());
}

// The server has stored the new document by the time the canvas is replaced, but the save still
// reports false. The tab keeps the other canvas and its ID and gains no workspace reference.
TEST_F(FirstSaveTest, SwitchingDocumentsDuringTheRequestLeavesTheTabAlone) {
    server.holdPuts = true;
    startSave("Plans", profile);
    ASSERT_TRUE(queue.runUntil([&] { return !standIn.heldPaths().empty(); }));
    auto path = standIn.heldPaths().front();
    auto id = path.substr(std::string("/documents/").size());

    model.replace("Another canvas");
    auto otherID = model.documentID();
    standIn.releaseHeld(path, server.reply(server.documents.at(id)));
    ASSERT_TRUE(finish());

    EXPECT_EQ(result, false);
    EXPECT_EQ(controller->error(), std::string(Controller::kCanvasChangedMessage));
    EXPECT_EQ(model.documentID(), otherID);
    EXPECT_EQ(model.workspaceReference(), std::nullopt);
}

} // namespace
} // namespace morvex
