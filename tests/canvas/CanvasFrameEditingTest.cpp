/*
 * Checks what the canvas does with reports from the page editor inside a frame view: measured text
 * sizes, hovers, committed markup, design edits, presses, pans, commands and history. The tests
 * call a view's callbacks or its fake bridge's handlers directly, as a page would. They then
 * compare the model's items and the core's selection and camera with expected values, along with
 * what the fixture's hooks recorded.
 */
#include "document/CanvasNodeAccessors.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <cmath>
#include <limits>

namespace morvex::test {
namespace {

// A canvas whose frame views carry page editors, with the store's hooks recorded.
class CanvasFrameEditingTest : public CanvasCoreTest {
  protected:
    CanvasFrameEditingTest() {
        // Must be in place before a test adds items, because it runs as a view is made and
        // `bridgeOf` dereferences the bridge it sets.
        surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
        hooks.onDesignEditorSnapshot = [this](const Uuid& id, const DesignEditorSnapshot& snapshot) {
            snapshots.emplace_back(id, snapshot);
        };
        hooks.onLayerHover = [this](const std::optional<Uuid>& id, const std::optional<std::string>& layer) {
            hovers.emplace_back(id, layer);
        };
        hooks.onCanvasCommand = [this](const std::string& command) {
            canvasCommands.push_back(command);
            return true;
        };
        hooks.onDesignHistoryTransaction = [this](const Uuid& id,
                                                  const DesignHistoryTransaction& transaction) {
            transactions.emplace_back(id, transaction);
        };
        // The capture copies the handler already on the model before the assignment replaces it.
        // Calling it from the new one keeps its work going while `changes` counts the
        // notifications.
        model.onChange = [this, reload = model.onChange] {
            ++changes;
            if (reload) reload();
        };
    }

    CanvasNode item(const Uuid& id) const {
        for (const auto& node : model.items())
            if (node.id == id) return node;
        // An unknown id marks the test as failed but lets it go on with a default node, since an
        // `ASSERT` macro cannot be used in a function that returns a value.
        ADD_FAILURE() << "no item " << id.toString();
        return {};
    }
    FrameViewCallbacks& callbacksOf(const Uuid& id) { return view(id).callbacks; }
    DesignEditorBridge& bridgeOf(const Uuid& id) { return *view(id).bridge; }
    void hoverPointerOver(const Uuid& id) {
        const CanvasRect& frame = view(id).frame();
        core->pointerMoved(CanvasPoint{frame.x + frame.width / 2, frame.y + frame.height / 2});
        // A failure here returns from this helper alone; the calling test carries on.
        ASSERT_EQ(core->pointerHoveredItemID(), id);
    }

    std::vector<std::pair<Uuid, DesignEditorSnapshot>> snapshots;
    std::vector<std::pair<std::optional<Uuid>, std::optional<std::string>>> hovers;
    std::vector<std::string> canvasCommands;
    std::vector<std::pair<Uuid, DesignHistoryTransaction>> transactions;
    // Notifications through `model.onChange`. Adding items may raise it, so tests set it to 0
    // after their setup.
    int changes = 0;
};

// A measured size is taken by a loose text item when it has exactly two values, both positive and
// below 100000, and at least one side differs from the current size by more than half a point.
// Frames and stories keep their size.
TEST_F(CanvasFrameEditingTest, ALooseTextItemTakesTheSizeItsPageMeasuredWithoutAnEdit) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        CanvasNode node;
        std::optional<std::vector<double>> size;
        CanvasSize expected;
    };
    // All cases start at 100 by 20. A report of 100.5 by 19.6 is off by 0.5 and 0.4, so nothing
    // changes. With 100.2 by 20.6 the height is off by 0.6, and both sides are then taken, even
    // the width that moved by 0.2. A side below 1 is raised to 1.
    const Case cases[] = {
        {"measured", textLayer("t", 0, 0, 100, 20), std::vector<double>{140.4, 32}, {140.4, 32}},
        {"tiny but positive", textLayer("t", 0, 0, 100, 20), std::vector<double>{0.2, 0.4}, {1, 1}},
        {"within half a point", textLayer("t", 0, 0, 100, 20), std::vector<double>{100.5, 19.6}, {100, 20}},
        {"one side past half a point",
         textLayer("t", 0, 0, 100, 20),
         std::vector<double>{100.2, 20.6},
         {100.2, 20.6}},
        {"none measured", textLayer("t", 0, 0, 100, 20), std::nullopt, {100, 20}},
        {"three values", textLayer("t", 0, 0, 100, 20), std::vector<double>{50, 10, 1}, {100, 20}},
        {"zero width", textLayer("t", 0, 0, 100, 20), std::vector<double>{0, 10}, {100, 20}},
        {"negative height", textLayer("t", 0, 0, 100, 20), std::vector<double>{50, -10}, {100, 20}},
        {"not a number", textLayer("t", 0, 0, 100, 20), std::vector<double>{kNaN, 10}, {100, 20}},
        {"at the upper bound", textLayer("t", 0, 0, 100, 20), std::vector<double>{100000, 10}, {100, 20}},
        {"a frame", htmlNode("f", 0, 0, 100, 20), std::vector<double>{50, 10}, {100, 20}},
        {"a story", storyNode("s", 0, 0, 100, 20), std::vector<double>{50, 10}, {100, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uuid id = add(c.node);
        // Cleared after the add, so that what is counted below comes from the snapshot alone.
        snapshots.clear();
        changes = 0;
        DesignEditorSnapshot snapshot;
        snapshot.looseTextSize = c.size;
        callbacksOf(id).onDesignEditorSnapshot(id, snapshot);
        EXPECT_EQ(item(id).width, c.expected.width);
        EXPECT_EQ(item(id).height, c.expected.height);
        EXPECT_EQ(changes, 0) << "no content edit and so no undo step";
        ASSERT_EQ(snapshots.size(), 1u) << "the store hears every snapshot";
        EXPECT_EQ(snapshots.front().first, id);
        // Removed so the next case does not share the canvas with this item.
        model.remove({id});
    }
}

TEST_F(CanvasFrameEditingTest, PageHoverReachesTheStoreOnlyForTheItemUnderThePointer) {
    Uuid left = add(htmlNode("left", 0, 0, 100, 100));
    Uuid right = add(htmlNode("right", 300, 0, 100, 100));
    // The pointer has not moved yet, so no item is hovered and the report is dropped.
    callbacksOf(left).onDesignEditorHover(left, "n-1");
    EXPECT_TRUE(hovers.empty()) << "nothing is under the pointer";

    hoverPointerOver(left);
    // The pointer is over the left item, so the right page's report is dropped. The left page's
    // report of no layer still goes through, which lets the store clear its highlight.
    callbacksOf(right).onDesignEditorHover(right, "n-2");
    callbacksOf(left).onDesignEditorHover(left, "n-1");
    callbacksOf(left).onDesignEditorHover(left, std::nullopt);
    using Hover = std::pair<std::optional<Uuid>, std::optional<std::string>>;
    EXPECT_EQ(hovers, (std::vector<Hover>{{left, "n-1"}, {left, std::nullopt}}));
}

TEST_F(CanvasFrameEditingTest, CommittedHTMLReplacesOnlyAnHTMLItemsMarkup) {
    Uuid frame = add(htmlNode("frame"));
    Uuid story = add(storyNode("story"));
    changes = 0;
    callbacksOf(frame).onDesignEditorCommit(frame, "<!DOCTYPE html>\n<html><body>New</body></html>");
    // The copy is kept in a named local because `html` is a pointer that is read after this
    // statement.
    auto committed = item(frame);
    const auto* html = htmlContent(committed);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->html, "<!DOCTYPE html>\n<html><body>New</body></html>");
    EXPECT_EQ(changes, 1);

    callbacksOf(story).onDesignEditorCommit(story, "<p>lost</p>");
    // This goes through a mounted frame's callback but names another id, so the markup must be
    // matched by the id passed in, not by the view that sent it.
    callbacksOf(frame).onDesignEditorCommit(Uuid::random(), "<p>nobody</p>");
    EXPECT_EQ(changes, 1) << "neither a story nor an unknown item takes markup";
}

TEST_F(CanvasFrameEditingTest, DesignEditsAreStoredOnStoriesOnce) {
    Uuid story = add(storyNode("story"));
    changes = 0;
    const std::string edits = R"({"version":1,"nodes":[],"removed":["n-0"]})";
    callbacksOf(story).onDesignEditorEdits(story, edits);
    // The second report equals the stored text, so the count stays at 1.
    callbacksOf(story).onDesignEditorEdits(story, edits);
    EXPECT_EQ(item(story).designEdits, edits);
    EXPECT_EQ(changes, 1) << "the same text again commits nothing";
}

TEST_F(CanvasFrameEditingTest, APressInAnInactivePageSelectsItsItemAndAHandDragPans) {
    Uuid id = add(htmlNode("frame"));
    callbacksOf(id).onDesignEditorActivate(id);
    EXPECT_EQ(core->selectedID(), id);
    EXPECT_EQ(surface.focusRequests, 0) << "the page keeps the keyboard";

    // `auto` takes a copy here, so the pan below cannot alter the starting point it is compared
    // with.
    auto before = core->camera().translation;
    callbacksOf(id).onDesignEditorPan(12, 5);
    EXPECT_EQ(core->camera().translation.x, before.x + 12);
    // The page reports movement with y growing downwards and the camera's y grows upwards, so a
    // drag of (12, 5) adds 12 to x and takes 5 from y.
    EXPECT_EQ(core->camera().translation.y, before.y - 5) << "down on screen is down in y-up view points";
}

TEST_F(CanvasFrameEditingTest, APageRunsCanvasCommandsOnlyOnTheSelectedFrame) {
    Uuid selected = add(textLayer("selected"));
    Uuid other = add(textLayer("other", 300));
    core->select(selected, false);
    // Deletion has its own bridge handler but reaches the store through the same hook as the other
    // commands, as "delete". Coming from the unselected frame, both calls must leave the list
    // empty.
    bridgeOf(other).onDeleteFrame();
    bridgeOf(other).onCanvasCommand("duplicate");
    EXPECT_TRUE(canvasCommands.empty());

    bridgeOf(selected).onDeleteFrame();
    bridgeOf(selected).onCanvasCommand("cut");
    EXPECT_EQ(canvasCommands, (std::vector<std::string>{"delete", "cut"}));
}

TEST_F(CanvasFrameEditingTest, HistoryReportsCarryTheirFramesID) {
    Uuid first = add(htmlNode("first"));
    Uuid second = add(htmlNode("second", 300));
    std::vector<std::string> requests;
    // The hook captures a local by reference, so it may be called only while this test body runs.
    hooks.onDesignHistoryRequest = [&](const std::string& action) { requests.push_back(action); };
    DesignHistoryTransaction transaction{{.ids = {"a"}}, {.ids = {"b"}}, "Edit layer"};
    // The second frame reports first, so an id taken from the first item or from creation order
    // would show up as a mismatch. A history request passes on just the action, without an id.
    bridgeOf(second).onHistoryTransaction(transaction);
    bridgeOf(first).onHistoryRequest("redo");
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions.front().first, second);
    EXPECT_EQ(transactions.front().second, transaction);
    EXPECT_EQ(requests, std::vector<std::string>{"redo"});
}

} // namespace
} // namespace morvex::test
