/*
 * Exercises moving an HTML layer out of one canvas frame into another frame or onto empty canvas.
 * The first two tests call the geometry functions on plain values; the others drive the canvas
 * core through fake page editors that queue its requests. A drop on a frame waits for the
 * destination's readiness, then asks for an import, and the model changes when the test answers
 * it. Page points count down from a frame's top-left corner, while canvas y grows upward and a
 * rectangle's origin is its bottom-left. Hooks record edits, errors and completions, so a test can
 * tell a finished move from an abandoned one.
 */
#include "canvas/LayerTransferGeometry.h"
#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"
#include "tests/canvas/CanvasCoreFixture.h"
#include "tests/store/StoreTestDoubles.h"

namespace morvex::test {
namespace {

namespace geometry = LayerTransferGeometry;

// The slug gives a design page content of its own, so a test can read it back and show that an
// import left the page's source alone.
CanvasNode designPageNode(const std::string& title, double x, double y, double width, double height) {
    LiveDesignPageContent content;
    content.slug = "page";
    return CanvasNode::make(title, x, y, width, height, content);
}

// Coordinates are page points of the item named by itemID. The random id keeps two comments on one
// item distinct, and the normalized position is left unset for the code under test to fill in.
CanvasComment commentAt(const Uuid& itemID, double x, double y) {
    CanvasComment comment;
    comment.id = Uuid::random();
    comment.itemID = itemID;
    comment.x = x;
    comment.y = y;
    comment.text = "note";
    return comment;
}

// Later entries in the list lie in front. At x 270 both back (200 to 300) and front (250 to 350)
// contain the point, and front wins because it comes later.
TEST(LayerTransferGeometryTest, TheFrontMostFrameThatShowsAnEditablePageReceivesTheLayer) {
    CanvasNode source = htmlNode("source", 0, 0, 100, 100);
    CanvasNode back = htmlNode("back", 200, 0, 100, 100);
    CanvasNode front = storyNode("front", 250, 0, 100, 100);
    CanvasNode web = webNode("web", 400, 0, 100, 100);
    CanvasNode loose = textLayer("loose", 600, 0, 100, 100);
    CanvasNode page = designPageNode("page", 800, 0, 100, 100);
    std::vector<CanvasNode> items{source, back, front, web, loose, page};
    struct Case {
        const char* name;
        CanvasPoint point;
        std::optional<Uuid> expected;
    };
    // The frame's range is half-open: x 350 is the far edge of front (250 + 100) and misses, while
    // y 0 is its lowest edge and hits. Since canvas y grows upward, y 110 lies above a frame that
    // ends at 100, which is where the title is. Web pages and loose layers are passed over even
    // when the point is well inside them.
    const Case cases[] = {
        {"the source itself", {50, 50}, std::nullopt},
        {"only the back frame", {220, 50}, back.id},
        {"where two overlap the front one", {270, 50}, front.id},
        {"the right edge is outside", {350, 50}, std::nullopt},
        {"the bottom edge is inside", {300, 0}, front.id},
        {"the title strip is outside", {220, 110}, std::nullopt},
        {"a web page never", {450, 50}, std::nullopt},
        {"a loose layer never", {650, 50}, std::nullopt},
        {"a design page", {850, 50}, page.id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = geometry::destinationAt(items, c.point, source.id);
        // Both sides are compared as optional ids, so finding nothing and finding the wrong frame
        // fail in the same readable way.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected);
    }
}

// A comment counts as on the layer when it lies in the layer's rectangle in the source page, here
// x 20 to 70 and y 30 to 70 with the far edges left out. Such a comment changes its item and is
// re-expressed in the target's page points; the others come back untouched.
TEST(LayerTransferGeometryTest, CommentsOnTheLayerKeepTheirOffsetFromItsCorner) {
    CanvasNode source = htmlNode("source", 0, 0, 400, 300);
    CanvasNode target = htmlNode("target", 500, 0, 400, 300);
    HTMLLayerTransfer transfer;
    transfer.sourceX = 20;
    transfer.sourceY = 30;
    transfer.x = 580;
    transfer.y = 80;
    transfer.width = 50;
    transfer.height = 40;
    // This is the layer's place on the canvas. Its top edge is 180 + 40 = 220, and the target's
    // top is 300, so the layer's corner is 80 points down and 580 - 500 = 80 points across in the
    // target page.
    const CanvasRect frame{580, 180, 50, 40};
    struct Case {
        const char* name;
        CanvasPoint at;
        bool moves;
        CanvasPoint expected;
    };
    // Worked through for the first case: the comment at (25, 37) is (5, 7) from the layer's corner
    // at (20, 30), so it lands at (80 + 5, 80 + 7) = (85, 87). The edge cases sit exactly at 20 +
    // 50 = 70 and 30 + 40 = 70 and stay with the source.
    const Case cases[] = {
        {"inside", {25, 37}, true, {580 + 5 - 500, 300 - 220 + 7}},
        {"on the top-left corner", {20, 30}, true, {80, 80}},
        {"on the right edge", {70, 40}, false, {70, 40}},
        {"on the bottom edge", {30, 70}, false, {30, 70}},
        {"outside", {200, 200}, false, {200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasComment comment = commentAt(source.id, c.at.x, c.at.y);
        auto carried = geometry::carryComments({comment}, source.id, false, transfer, frame, target);
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_EQ(carried[0].itemID, c.moves ? target.id : source.id);
        EXPECT_EQ((CanvasPoint{carried[0].x, carried[0].y}), c.expected);
        EXPECT_EQ(carried[0].text, "note");
    }
    // A frame given upside down reads as its standardized rectangle.
    CanvasComment inside = commentAt(source.id, 25, 37);
    auto upright = geometry::carryComments({inside}, source.id, false, transfer, frame, target);
    // The height of -40 from y 220 spans 180 to 220, the same area as the upright frame, so the
    // top edge used for the offset must come from the standardized rectangle and not from y plus
    // height.
    auto flipped = geometry::carryComments({inside}, source.id, false, transfer, {580, 220, 50, -40}, target);
    EXPECT_EQ(upright[0].x, flipped[0].x);
    EXPECT_EQ(upright[0].y, flipped[0].y);
}

// The true argument says the whole source item is moving. A comment of a different item is still
// returned, unchanged and in its old place in the list, so the result can replace the full comment
// list.
TEST(LayerTransferGeometryTest, AWholeSourceTakesAllItsCommentsAndTinyTargetsAreNotDividedBy) {
    CanvasNode source = htmlNode("source", 0, 0, 100, 100);
    CanvasNode other = htmlNode("other", 0, 0, 100, 100);
    CanvasNode tiny = htmlNode("tiny", 10, 10, 0.5, 0.5);
    HTMLLayerTransfer transfer;
    transfer.width = 100;
    transfer.height = 100;
    auto carried = geometry::carryComments({commentAt(source.id, 90, 90), commentAt(other.id, 1, 1)},
                                           source.id, true, transfer, {10, 10, 100, 100}, tiny);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].itemID, tiny.id);
    // The target is half a point wide and high. Dividing by 0.5 would double the position, so
    // equal values show that the divisor is held at 1 for a target smaller than that.
    EXPECT_EQ(carried[0].normalizedX, carried[0].x);
    EXPECT_EQ(carried[0].normalizedY, carried[0].y);
    EXPECT_EQ(carried[1].itemID, other.id);
}

// A source frame at (0, 0) and a destination frame at (500, 0), both 400 by
// 300, whose page editors are fakes the test answers.
class CanvasLayerTransferTest : public CanvasCoreTest {
  protected:
    // The prepare hook has to be set before the frames are added, because it gives a new view its
    // FakeBridge and bridgeOf dereferences that pointer. The views made later to host a page out
    // of sight get theirs the same way.
    CanvasLayerTransferTest() {
        surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot& before, const std::string& name) {
            edits.emplace_back(before, name);
        };
        hooks.onDesignEditorError = [this](const Uuid& id, const std::string& message) {
            errors.emplace_back(id, message);
        };
        hooks.onLayerTransferComplete = [this] { ++completions; };
        source = add(htmlNode("source", 0, 0, 400, 300));
        destination = add(htmlNode("destination", 500, 0, 400, 300));
    }

    // Needs a view that is mounted for the item. For a frame off the screen, take the bridge from
    // surface.made instead.
    FakeBridge& bridgeOf(const Uuid& id) { return *view(id).bridge; }
    // Returns a copy, so a value fetched before a step does not follow later changes to the model.
    // A missing id throws, which fails the test at once instead of comparing an empty item.
    CanvasNode item(const Uuid& id) const {
        for (const auto& node : model.allItems())
            if (node.id == id) return node;
        throw std::runtime_error("no item " + id.toString());
    }
    // The reference points to one static string that the next call overwrites, whatever id is
    // passed. Copy the result into a std::string to keep it across calls, as the tests do with
    // sourceHTML. The item must hold HTML content, since the result of htmlContent is dereferenced
    // unchecked.
    const std::string& htmlOf(const Uuid& id) const {
        static std::string stored;
        stored = htmlContent(item(id))->html;
        return stored;
    }
    // The layer started at (20, 30) in the source page and is released with
    // its corner at page point `at`, the pointer 20 points right and down of it.
    HTMLLayerTransfer layerAt(CanvasPoint at) const {
        HTMLLayerTransfer transfer;
        transfer.id = "layer-1";
        transfer.name = "Badge";
        transfer.kind = HTMLCanvasKind::shape;
        transfer.html = "<div id=\"badge\"></div>";
        transfer.styles = ".badge{color:red}";
        transfer.sourceHTML = "<!DOCTYPE html>\n<html><body>without the layer</body></html>";
        transfer.sourceX = 20;
        transfer.sourceY = 30;
        transfer.x = at.x;
        transfer.y = at.y;
        transfer.width = 50;
        transfer.height = 40;
        transfer.clientX = at.x + 20;
        transfer.clientY = at.y + 20;
        return transfer;
    }
    // Answers the two stages in their order: the import is requested only after readiness
    // succeeds. The bridge must hold one unanswered wait and no earlier import. A failed ASSERT
    // here returns from this helper only, so the calling test goes on to its own checks.
    void answerImport(const Uuid& id, HTMLLayerImport answer) {
        FakeBridge& bridge = bridgeOf(id);
        ASSERT_EQ(bridge.readinessWaits.size(), 1u);
        bridge.readinessWaits.front()({});
        ASSERT_EQ(bridge.imports.size(), 1u);
        bridge.imports.front().done(std::move(answer));
    }

    Uuid source;
    Uuid destination;
    // Pairs the canvas as it was before the step with the step's name. One entry is one undo step,
    // so the size shows whether a move was split or not recorded.
    std::vector<std::pair<CanvasEditSnapshot, std::string>> edits;
    // The id is that of the item the layer came from, not of the destination that failed.
    std::vector<std::pair<Uuid, std::string>> errors;
    // Counts successful transfers; a failed one reports an error and leaves this as it was.
    int completions = 0;
};

TEST_F(CanvasLayerTransferTest, ALayerDroppedOnEmptyCanvasBecomesAnItemOfItsOwnInOneStep) {
    auto comment = model.addComment(source, {25, 35}, "on the layer");
    ASSERT_TRUE(comment);
    // Taken after the comment is added, so that the comment belongs to the state the undo step
    // must restore.
    CanvasEditSnapshot before = model.snapshot();
    bridgeOf(source).onLayerDragBegin();
    // x -220 lies left of both frames, so no page has to be asked and the move is finished when
    // this call returns. The layer's bottom edge is at canvas y 300 - 80 - 40 = 180.
    bridgeOf(source).onLayerDrop(layerAt({-220, 80}));

    ASSERT_EQ(model.allItems().size(), 3u);
    const CanvasNode& made = model.allItems().back();
    EXPECT_EQ(made.title, "Badge");
    EXPECT_EQ(made.canvasKind, HTMLCanvasKind::shape);
    EXPECT_EQ((CanvasRect{made.x, made.y, made.width, made.height}), (CanvasRect{-220, 180, 50, 40}));
    EXPECT_EQ(made.pageID, model.selectedPageID());
    ASSERT_TRUE(htmlContent(made));
    EXPECT_NE(htmlContent(made)->html.find("<div id=\"badge\"></div>"), std::string::npos);
    EXPECT_NE(htmlContent(made)->html.find(".badge{color:red}"), std::string::npos);
    EXPECT_EQ(htmlOf(source), "<!DOCTYPE html>\n<html><body>without the layer</body></html>");
    EXPECT_EQ(core->selectedID(), made.id);

    ASSERT_EQ(model.comments().size(), 1u);
    EXPECT_EQ(model.comments()[0].itemID, made.id);
    // The comment at (25, 35) was (5, 5) from the layer's corner at (20, 30). The new item starts
    // at that corner, so the offset becomes its position.
    EXPECT_EQ(model.comments()[0].x, 5);
    EXPECT_EQ(model.comments()[0].y, 5);

    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move layer to canvas");
    EXPECT_TRUE(edits[0].first == before) << "the undo step restores the canvas before the drag";
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(core->transferInProgress());
}

TEST_F(CanvasLayerTransferTest, ALayerDroppedOnAFrameIsPlacedByItsPageAndSelectedThere) {
    CanvasEditSnapshot before = model.snapshot();
    bridgeOf(source).onLayerDragBegin();
    // The pointer is at canvas x 600, inside the destination's 500 to 900. The transfer now stays
    // open across two callbacks, and the model must not change before the second one.
    bridgeOf(source).onLayerDrop(layerAt({580, 80}));
    ASSERT_TRUE(core->transferInProgress());
    ASSERT_EQ(bridgeOf(destination).imports.size(), 0u) << "the page's editor is made ready first";

    bridgeOf(destination).readinessWaits.front()({});
    ASSERT_EQ(bridgeOf(destination).imports.size(), 1u);
    const auto& request = bridgeOf(destination).imports.front();
    // The layer's corner and the pointer in the destination page's points.
    EXPECT_EQ(request.origin, (CanvasPoint{80, 80}));
    EXPECT_EQ(request.drop, (CanvasPoint{100, 100}));
    EXPECT_FALSE(request.rootOnly);
    EXPECT_EQ(request.transfer.name, "Badge");

    // A second drop while the first waits is dropped without a trace.
    bridgeOf(source).onLayerDrop(layerAt({-220, 80}));
    EXPECT_EQ(model.allItems().size(), 2u);

    bridgeOf(destination)
        .imports.front()
        .done(HTMLLayerImport{"<html>with the layer</html>", std::nullopt, "n-7"});
    EXPECT_EQ(htmlOf(destination), "<html>with the layer</html>");
    EXPECT_EQ(htmlOf(source), "<!DOCTYPE html>\n<html><body>without the layer</body></html>");
    EXPECT_EQ(model.allItems().size(), 2u);
    EXPECT_EQ(core->selectedID(), destination);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move layer into frame");
    EXPECT_TRUE(edits[0].first == before);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(core->transferInProgress());
    // The id in the import's answer names the layer inside its new page. The select command
    // follows from it, so the page shows the moved layer as selected as well as the frame.
    EXPECT_EQ(bridgeOf(destination).calls.back(), "command:select id=n-7");
}

TEST_F(CanvasLayerTransferTest, ADesignPageTakesTheImportAsItsEditsAndKeepsItsSource) {
    Uuid page = add(designPageNode("page", 0, 400, 400, 300));
    // The page spans canvas y 400 to 700, above the source. Page y -300 is canvas y 300 + 300 =
    // 600, and the pointer at page y -280 is canvas y 580, inside the page.
    HTMLLayerTransfer transfer = layerAt({100, -300});
    bridgeOf(source).onLayerDrop(transfer);
    answerImport(page, HTMLLayerImport{"<html/>", R"({"version":1,"nodes":[],"removed":[]})", std::nullopt});
    CanvasNode stored = item(page);
    // For a design page the edits string from the answer is stored, not the HTML beside it, and
    // the slug survives.
    EXPECT_EQ(stored.designEdits, R"({"version":1,"nodes":[],"removed":[]})");
    EXPECT_EQ(designPageContent(stored)->slug, "page");
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(CanvasLayerTransferTest, AFailedTransferLeavesTheCanvasAsItWasAndSaysWhy) {
    struct Case {
        const char* name;
        bool failReadiness;
        bool editWhileWaiting;
        std::string expected;
    };
    // One case fails before the import is requested, the other after it was answered properly. In
    // the second, the rename makes the canvas differ from what the move began with, and applying
    // the answer then could overwrite it.
    const Case cases[] = {
        {"page not ready", true, false, "Could not move this layer: The frame editor did not become ready."},
        {"canvas changed meanwhile", false, true,
         "Could not move this layer: The canvas changed while the layer was moving, so nothing was moved. "
         "Try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edits.clear();
        errors.clear();
        FakeBridge& target = bridgeOf(destination);
        // The fake keeps answered requests, and both cases share one fixture. Without clearing,
        // front() would answer the request of the previous case.
        target.readinessWaits.clear();
        target.imports.clear();
        std::string sourceHTML = htmlOf(source);
        bridgeOf(source).onLayerDrop(layerAt({580, 80}));
        if (c.failReadiness) {
            target.readinessWaits.front()(
                std::unexpected(Error{"The frame editor did not become ready.", ""}));
        } else {
            target.readinessWaits.front()({});
            if (c.editWhileWaiting) model.updateTitle(source, "renamed meanwhile");
            target.imports.front().done(HTMLLayerImport{"<html>with</html>", std::nullopt, std::nullopt});
        }
        EXPECT_EQ(htmlOf(source), sourceHTML);
        EXPECT_EQ(htmlOf(destination), "<main></main>");
        EXPECT_TRUE(edits.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, source);
        EXPECT_EQ(errors[0].second, c.expected);
        EXPECT_FALSE(core->transferInProgress());
        if (c.editWhileWaiting) {
            EXPECT_EQ(item(source).title, "renamed meanwhile") << "the edit is kept";
        }
    }
    EXPECT_EQ(completions, 0);
}

TEST_F(CanvasLayerTransferTest, AnImportArrivingForAnotherDocumentChangesNothing) {
    bridgeOf(source).onLayerDrop(layerAt({580, 80}));
    FakeBridge& target = bridgeOf(destination);
    target.readinessWaits.front()({});
    // The callback is moved out first because replacing the document takes the frames away, and
    // the answer must still be deliverable afterwards.
    auto pending = std::move(target.imports.front().done);
    model.replace("Another");
    pending(HTMLLayerImport{"<html>with</html>", std::nullopt, std::nullopt});
    EXPECT_TRUE(model.allItems().empty());
    EXPECT_TRUE(edits.empty());
    // Unlike an edit to the same canvas, a changed document ends the move silently: there is no
    // source item left to report the error on.
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(core->transferInProgress());
}

// A page renamed and the canvas globals changed through the tab's store (by
// the person, an agent or a collaborator) while the layer is on its way.
TEST_F(CanvasLayerTransferTest, PagesAndGlobalsChangedWhileALayerTravelsStayAsTheyWereChanged) {
    RecordingCanvasView storeView;
    auto store = AppStore::create(AppStoreServices{
        .model = model,
        .canvasView = storeView,
        .queue = queue,
        .workspaceService = WorkspaceService::create({.queue = queue}),
        .agentConversation = nullptr,
        .makeWorkspaceDocuments = {},
    });
    // Replaces the fixture's recorder, so steps go to the store's history and the edits vector
    // stays empty in this test.
    hooks.onDocumentEdit = [&](const CanvasEditSnapshot& before, const std::string& name) {
        store->registerCanvasEdit(before, name);
    };
    const Uuid page = model.selectedPageID();
    std::string sourceHTML = htmlOf(source);
    bridgeOf(source).onLayerDrop(layerAt({580, 80}));
    // A page title and the globals are outside what the move touches, so changing them does not
    // abandon it, whereas renaming an item does.
    store->renamePage(page, "Checkout");
    ASSERT_TRUE(store->changeCanvasTheme({{"theme", "dark"}}));
    answerImport(destination, HTMLLayerImport{"<html>with the layer</html>", std::nullopt, std::nullopt});

    auto pageTitle = [&] { return model.pages().front().title; };
    EXPECT_EQ(htmlOf(destination), "<html>with the layer</html>");
    EXPECT_EQ(pageTitle(), "Checkout");
    EXPECT_EQ(model.globals(), (StringMap{{"theme", "dark"}}));
    // The move began before the rename and the theme change but is registered when the import is
    // answered, so it is the newest step and the first to be undone.
    EXPECT_EQ(store->history().undoActionName(), "Move layer into frame");

    // Undoing the move takes back the layer only; the other steps stay theirs.
    store->undo();
    EXPECT_EQ(htmlOf(destination), "<main></main>");
    EXPECT_EQ(htmlOf(source), sourceHTML);
    EXPECT_EQ(pageTitle(), "Checkout");
    EXPECT_EQ(model.globals(), (StringMap{{"theme", "dark"}}));
    EXPECT_EQ(store->history().undoActionName(), "Change canvas theme");
    store->undo();
    EXPECT_TRUE(model.globals().empty());
    store->undo();
    EXPECT_EQ(pageTitle(), "Page 1");
    // Three steps were undone, so three redos are needed: the rename, the theme, then the move.
    store->redo();
    store->redo();
    store->redo();
    EXPECT_EQ(htmlOf(destination), "<html>with the layer</html>");
    EXPECT_EQ(pageTitle(), "Checkout");
    EXPECT_EQ(model.globals(), (StringMap{{"theme", "dark"}}));
}

TEST_F(CanvasLayerTransferTest, AnHTMLItemReleasedOverAFrameGoesIntoItWithItsComments) {
    Uuid loose = add(textLayer("Caption", 0, 400, 80, 20));
    ASSERT_TRUE(model.addComment(loose, {4, 6}, "on the caption"));
    CanvasEditSnapshot before = model.snapshot();
    // Released with the pointer over the destination.
    CanvasPoint origin = core->camera().toView(CanvasPoint{560, 100});
    // The pointer decides which frame takes the item, while the origin passed to onMove decides
    // where it lands. Both are view coordinates, hence the conversion through the camera.
    surface.eventLocation = core->camera().toView(CanvasPoint{570, 110});
    view(loose).callbacks.onMove(loose, origin);

    EXPECT_EQ(item(loose).y, 400) << "the model keeps the item until the page has answered";
    FakeBridge& moved = bridgeOf(loose);
    ASSERT_EQ(moved.readinessWaits.size(), 1u);
    moved.readinessWaits.front()({});
    ASSERT_EQ(moved.exports.size(), 1u);
    EXPECT_EQ(moved.calls.back(), "exportCanvasItem");
    // Stands for the answer of the item's own page. Its name "Badge" and its shape kind differ
    // from the item's title and text kind on purpose, to show that the item's values are the ones
    // passed on.
    HTMLLayerTransfer exported = layerAt({0, 0});
    exported.width = 80;
    exported.height = 20;
    moved.exports.front()(exported);

    ASSERT_EQ(bridgeOf(destination).readinessWaits.size(), 1u);
    bridgeOf(destination).readinessWaits.front()({});
    const auto& request = bridgeOf(destination).imports.front();
    EXPECT_EQ(request.transfer.name, "Caption") << "the item's own title names the layer";
    EXPECT_EQ(request.transfer.kind, HTMLCanvasKind::text);
    // The item's top edge is at canvas y 100 + 20 = 120, so its corner is (560 - 500, 300 - 120) =
    // (60, 180). The pointer at (570, 110) gives (70, 190).
    EXPECT_EQ(request.origin, (CanvasPoint{60, 180}));
    EXPECT_EQ(request.drop, (CanvasPoint{70, 190}));
    request.done(HTMLLayerImport{"<html>caption inside</html>", std::nullopt, std::nullopt});

    EXPECT_EQ(model.allItems().size(), 2u);
    EXPECT_EQ(htmlOf(destination), "<html>caption inside</html>");
    ASSERT_EQ(model.comments().size(), 1u);
    EXPECT_EQ(model.comments()[0].itemID, destination);
    // The comment at (4, 6) keeps its offset from the item's corner: 60 + 4 and 180 + 6. The
    // exported sourceX and sourceY of 20 and 30 are not subtracted, because the whole item moves.
    EXPECT_EQ(model.comments()[0].x, 64);
    EXPECT_EQ(model.comments()[0].y, 186);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move layer into frame");
    EXPECT_TRUE(edits[0].first == before);
}

TEST_F(CanvasLayerTransferTest, AnHTMLItemReleasedOverEmptyCanvasOrRefusedByItsPageIsAPlainMove) {
    Uuid loose = add(textLayer("Caption", 0, 400, 80, 20));
    surface.eventLocation = core->camera().toView(CanvasPoint{-500, -500});
    view(loose).callbacks.onMove(loose, core->camera().toView(CanvasPoint{-510, -510}));
    EXPECT_EQ(item(loose).x, -510);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move canvas layer");
    // With no frame under the pointer the item's page is not consulted, and the move is applied
    // directly.
    EXPECT_TRUE(bridgeOf(loose).readinessWaits.empty());

    // Over a frame, but the item's page cannot export it.
    surface.eventLocation = core->camera().toView(CanvasPoint{570, 110});
    view(loose).callbacks.onMove(loose, core->camera().toView(CanvasPoint{560, 100}));
    bridgeOf(loose).readinessWaits.front()({});
    bridgeOf(loose).exports.front()(std::unexpected(Error{"This layer cannot be moved", ""}));
    // A refusal leaves the item where the earlier move put it, not at the 560 where it was
    // released, and adds no undo step.
    EXPECT_EQ(item(loose).x, -510);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              (std::pair<Uuid, std::string>{loose, "Could not move this layer: This layer cannot be moved"}));
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(CanvasLayerTransferTest, ADestinationOffTheCanvasIsHostedOutOfSightAndLetGo) {
    Uuid far = add(storyNode("far", 9000, 0, 400, 300));
    // Off screen, a story is live only until its still is taken.
    if (mounted(far)) deliverThumbnail(far);
    ASSERT_FALSE(mounted(far));
    std::size_t viewsBefore = surface.made.size();
    // The destination is named explicitly, so the drop point of (0, 0) does not choose the frame.
    core->transferLayer(layerAt({0, 0}), source, false, {0, 0, 50, 40}, {0, 0}, model.snapshot(), far);
    ASSERT_EQ(surface.made.size(), viewsBefore + 1);
    // The list of made views holds weak references. Keeping this shared pointer lets the test read
    // the release count after the core has let the view go.
    auto host = surface.made.back().lock();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->setup.snapshotWorker);
    EXPECT_FALSE(surface.containsSubview(*host)) << "the hosting view is never shown";
    // The readiness request for a hosted page is made from queued work, so the bridge has no wait
    // to answer until the queue has run.
    queue.runPending();
    ASSERT_EQ(host->bridge->readinessWaits.size(), 1u);
    host->bridge->readinessWaits.front()({});
    const auto& request = host->bridge->imports.front();
    EXPECT_TRUE(request.rootOnly);
    // The 50 by 40 layer in the 400 by 300 page leaves (400 - 50) / 2 = 175 and (300 - 40) / 2 =
    // 130.
    EXPECT_EQ(request.origin, (CanvasPoint{175, 130})) << "centred in the page";
    request.done(HTMLLayerImport{"<html>far</html>", "{\"nodes\":[1]}", std::nullopt});
    EXPECT_EQ(item(far).designEdits, "{\"nodes\":[1]}");
    EXPECT_EQ(host->releases, 1);
    EXPECT_FALSE(core->transferInProgress());
}

TEST_F(CanvasLayerTransferTest, ALayerDraggedOverTheCanvasShowsItsOutlineAndTheFrameThatWouldTakeIt) {
    FakeBridge& bridge = bridgeOf(source);
    const CanvasRect layer{20, 30, 50, 40};
    bridge.onLayerDragPreviewStart(layer);
    bridge.onLayerDragPreviewUpdate(layer, {100, 100});
    EXPECT_FALSE(core->layerDragPreviewFrame()) << "still over its own page";
    EXPECT_FALSE(core->layerDragTargetFrame());

    const CanvasRect outside{580, 80, 50, 40};
    // The preview takes page points of the source and reports view coordinates. The outline
    // follows the rectangle, whose canvas form is (580, 180, 50, 40), and the highlight follows
    // the pointer at canvas (600, 200).
    bridge.onLayerDragPreviewUpdate(outside, {600, 100});
    EXPECT_EQ(core->layerDragPreviewFrame(), core->camera().toView(CanvasRect{580, 180, 50, 40}));
    EXPECT_EQ(core->layerDragTargetFrame(), core->screenRect(item(destination)));

    // The rectangle is still over the destination; moving only the pointer to x -300 is enough to
    // drop the highlight.
    bridge.onLayerDragPreviewUpdate(outside, {-300, 100});
    EXPECT_TRUE(core->layerDragPreviewFrame());
    EXPECT_FALSE(core->layerDragTargetFrame()) << "empty canvas receives no highlight";

    bridge.onLayerDragPreviewEnd();
    EXPECT_FALSE(core->layerDragPreviewFrame());
    bridge.onLayerDragPreviewUpdate(outside, {600, 100});
    EXPECT_FALSE(core->layerDragPreviewFrame()) << "updates after the end are ignored";
}

TEST_F(CanvasLayerTransferTest, TheLayersPanelMovesALayerIntoTheCentreOfAnotherFrame) {
    Uuid web = add(webNode("web", 0, -400, 400, 300));
    EXPECT_FALSE(core->moveLayerFromSidebar("layer-1", source, source)) << "its own frame";
    EXPECT_FALSE(core->moveLayerFromSidebar("layer-1", source, web)) << "a web page takes no layers";
    EXPECT_FALSE(core->moveLayerFromSidebar("layer-1", Uuid::random(), destination)) << "no such source";

    // A true result means the move has started. Later failures arrive through the error hook,
    // after the source page has been asked to export the layer.
    ASSERT_TRUE(core->moveLayerFromSidebar("layer-1", source, destination));
    FakeBridge& from = bridgeOf(source);
    EXPECT_EQ(from.calls.back(), "exportLayer:layer-1");
    from.exports.front()(layerAt({20, 30}));
    ASSERT_EQ(bridgeOf(destination).readinessWaits.size(), 1u);
    bridgeOf(destination).readinessWaits.front()({});
    const auto& request = bridgeOf(destination).imports.front();
    EXPECT_TRUE(request.rootOnly);
    // The exported position of (20, 30) is not used. The layer is centred in the destination, and
    // the drop point is the page's middle, 400 / 2 and 300 / 2.
    EXPECT_EQ(request.origin, (CanvasPoint{175, 130}));
    EXPECT_EQ(request.drop, (CanvasPoint{200, 150}));
    EXPECT_FALSE(core->moveLayerFromSidebar("layer-2", source, destination)) << "one move at a time";
    request.done(HTMLLayerImport{"<html>moved</html>", std::nullopt, std::nullopt});
    EXPECT_EQ(htmlOf(destination), "<html>moved</html>");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move layer into frame");
}

TEST_F(CanvasLayerTransferTest, ALayersPanelMoveWhoseTargetWentBecomesAnItemWhereTheTargetWas) {
    ASSERT_TRUE(core->moveLayerFromSidebar("layer-1", source, destination));
    // The target goes after the request but before the export is answered, so its position must
    // have been kept from the start of the move.
    model.remove({destination});
    bridgeOf(source).exports.front()(layerAt({20, 30}));
    const CanvasNode& made = model.allItems().back();
    EXPECT_EQ(made.title, "Badge");
    // The centre of the former frame: 500 + (400 - 50) / 2 = 675 and 0 + (300 - 40) / 2 = 130.
    EXPECT_EQ((CanvasRect{made.x, made.y, made.width, made.height}), (CanvasRect{675, 130, 50, 40}));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].second, "Move layer to canvas");

    // A refusal of the page ends the move with a message.
    ASSERT_TRUE(core->moveLayerFromSidebar("root", source, made.id) == false);
    Uuid other = add(htmlNode("other", 1000, 0, 400, 300));
    ASSERT_TRUE(core->moveLayerFromSidebar("root", source, other));
    // The answered export of "layer-1" is still at the front of the fake's list, so the new
    // request is the last one.
    bridgeOf(source).exports.back()(std::unexpected(Error{"This layer cannot be moved", ""}));
    // One error in total also shows that the vanished target earlier was handled without reporting
    // any.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Could not move this layer: This layer cannot be moved");
}

} // namespace
} // namespace morvex::test
