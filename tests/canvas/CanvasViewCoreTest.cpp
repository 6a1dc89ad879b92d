/*
 * Checks how the canvas core reacts to model changes, layout, window moves, selection, editor
 * commands and tool names. The tests steer a fake surface, whose size and backing scale they set,
 * and a queue that holds scheduled work until runPending, so that work can be counted. Results are
 * read from the core, from handlers that collect reports, or from the calls a fake bridge records.
 * The preview switch is tested apart, without the fixture.
 */
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

class CanvasViewCoreTest : public CanvasCoreTest {};

// Previews are on when the variable is exactly "1" or the setting is true. Either is enough, so
// "0" does not switch off a true setting, and "true" in the variable does not count.
TEST(HTMLComponentPreviewsTest, OnlyOneTurnsThemOnFromTheEnvironment) {
    struct Case {
        const char* environment;
        std::optional<bool> setting;
        bool expected;
    };
    const Case cases[] = {
        {"1", false, true},
        {"1", std::nullopt, true},
        {"0", true, true},
        {"0", std::nullopt, false},
        {nullptr, true, true},
        {nullptr, false, false},
        {"true", std::nullopt, false},
        {"", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.environment ? c.environment : "unset") << " / "
                                        << (c.setting ? (*c.setting ? "true" : "false") : "missing"));
        EXPECT_EQ(htmlComponentPreviewsEnabled(c.environment, c.setting), c.expected);
    }
}

TEST_F(CanvasViewCoreTest, ModelCallbacksChainedByLaterOwnersStillReachTheCanvas) {
    int storeChanges = 0;
    auto previous = model.onChange;
    // Assigning replaces the handler that the canvas relies on, so the wrapper keeps a copy and
    // calls it first. Without that call the added frame would not be mounted.
    model.onChange = [&, previous] {
        if (previous) previous();
        ++storeChanges;
    };
    Uuid a = add(storyNode("A"));
    EXPECT_EQ(storeChanges, 1);
    EXPECT_TRUE(mounted(a));
}

TEST_F(CanvasViewCoreTest, CallbacksOutlivingTheCanvasDoNothing) {
    Uuid a = add(storyNode("A"));
    auto onChange = model.onChange;
    auto held = core->artboards().at(a);
    // The copies are taken while the core lives and called after it is gone. They must then give
    // neutral answers: no link, and true when asked whether an interaction may begin.
    auto callbacks = held->callbacks;
    core.reset();
    onChange();
    callbacks.onSelect(a);
    EXPECT_EQ(callbacks.onCopyLink(a), std::nullopt);
    EXPECT_TRUE(callbacks.canBeginWorkspaceInteraction());
    held.reset();
}

TEST_F(CanvasViewCoreTest, FitWaitsForASizeAndHappensAtLayout) {
    surface.size = {0, 0};
    add(storyNode("A", 0, 0, 100, 100));
    CanvasCamera before = core->camera();
    // A zero size gives nothing to fit into, so the request stays pending and the camera keeps
    // still until a layout finds a real size.
    core->fitAll();
    EXPECT_TRUE(core->pendingFitAll());
    EXPECT_EQ(core->camera(), before);
    surface.size = {1000, 700};
    core->layout();
    EXPECT_FALSE(core->pendingFitAll());
    EXPECT_DOUBLE_EQ(core->camera().scale, 1.5);
}

TEST_F(CanvasViewCoreTest, LayoutSchedulesAReconcileOnlyWhenTheBoundsChange) {
    core->layout();
    queue.runPending();
    EXPECT_EQ(queue.pendingCount(), 0u);
    core->layout();
    EXPECT_EQ(queue.pendingCount(), 0u);
    surface.size = {1200, 700};
    core->layout();
    EXPECT_EQ(queue.pendingCount(), 1u);
    // The panel is already in place here, while the reconcile still waits on the queue.
    EXPECT_EQ(surface.commentsPanel.frame(), core->commentsPanelFrame());
}

TEST_F(CanvasViewCoreTest, GridFollowsTheCamera) {
    core->layout();
    EXPECT_DOUBLE_EQ(core->grid().spacing(), 32 * 0.85);
    EXPECT_DOUBLE_EQ(core->grid().backingScale(), 2) << "outside a window";
    surface.backingScale = 1;
    core->zoom(0.1, {0, 0});
    // A tenth of the starting scale would give 32 * 0.085 = 2.72, so 12 shows a lower limit at
    // work. No layout follows the zoom, which brings the new backing scale to the grid by itself.
    EXPECT_DOUBLE_EQ(core->grid().spacing(), 12);
    EXPECT_DOUBLE_EQ(core->grid().backingScale(), 1);
}

TEST_F(CanvasViewCoreTest, LeavingTheWindowEndsPlayAndRecording) {
    Uuid a = add(storyNode("A"));
    core->setPlayingItem(a);
    core->performance().start();
    core->didMoveToWindow(false);
    EXPECT_FALSE(core->playingItemID());
    EXPECT_FALSE(core->performance().enabled());
    int focus = surface.focusRequests;
    core->didMoveToWindow(true);
    EXPECT_EQ(surface.focusRequests, focus + 1);
}

TEST_F(CanvasViewCoreTest, SelectionReportsInOrderAndMarksViews) {
    Uuid a = add(storyNode("A"));
    Uuid b = add(storyNode("B", 200, 0));
    std::vector<std::string> reports;
    core->presenceHooks.onWorkspacePresenceChange = [&] { reports.push_back("presence"); };
    core->onSelectionSetChange = [&](const std::set<Uuid>& ids) {
        reports.push_back("set:" + std::to_string(ids.size()));
    };
    hooks.onSelectionChange = [&](const std::optional<Uuid>& id) {
        reports.push_back(id ? "primary" : "none");
    };

    core->select(a, true);
    EXPECT_EQ(reports, (std::vector<std::string>{"presence", "set:1", "primary"}));
    EXPECT_TRUE(view(a).isSelected());
    EXPECT_FALSE(view(b).isSelected());

    reports.clear();
    // The random id belongs to no node and is dropped, so three ids are reported as set:2. The
    // primary is reported before the set here, the reverse of select above.
    core->setCanvasSelection({b, a, Uuid::random()});
    EXPECT_EQ(reports, (std::vector<std::string>{"presence", "primary", "set:2"}));
    EXPECT_EQ(core->selectedID(), b) << "the frontmost is primary";
    EXPECT_TRUE(view(a).isSelected());

    core->setCanvasSelection({Uuid::random()});
    EXPECT_FALSE(core->selectedID());
}

TEST_F(CanvasViewCoreTest, SelectFrameResetsThePageEditor) {
    // This has to be set before add, so that the views made for the new nodes get a bridge whose
    // calls can be read.
    surface.prepare = [](FakeFrameView& v) { v.bridge = std::make_unique<FakeBridge>(); };
    Uuid frame = add(htmlNode("frame"));
    Uuid text = add(textLayer("text", 200, 0));
    core->selectFrame(frame);
    EXPECT_EQ(view(frame).bridge->calls.back(), "command:clear");
    core->selectFrame(text);
    EXPECT_EQ(view(text).bridge->calls.back(), "command:selectFirst");
    core->setPlayingItem(text);
    // Counted after play starts, so that only the hover command could change the number.
    std::size_t calls = view(text).bridge->calls.size();
    core->sendDesignEditorCommand(text, "hover", {{"id", "x"}});
    EXPECT_EQ(view(text).bridge->calls.size(), calls) << "a playing item takes no editor commands";
}

TEST_F(CanvasViewCoreTest, AcceptEditorToolReportsOnlyChanges) {
    std::vector<CanvasTool> reported;
    hooks.onToolChange = [&](CanvasTool tool) { reported.push_back(tool); };
    // Six names give three reports: the second text changes nothing, and comment, bogus and move
    // together yield a single select.
    for (auto name : {"text", "text", "comment", "bogus", "move", "shape"})
        core->acceptEditorTool(name);
    EXPECT_EQ(reported, (std::vector<CanvasTool>{CanvasTool::text, CanvasTool::select, CanvasTool::shape}));
}

} // namespace
} // namespace morvex::test
