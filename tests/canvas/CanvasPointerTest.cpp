/*
 * Plays pointer presses, drags and releases into the canvas core and checks what comes of them: a
 * drawn item, a selection, a hover, a pan or nothing. The result of mouseDown tells whether the
 * canvas takes the press or leaves it to the item view; its second argument says whether the press
 * is on empty canvas. Fixture hooks collect document edits, tool changes and cursors. Fake bridges
 * act as the page editors, and their snapshot flag as the editor's first report, for which outline
 * removal and text editing wait while the test advances the queue.
 */
#include "canvas/CanvasMarquee.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// The camera maps canvas points to view points one to one, so a press at a
// view point lands on the same canvas point.
class CanvasPointerTest : public CanvasCoreTest {
  protected:
    CanvasPointerTest() {
        core->setCamera(CanvasCamera{1, {0, 0}});
        // Gives a view its page editor as soon as it is made, so an item drawn during a test has
        // one from the start.
        surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot& before, const std::string& name) {
            edits.push_back({before, name});
        };
        hooks.onToolChange = [this](CanvasTool tool) { tools.push_back(tool); };
        core->onCursorChange = [this](std::string_view name) { cursors.emplace_back(name); };
    }

    static PointerInput at(double x, double y, bool shift = false) {
        PointerInput pointer;
        pointer.location = pointer.windowLocation = {x, y};
        pointer.modifiers.shift = shift;
        return pointer;
    }
    // A press, the drag steps and a release, as a gesture on empty canvas.
    void drag(CanvasPoint from, const std::vector<CanvasPoint>& steps, bool shift = false) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(core->mouseDown(at(from.x, from.y, shift), true));
        // Without steps the release falls on the press point, which makes the gesture a click.
        CanvasPoint last = from;
        for (CanvasPoint step : steps) {
            core->mouseDragged(at(step.x, step.y, shift));
            last = step;
        }
        core->mouseUp(at(last.x, last.y, shift));
    }
    std::vector<CanvasNode> itemsAfter(const std::set<Uuid>& known) const {
        std::vector<CanvasNode> added;
        for (const auto& item : model.items())
            if (!known.contains(item.id)) added.push_back(item);
        return added;
    }

    struct Edit {
        CanvasEditSnapshot before;
        std::string name;
    };
    std::vector<Edit> edits;
    std::vector<CanvasTool> tools;
    std::vector<std::string> cursors;
};

TEST_F(CanvasPointerTest, DrawingToolsMakeOneItemOfTheirKindAndSizeAsOneUndoStep) {
    struct Case {
        const char* name;
        CanvasTool tool;
        // Empty for a click, which uses the tool's default size. A drag of only 0.3 across is no
        // click: its item is widened to 1 and keeps the dragged height of 100.
        std::vector<CanvasPoint> steps;
        // Makes both sides as long as the longer one: 60 across and 20 down become 60 by 60, from
        // y 240 to 300.
        bool shift;
        // Canvas y grows upwards, so a click at y 300 puts a frame 120 high at 180 and a text 32
        // high at 268, both with their top edge on the press. A drag spans the press and the last
        // step: (250, 260) gives 50 by 40.
        CanvasRect frame;
        HTMLCanvasKind kind;
        const char* title;
        const char* fill;
    };
    // Every press is at (200, 300); an item's y is its lower edge.
    const std::vector<Case> cases{
        {"text click",
         CanvasTool::text,
         {},
         false,
         {200, 268, 180, 32},
         HTMLCanvasKind::text,
         "Text",
         "data-morvex-kind=\"text\""},
        {"frame click",
         CanvasTool::frame,
         {},
         false,
         {200, 180, 160, 120},
         HTMLCanvasKind::frame,
         "Frame",
         "background:#FFFFFF\">"},
        {"shape click",
         CanvasTool::shape,
         {},
         false,
         {200, 180, 160, 120},
         HTMLCanvasKind::shape,
         "Shape",
         "background:#DADADA;"},
        {"drag down right",
         CanvasTool::frame,
         {{230, 290}, {250, 260}},
         false,
         {200, 260, 50, 40},
         HTMLCanvasKind::frame,
         "Frame",
         "#FFFFFF"},
        {"drag up left",
         CanvasTool::shape,
         {{150, 350}},
         false,
         {150, 300, 50, 50},
         HTMLCanvasKind::shape,
         "Shape",
         "#DADADA"},
        {"a fraction of a point",
         CanvasTool::text,
         {{200.3, 400}},
         false,
         {200, 300, 1, 100},
         HTMLCanvasKind::text,
         "Text",
         "Text</p>"},
        {"shift makes a square",
         CanvasTool::shape,
         {{260, 280}},
         true,
         {200, 240, 60, 60},
         HTMLCanvasKind::shape,
         "Shape",
         "#DADADA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Items of earlier cases stay in the model, so the new one is found by what was there
        // before.
        std::set<Uuid> known;
        for (const auto& item : model.items())
            known.insert(item.id);
        edits.clear();
        core->setTool(c.tool);
        // Taken after the tool is chosen, because the undo snapshot must match the document just
        // before the press.
        CanvasEditSnapshot before = model.snapshot();

        drag({200, 300}, c.steps, c.shift);

        auto added = itemsAfter(known);
        ASSERT_EQ(added.size(), 1u);
        const CanvasNode& item = added.front();
        EXPECT_EQ((CanvasRect{item.x, item.y, item.width, item.height}), c.frame);
        EXPECT_EQ(item.canvasKind, c.kind);
        EXPECT_EQ(item.title, c.title);
        ASSERT_TRUE(std::holds_alternative<HTMLArtboardContent>(item.content));
        EXPECT_NE(std::get<HTMLArtboardContent>(item.content).html.find(c.fill), std::string::npos);
        EXPECT_EQ(core->selectedID(), item.id);
        EXPECT_EQ(core->selectedNodeIDs(), std::set<Uuid>{item.id});
        // One drawn item uses the tool up, which is why the loop sets it again for the next case.
        EXPECT_EQ(core->activeTool(), CanvasTool::select);
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits.front().name, "Create object");
        EXPECT_TRUE(edits.front().before == before);
    }
}

TEST_F(CanvasPointerTest, TheOutlineFollowsTheDrawingAndLeavesOutAFramesTitleStrip) {
    core->setTool(CanvasTool::frame);
    ASSERT_TRUE(core->mouseDown(at(200, 300), true));
    core->mouseDragged(at(300, 200));
    auto outline = core->drawingOutline();
    ASSERT_TRUE(outline);
    // No title strip is added to the outline, so it is the same rectangle as for the shape below.
    EXPECT_EQ(outline->frame, (CanvasRect{200, 200, 100, 100}));
    core->mouseUp(at(300, 200));
    // The new item's view is ready at once here, so the outline lingers a
    // moment and goes.
    EXPECT_TRUE(core->drawingOutline());
    // The linger is timed on the queue, so the outline stays until the clock moves.
    queue.advance(std::chrono::milliseconds(40));
    EXPECT_FALSE(core->drawingOutline());

    core->setTool(CanvasTool::shape);
    ASSERT_TRUE(core->mouseDown(at(200, 300), true));
    core->mouseDragged(at(300, 200));
    ASSERT_TRUE(core->drawingOutline());
    EXPECT_EQ(core->drawingOutline()->frame, (CanvasRect{200, 200, 100, 100}));
}

TEST_F(CanvasPointerTest, TheOutlineStaysUntilThePageShowsWhatItsEditorReported) {
    struct Case {
        const char* name;
        bool editorReported;
        bool covered;
        bool outlineGoes;
    };
    const Case cases[] = {
        {"the editor has not reported yet", false, false, false},
        {"the page is still covered", true, true, false},
        {"the page shows its editor's content", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's hook: a new page starts out covered and with an editor that has
        // not reported, so the outline has to wait.
        surface.prepare = [](FakeFrameView& made) {
            made.bridge = std::make_unique<FakeBridge>();
            made.bridge->snapshot = false;
            made.resources.loadingCovered = true;
        };
        core->setTool(CanvasTool::frame);
        drag({200, 300}, {{300, 200}});
        Uuid frame = *core->selectedID();
        queue.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(core->drawingOutline());
        // The outline goes early only when both hold: the editor has reported and the cover is
        // off.
        view(frame).bridge->snapshot = c.editorReported;
        view(frame).resources.loadingCovered = c.covered;
        // Long enough for the core to notice the new state, yet short of the time after which it
        // gives up.
        queue.advance(std::chrono::milliseconds(60));
        EXPECT_EQ(!core->drawingOutline(), c.outlineGoes);
        queue.advance(std::chrono::seconds(5));
        EXPECT_FALSE(core->drawingOutline()) << "a page that never shows gives the outline up";
    }
}

TEST_F(CanvasPointerTest, ANewTextItemStartsEditingItsFirstTextOnceItsPageEditorReports) {
    // Counts the commands sent to an item's editor, so a repeated send shows up as well as a
    // missing one.
    auto firstTextEdits = [this](const Uuid& id) {
        const auto& calls = view(id).bridge->calls;
        return std::count(calls.begin(), calls.end(), "command:editFirstText");
    };
    surface.prepare = [](FakeFrameView& made) {
        made.bridge = std::make_unique<FakeBridge>();
        made.bridge->snapshot = false;
    };
    core->setTool(CanvasTool::text);
    drag({200, 300}, {});
    ASSERT_TRUE(core->selectedID());
    Uuid text = *core->selectedID();
    // Time alone does not send the command; it takes the editor's report.
    queue.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(firstTextEdits(text), 0);
    view(text).bridge->snapshot = true;
    queue.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(firstTextEdits(text), 1);
    // Further waiting shows that the command is sent once and not repeated.
    queue.advance(std::chrono::seconds(3));
    EXPECT_EQ(firstTextEdits(text), 1);

    // Selecting something else before the editor reports forgets the edit.
    core->setTool(CanvasTool::text);
    drag({500, 300}, {});
    Uuid late = *core->selectedID();
    // Sending the command after this would start editing in an item that is no longer selected.
    core->select(text, false);
    view(late).bridge->snapshot = true;
    queue.advance(std::chrono::seconds(3));
    EXPECT_EQ(firstTextEdits(late), 0);

    // A frame gets no such command, even with its editor reporting while it is selected.
    core->setTool(CanvasTool::frame);
    drag({800, 300}, {});
    Uuid frame = *core->selectedID();
    view(frame).bridge->snapshot = true;
    queue.advance(std::chrono::seconds(3));
    EXPECT_EQ(firstTextEdits(frame), 0);
}

TEST_F(CanvasPointerTest, EscapeDropsADrawingInProgressWithoutAnItem) {
    core->setTool(CanvasTool::shape);
    ASSERT_TRUE(core->mouseDown(at(200, 300), true));
    core->mouseDragged(at(260, 260));
    // True means that a gesture was dropped; the second call below finds none and returns false.
    EXPECT_TRUE(core->cancelPointerGesture());
    // The button is still down when the gesture is cancelled, so its release still comes and must
    // not make an item.
    core->mouseUp(at(260, 260));
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(edits.empty());
    EXPECT_FALSE(core->drawingOutline());
    EXPECT_EQ(core->activeTool(), CanvasTool::select);
    EXPECT_FALSE(core->cancelPointerGesture());
}

TEST_F(CanvasPointerTest, AMarqueeSelectsExactlyTheItemsItTouches) {
    // Loose layers have no title strip, so their screen rectangles are their frames.
    auto left = add(textLayer("Left", 100, 100, 100, 100));
    auto right = add(textLayer("Right", 300, 100, 100, 100));
    struct Case {
        const char* name;
        CanvasPoint from;
        CanvasPoint to;
        std::set<Uuid> selected;
    };
    // Left covers x 100 to 200 and Right 300 to 400, both y 100 to 200. Edges count as touched, so
    // a marquee starting at x 200 takes Left, while one from 200.5 to 299.5 falls into the gap.
    const std::vector<Case> cases{
        {"over both", {50, 50}, {450, 250}, {left, right}},
        {"partly over one", {150, 150}, {250, 250}, {left}},
        {"dragged backwards", {350, 150}, {250, 50}, {right}},
        {"only its edge", {200, 150}, {250, 250}, {left}},
        {"just short of an edge", {200.5, 150}, {299.5, 250}, {}},
        {"empty canvas", {500, 500}, {600, 600}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a selected item, so the empty cases show that a marquee clears the selection
        // as well.
        core->select(left, false);
        drag(c.from, {c.to});
        EXPECT_EQ(core->selectedNodeIDs(), c.selected);
        EXPECT_FALSE(core->marqueeFrame());
    }
}

TEST_F(CanvasPointerTest, EveryMarqueeStepReplacesTheSelection) {
    auto left = add(textLayer("Left", 100, 100, 100, 100));
    auto right = add(textLayer("Right", 300, 100, 100, 100));
    ASSERT_TRUE(core->mouseDown(at(50, 50), true));
    core->mouseDragged(at(450, 250));
    EXPECT_EQ(core->selectedNodeIDs(), (std::set<Uuid>{left, right}));
    // With several items selected the primary one is the frontmost, here the one added last.
    EXPECT_EQ(core->selectedID(), right);
    EXPECT_EQ(core->marqueeFrame(), (CanvasRect{50, 50, 400, 200}));
    // Drawing the marquee back in drops Right again, because a step does not add to the earlier
    // ones.
    core->mouseDragged(at(150, 250));
    EXPECT_EQ(core->selectedNodeIDs(), std::set<Uuid>{left});
    core->mouseUp(at(150, 250));
}

TEST_F(CanvasPointerTest, ClickingEmptyCanvasSelectsNothing) {
    auto item = add(textLayer("Layer", 100, 100));
    core->select(item, false);
    std::vector<std::optional<Uuid>> reported;
    // Attached after the first selection, so only what the click causes is collected.
    hooks.onSelectionChange = [&](const std::optional<Uuid>& id) { reported.push_back(id); };
    drag({600, 600}, {});
    EXPECT_TRUE(core->selectedNodeIDs().empty());
    EXPECT_FALSE(core->selectedID());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), std::nullopt);
}

TEST_F(CanvasPointerTest, ShiftClickOnAnItemAddsItToTheSelection) {
    auto a = add(textLayer("A", 100, 100, 100, 100));
    auto b = add(textLayer("B", 300, 100, 100, 100));
    auto c = add(textLayer("C", 500, 100, 100, 100));
    core->select(c, false);

    // Over an item and without Shift the press is the item view's.
    EXPECT_FALSE(core->mouseDown(at(150, 150), false));
    EXPECT_EQ(core->selectedNodeIDs(), std::set<Uuid>{c});

    // With Shift the canvas claims the press even over an item, provided the item is not selected
    // yet.
    EXPECT_TRUE(core->mouseDown(at(150, 150, true), false));
    core->mouseUp(at(150, 150, true));
    EXPECT_EQ(core->selectedNodeIDs(), (std::set<Uuid>{a, c}));
    // The primary item is the frontmost of the set, not the one clicked last.
    EXPECT_EQ(core->selectedID(), c);

    EXPECT_TRUE(core->mouseDown(at(350, 150, true), false));
    core->mouseUp(at(350, 150, true));
    EXPECT_EQ(core->selectedNodeIDs(), (std::set<Uuid>{a, b, c}));

    // A selected item keeps its Shift-presses, for a proportional resize.
    EXPECT_FALSE(core->mouseDown(at(350, 150, true), false));
    EXPECT_EQ(core->selectedNodeIDs(), (std::set<Uuid>{a, b, c}));

    // A drawing tool leaves the press to the item view.
    core->setTool(CanvasTool::text);
    EXPECT_FALSE(core->mouseDown(at(150, 150, true), false));
}

TEST_F(CanvasPointerTest, ThePointerHoversTheTopmostLiveItemExceptWhileCommenting) {
    Uuid below = add(htmlNode("below", 0, 0, 200, 200));
    Uuid above = add(htmlNode("above", 100, 100, 200, 200));
    Uuid apart = add(htmlNode("apart", 600, 0, 100, 100));
    // Hovering applies to live items, so all three have to be mounted before the checks below mean
    // anything.
    ASSERT_TRUE(mounted(below) && mounted(above) && mounted(apart));
    auto centre = [&](const Uuid& id) {
        const CanvasRect& frame = view(id).frame();
        return CanvasPoint{frame.x + frame.width / 2, frame.y + frame.height / 2};
    };
    // Asks the views themselves, so a ring left behind on an earlier item is caught.
    auto hovered = [&] {
        std::vector<Uuid> ids;
        for (const auto& id : {below, above, apart})
            if (view(id).isLayerHovered()) ids.push_back(id);
        return ids;
    };
    const CanvasRect& a = view(above).frame();
    const CanvasRect& b = view(below).frame();
    // The middle of the shared area: on each axis halfway between the larger of the near edges and
    // the smaller of the far edges. It is worked out from the view frames because the pointer
    // moves in view coordinates.
    CanvasPoint overlap{(std::max(a.x, b.x) + std::min(a.x + a.width, b.x + b.width)) / 2,
                        (std::max(a.y, b.y) + std::min(a.y + a.height, b.y + b.height)) / 2};

    core->pointerMoved(overlap);
    EXPECT_EQ(core->pointerHoveredItemID(), above) << "the later item lies on top";
    EXPECT_EQ(hovered(), std::vector<Uuid>{above});
    core->pointerMoved(centre(apart));
    EXPECT_EQ(hovered(), std::vector<Uuid>{apart}) << "one ring at a time";
    core->pointerMoved(std::nullopt);
    EXPECT_TRUE(hovered().empty()) << "the pointer left the canvas";

    // Hovers the item first, so that comment mode has a ring to take away.
    core->pointerMoved(centre(apart));
    core->setTool(CanvasTool::comment);
    core->pointerMoved(centre(apart));
    EXPECT_FALSE(core->pointerHoveredItemID()) << "comment mode shows no item hover";
    EXPECT_TRUE(hovered().empty());
}

TEST_F(CanvasPointerTest, HandModeTurnsAnyPressIntoAPan) {
    auto item = add(textLayer("Layer", 100, 100));
    KeyInput hand;
    hand.characters = "h";
    ASSERT_TRUE(core->keyDown(hand));
    // Over an item too: the press pans instead of reaching the item view.
    EXPECT_TRUE(core->mouseDown(at(150, 110), false));
    core->mouseDragged(at(190, 80));
    // The pan adds the pointer's way, 190 - 150 and 80 - 110, to a translation of zero.
    EXPECT_EQ(core->camera().translation, (CanvasPoint{40, -30}));
    core->mouseUp(at(190, 80));
    // The open hand after the release shows that hand mode outlasts the press.
    EXPECT_EQ(cursors.back(), CanvasCursor::openHand);
    EXPECT_FALSE(core->selectedID());
    EXPECT_EQ(model.items().size(), 1u);
    (void)item;

    // Choosing a tool ends hand mode, and a press over an item goes to its view again.
    core->setTool(CanvasTool::select);
    EXPECT_FALSE(core->handMode());
    EXPECT_FALSE(core->mouseDown(at(150, 110), false));
}

TEST_F(CanvasPointerTest, PressesDoNothingWhileTheFileIsInQuestion) {
    auto item = add(textLayer("Layer", 100, 100));
    core->select(item, false);
    core->setTool(CanvasTool::frame);
    model.fileSync().pause(DocumentFileSync::State::conflict);
    // The press is still taken, so it is not passed on to a view; it just has no effect through
    // drag and release.
    EXPECT_TRUE(core->mouseDown(at(600, 600), true));
    core->mouseDragged(at(700, 500));
    core->mouseUp(at(700, 500));
    EXPECT_EQ(model.items().size(), 1u);
    // The earlier selection survives, although a press on empty canvas would otherwise clear it.
    EXPECT_EQ(core->selectedID(), item);
    EXPECT_TRUE(edits.empty());
    model.fileSync().stop();
}

TEST_F(CanvasPointerTest, SetToolTellsPageEditorsOnlyWhatChangedAndReportsEveryTime) {
    auto item = add(htmlNode("Frame", 100, 100));
    FakeBridge& bridge = *view(item).bridge;
    std::vector<bool> commentModes;
    hooks.onCommentModeChange = [&](bool on) { commentModes.push_back(on); };
    struct Case {
        CanvasTool tool;
        const char* editorTool;
        bool commentMode;
        const char* cursor;
    };
    // Text comes twice to show that the editor is told nothing the second time while the hook
    // still reports. Comment and select both reach the editor as move, so going from one to the
    // other sends nothing.
    const std::vector<Case> cases{
        {CanvasTool::text, "text", false, CanvasCursor::textBeam},
        {CanvasTool::text, "text", false, CanvasCursor::textBeam},
        {CanvasTool::shape, "shape", false, CanvasCursor::crosshair},
        {CanvasTool::comment, "move", true, CanvasCursor::comment},
        {CanvasTool::select, "move", false, CanvasCursor::arrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.tool));
        bridge.calls.clear();
        tools.clear();
        commentModes.clear();
        // The editor's tool before the change decides whether one call or none is expected.
        std::string before = bridge.tool;
        core->setTool(c.tool);
        EXPECT_EQ(core->activeTool(), c.tool);
        EXPECT_EQ(bridge.tool, c.editorTool);
        EXPECT_EQ(bridge.calls.size(), before == c.editorTool ? 0u : 1u);
        EXPECT_EQ(tools, std::vector<CanvasTool>{c.tool});
        EXPECT_EQ(commentModes, std::vector<bool>{c.commentMode});
        EXPECT_EQ(core->commentMode(), c.commentMode);
        EXPECT_EQ(view(item).commentMode(), c.commentMode);
        EXPECT_EQ(cursors.back(), c.cursor);
    }
}

TEST_F(CanvasPointerTest, AcceptEditorToolTakesOverKnownToolsWithoutSendingThemBack) {
    auto item = add(htmlNode("Frame", 100, 100));
    FakeBridge& bridge = *view(item).bridge;
    // Drops the calls made while mounting, so the last check sees only what the editor's own
    // reports cause.
    bridge.calls.clear();
    struct Case {
        const char* name;
        CanvasTool expected;
        bool reported;
    };
    // A tool that is already active is accepted without a report. The editor cannot switch the
    // canvas to comment mode, and an unknown name leaves the tool as it was; move is the editor's
    // name for select.
    const std::vector<Case> cases{
        {"frame", CanvasTool::frame, true},    {"frame", CanvasTool::frame, false},
        {"comment", CanvasTool::frame, false}, {"circle", CanvasTool::frame, false},
        {"move", CanvasTool::select, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools.clear();
        core->acceptEditorTool(c.name);
        EXPECT_EQ(core->activeTool(), c.expected);
        EXPECT_EQ(tools.size(), c.reported ? 1u : 0u);
    }
    EXPECT_TRUE(bridge.calls.empty());
}

TEST(CanvasMarqueeTest, TouchingCountsAndContainmentIsNotNeeded) {
    const CanvasRect item{100, 100, 50, 50};
    struct Case {
        const char* name;
        CanvasRect marquee;
        bool touches;
    };
    // The item spans 100 to 150 on both axes. A marquee ending at 90 + 10 = 100 touches it and one
    // ending at 80 + 19.9 = 99.9 does not; a marquee without height still counts when it crosses
    // the item.
    const std::vector<Case> cases{
        {"inside", {110, 110, 10, 10}, true},     {"around", {0, 0, 500, 500}, true},
        {"left edge", {90, 120, 10, 5}, true},    {"top edge", {120, 150, 5, 10}, true},
        {"corner", {150, 150, 10, 10}, true},     {"left of it", {80, 120, 19.9, 5}, false},
        {"above it", {120, 150.1, 5, 10}, false}, {"a line through it", {90, 125, 100, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marqueeTouches(c.marquee, item), c.touches);
    }
    // The corners may come in any order: the smaller x and y become the origin, (10, 80), and the
    // differences the size.
    EXPECT_EQ(marqueeRect({50, 80}, {10, 100}), (CanvasRect{10, 80, 40, 20}));
}

} // namespace
} // namespace morvex::test
