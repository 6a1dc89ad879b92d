/*
 * Follows comments from a frame view's callbacks through the core into the model and back to the
 * view as a new list of pins. Each change made through a view must also reach the onDocumentEdit
 * hook as one named step holding the state from before it. The other tests cover comments leaving
 * and returning with their item, the cursor in comment mode, and centring the camera on a comment.
 */
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

class CanvasCommentsTest : public CanvasCoreTest {
  protected:
    CanvasCommentsTest() {
        // The comparison runs inside the hook, so "changed" shows that the model already held the
        // edit when the step was reported.
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot& before, const std::string& name) {
            edits.emplace_back(name, before == model.snapshot() ? "unchanged" : "changed");
            befores.push_back(before);
        };
    }
    std::vector<std::pair<std::string, std::string>> edits;
    // Filled together with edits, so the same index in both lists describes the same step.
    std::vector<CanvasEditSnapshot> befores;
};

TEST_F(CanvasCommentsTest, AFramesPostsAndMovesBecomeOneNamedStepEach) {
    Uuid id = add(storyNode("Card", 0, 0, 300, 200));
    auto& callbacks = view(id).callbacks;
    ASSERT_TRUE(callbacks.onCommentCommit && callbacks.onCommentUpdate && callbacks.onCommentMove);

    CanvasComment::Element button{"button", "button", "Buy", "#buy", 10, 20, 80, 30};
    callbacks.onCommentCommit(id, {40, 30}, "Make it bigger", button);
    ASSERT_EQ(model.comments().size(), 1u);
    const CanvasComment& posted = model.comments().front();
    EXPECT_EQ(posted.itemID, id);
    EXPECT_EQ(posted.text, "Make it bigger");
    EXPECT_DOUBLE_EQ(posted.x, 40);
    EXPECT_DOUBLE_EQ(posted.y, 30);
    ASSERT_TRUE(posted.element);
    EXPECT_EQ(posted.element->selector, std::optional<std::string>("#buy"));
    // Copied out, because posted refers into the model's own list, which the calls below change.
    Uuid commentID = posted.id;
    EXPECT_TRUE(befores.front().comments.empty()) << "the step's before holds the page without the comment";

    callbacks.onCommentUpdate(commentID, "Make it much bigger");
    callbacks.onCommentMove(commentID, {120, 90});
    EXPECT_EQ(model.comments().front().text, "Make it much bigger");
    EXPECT_DOUBLE_EQ(model.comments().front().x, 120);
    EXPECT_DOUBLE_EQ(model.comments().front().y, 90);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Add comment", "changed"}, {"Edit comment", "changed"}, {"Move comment", "changed"}};
    EXPECT_EQ(edits, expected);
    // The view heard each change, with the comment where it now stands.
    ASSERT_FALSE(view(id).commentLists.empty());
    ASSERT_EQ(view(id).commentLists.back().size(), 1u);
    EXPECT_DOUBLE_EQ(view(id).commentLists.back().front().x, 120);
}

TEST_F(CanvasCommentsTest, PinsTravelWithTheirItemAndLeaveWithIt) {
    Uuid id = add(storyNode("Card", 0, 0, 300, 200));
    view(id).callbacks.onCommentCommit(id, {40, 30}, "Here", std::nullopt);
    // Later checks compare with this count, so moving or resizing must not send the view another
    // list.
    std::size_t lists = view(id).commentLists.size();

    // Comment points belong to the item's content: moving or resizing the
    // item leaves the view's pins as they are.
    model.updateFrame(id, {.x = 500, .y = 400});
    model.updateFrame(id, {.width = 600, .height = 300});
    EXPECT_EQ(view(id).commentLists.size(), lists);

    // The item leaves with its comments; a new view of it gets them afresh.
    CanvasEditSnapshot before = model.snapshot();
    model.remove({id});
    EXPECT_TRUE(model.comments().empty());
    EXPECT_FALSE(mounted(id));
    // The snapshot brings back the item under the same id together with its comment, so view(id)
    // now means a newly made view that must be given both pins and callbacks.
    model.restoreSnapshot(before);
    ASSERT_TRUE(mounted(id));
    ASSERT_FALSE(view(id).commentLists.empty());
    EXPECT_EQ(view(id).commentLists.back().size(), 1u);
    ASSERT_TRUE(view(id).callbacks.onCommentCommit) << "the new view reports its comments too";
}

TEST_F(CanvasCommentsTest, TheCommentCursorStaysUntilCommentModeEnds) {
    std::vector<std::string> cursors;
    core->onCursorChange = [&](std::string_view name) { cursors.emplace_back(name); };
    add(storyNode("Card", 0, 0, 300, 200));
    CanvasPoint overCanvas{400, 300};

    // Starting from another tool's cursor proves that choosing the comment tool changes it at
    // once, without waiting for a pointer move.
    core->setTool(CanvasTool::frame);
    core->updateResizeCursor(overCanvas);
    ASSERT_EQ(cursors.back(), CanvasCursor::crosshair);
    core->setTool(CanvasTool::comment);
    EXPECT_EQ(cursors.back(), CanvasCursor::comment);
    core->updateResizeCursor(overCanvas);
    // With no pointer position the comment cursor must hold too.
    core->updateResizeCursor(std::nullopt);
    EXPECT_EQ(cursors.back(), CanvasCursor::comment) << "pointer moves keep the bubble";

    // Escape leaves comment mode without a tool change: the arrow comes back.
    core->exitCommentMode();
    EXPECT_EQ(cursors.back(), CanvasCursor::arrow);
    EXPECT_EQ(core->activeTool(), CanvasTool::select);
}

TEST_F(CanvasCommentsTest, LocatingACommentCentresItsPointAtTheSameZoom) {
    Uuid id = add(storyNode("Card", 300, 200, 300, 200));
    view(id).callbacks.onCommentCommit(id, {40, 30}, "Here", std::nullopt);
    Uuid commentID = model.comments().front().id;
    double scale = core->camera().scale;
    // Clears the selection so that the check at the end shows focusComment selecting the item
    // itself.
    core->select(std::nullopt, false);

    core->focusComment(commentID);
    CanvasRect rect = core->screenRect(model.items().front());
    // Comment points count down from the top of the item's content, while view y points up. The
    // top of the content is the rectangle's upper edge less the unscaled title height, and the
    // comment lies 30 × scale below that.
    CanvasPoint point{rect.x + 40 * scale,
                      rect.y + rect.height - model.items().front().canvasTitleHeight() - 30 * scale};
    CanvasSize bounds = surface.boundsSize();
    EXPECT_NEAR(point.x, bounds.width / 2, 1e-6);
    EXPECT_NEAR(point.y, bounds.height / 2, 1e-6);
    EXPECT_DOUBLE_EQ(core->camera().scale, scale);
    EXPECT_EQ(core->selectedID(), id);

    // An unknown id changes nothing.
    CanvasCamera camera = core->camera();
    core->focusComment(Uuid::random());
    EXPECT_EQ(core->camera().translation.x, camera.translation.x);
}

} // namespace
} // namespace morvex::test
