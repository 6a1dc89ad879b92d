/*
 * Checks the texts the store hands to an agent and the state they are built from. The connection
 * prompt depends on the workspace connection and a folder saved in the defaults; the resolution
 * prompt depends on the selection and on which comments are open. Tests change the model or the
 * view, ask the store again and compare whole sentences, so a change in wording fails here as well
 * as a change in logic. Drafting is checked last, through the attachments it stages and the
 * sidebar it opens.
 */
#include "platform/Defaults.h"
#include "store/AgentPrompts.h"
#include "tests/store/StoreFixture.h"

namespace morvex::test {
namespace {

class AppStoreAgentPromptsTest : public StoreTest {
  protected:
    // Adds a comment at a fixed point and marks it resolved on request. If adding fails, the test
    // is marked failed but continues with an empty id.
    Uuid comment(const Uuid& itemID, bool resolved = false) {
        auto id = model.addComment(itemID, CanvasPoint{10, 10}, "Tighten this");
        EXPECT_TRUE(id.has_value());
        if (id && resolved) model.resolve(*id, true);
        return id.value_or(Uuid{});
    }
};

TEST_F(AppStoreAgentPromptsTest, TheConnectionPromptSaysWhetherTheAgentHasAFolderToWorkIn) {
    struct Case {
        const char* name;
        std::optional<std::string> repositoryRoot; // none: no connection
        std::optional<std::string> chosenFolder;
        std::optional<std::string> projectRoot;
    };
    // A connection's own folder wins over the chosen one, as "/src/shop" does over "/elsewhere".
    // An empty root means connected but without a folder, and then the chosen folder is used if
    // there is one.
    const std::vector<Case> cases = {
        {"connected project", "/src/shop", "/elsewhere", "/src/shop"},
        {"connection without a folder", "", std::nullopt, std::nullopt},
        {"connection without a folder, folder chosen", "", "/work/notes", "/work/notes"},
        {"no connection", std::nullopt, std::nullopt, std::nullopt},
    };
    // The chosen folder is saved per document, so the key ends with the document's id.
    const std::string key = "Morvex.terminalProject." + model.documentID().toString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WorkspaceConnection> connection;
        if (c.repositoryRoot) {
            connection.emplace();
            connection->repositoryName = "shop";
            connection->repositoryRoot = *c.repositoryRoot;
        }
        model.connectWorkspace(connection);
        // The shared defaults outlive a loop pass, so a case without a chosen folder must remove
        // the key; otherwise the second case would still find "/elsewhere". Either branch has to
        // succeed.
        ASSERT_TRUE(c.chosenFolder ? Defaults::shared().set(key, *c.chosenFolder).has_value()
                                   : Defaults::shared().remove(key).has_value());
        EXPECT_EQ(store->agentProjectRoot(), c.projectRoot);
        EXPECT_EQ(store->agentConnectionPrompt(),
                  "Use the running Morvex canvas at http://127.0.0.1:7357/mcp. Read this URL locally for "
                  "connection "
                  "instructions." +
                      std::string(c.projectRoot ? "" : " Work without a repository.") +
                      " Target file: " + model.documentID().toString() + ".");
    }
}

TEST_F(AppStoreAgentPromptsTest, ASelectedFrameGathersItsOwnOpenComments) {
    auto frame = addSelected(htmlItem("Card"));
    auto other = model.add(storyItem("button"), false).value_or(Uuid{});
    // Of the four comments, three sit on the selected frame and two of those are resolved, so one
    // id is left. The comment on the other item must not be counted.
    auto open = comment(frame);
    comment(frame, true);
    comment(frame, true);
    comment(other);

    auto resolution = store->commentResolution();
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->label, "Resolve 1 comment on this frame");
    EXPECT_EQ(resolution->prompt, "Address the open comment on frame " + frame.toString() +
                                      " with these IDs: " + open.toString() +
                                      ". Summarize the changes and flag anything that needs clarification. "
                                      "Leave comment statuses open for my review.");

    // Asked again after each change, it follows the comments and the selection.
    model.resolve(open, true);
    resolution = store->commentResolution();
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->label, "Resolve 1 comment on this canvas");
    view.select(other, false);
    // Reopening makes two open comments on the canvas, but the newly selected item has just one,
    // so the label still says 1 and the prompt names that item.
    model.resolve(open, false);
    resolution = store->commentResolution();
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->label, "Resolve 1 comment on this frame");
    EXPECT_NE(resolution->prompt.find(other.toString()), std::string::npos);
}

TEST_F(AppStoreAgentPromptsTest, ALooseLayerOrAFrameWithoutOpenCommentsFallsBackToTheCanvas) {
    auto layer = htmlItem("Heading");
    // The text kind makes this a loose layer rather than a frame.
    layer.canvasKind = HTMLCanvasKind::text;
    auto layerID = model.add(layer, false).value_or(Uuid{});
    auto quiet = model.add(htmlItem("Quiet"), false).value_or(Uuid{});
    auto busy = model.add(storyItem("button"), false).value_or(Uuid{});
    EXPECT_FALSE(store->commentResolution()) << "no open comments at all";

    // Comments are added in a different order from their items: the layer came first on the page,
    // yet the prompt lists the comment on `busy` first.
    auto first = comment(busy);
    auto second = comment(layerID);
    // The two selections fall back for different reasons. The layer has an open comment of its own
    // but is no frame; `quiet` is a frame with nothing open.
    for (const auto& selected : {layerID, quiet}) {
        view.select(selected, false);
        auto resolution = store->commentResolution();
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->label, "Resolve 2 comments on this canvas");
        EXPECT_TRUE(resolution->prompt.starts_with(
            "Address the open comments on this canvas with these IDs: " + first.toString() + ", " +
            second.toString() + ". "));
    }
}

TEST_F(AppStoreAgentPromptsTest, DraftingStagesOnlyOpenCommentsAndShowsTheAgent) {
    auto frame = addSelected(htmlItem("Card"));
    // The hook takes no id and works from the selection, while the store's method takes one
    // comment. Both refuse when there is nothing open, and neither may leave a draft behind.
    EXPECT_FALSE(view.hooks.onDraftCommentResolution()) << "nothing open to resolve";
    auto resolved = comment(frame, true);
    EXPECT_FALSE(store->draftCommentResolution(resolved));
    EXPECT_FALSE(store->draftCommentResolution(Uuid::random()));
    EXPECT_TRUE(attachments.drafts.empty());

    auto open = comment(frame);
    // The sidebar starts on another tab and collapsed, so the checks at the end can pass only if
    // drafting switched and opened it.
    store->setLibrarySidebarTab(LibrarySidebarTab::layers);
    store->setSidebarCollapsed(true);
    EXPECT_TRUE(store->draftCommentResolution(open));
    EXPECT_TRUE(view.hooks.onDraftCommentResolution());
    const std::string expected = "Address the open comment on frame " + frame.toString() +
                                 " with these IDs: " + open.toString() +
                                 ". Summarize the changes and flag anything that needs clarification. Leave "
                                 "comment statuses open for my review.";
    // The comment named by id is also the selected frame's only open one, so both routes must
    // stage the same text, once each.
    EXPECT_EQ(attachments.drafts, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(store->librarySidebarTab(), LibrarySidebarTab::agent);
    EXPECT_FALSE(store->sidebarCollapsed());
}

TEST(AgentPromptsTest, ResolveCommentsInstructionsNameTheLocalEndpoint) {
    EXPECT_EQ(AgentPrompts::resolveCommentsInstructions(),
              "Resolve the open comments in Morvex at http://127.0.0.1:7357/mcp. Read the URL locally for "
              "connection instructions.");
}

} // namespace
} // namespace morvex::test
