/*
 * Checks play mode, where one canvas item is shown on its own, and the layout functions for its
 * window. The canvas core decides what plays and asks a presenter to show it; the recording
 * presenter stores the view, its size and the dismiss callback, and counts the calls. Control also
 * flows back, because calling the stored callback ends play in the core.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/PlayWindowLayout.h"
#include "document/CanvasModel.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <string>
#include <vector>

namespace morvex::test {
namespace {

// Records what the canvas asks the widget side to show.
class RecordingPlayPresenter : public CanvasPlayPresenter {
  public:
    // Set to false to act as a canvas that is not in a window, which makes the core refuse to
    // play.
    bool inWindow = true;
    std::shared_ptr<CanvasFrameView> shown;
    CanvasSize shownSize;
    std::function<void()> dismiss;
    int presents = 0;
    int dismissals = 0;

    bool canPresentPlay() const override { return inWindow; }
    void presentPlay(std::shared_ptr<CanvasFrameView> view, CanvasSize size,
                     std::function<void()> onDismiss) override {
        ++presents;
        shown = std::move(view);
        shownSize = size;
        dismiss = std::move(onDismiss);
    }
    void dismissPlay() override {
        ++dismissals;
        shown.reset();
    }
};

class CanvasPlayTest : public CanvasCoreTest {
  protected:
    CanvasPlayTest() { core->setPlayPresenter(&presenter); }
    // The presenter is a member here and dies before the base class's core, so the core must let
    // go of its pointer first.
    ~CanvasPlayTest() override { core->setPlayPresenter(nullptr); }

    static KeyInput ctrlArrow(bool right, bool shift = false) {
        KeyInput input;
        input.code = right ? KeyCode::rightArrow : KeyCode::leftArrow;
        // The command modifier stands for Ctrl here.
        input.modifiers.command = true;
        input.modifiers.shift = shift;
        return input;
    }
    // Needs an item shown by the presenter; with none this would dereference null.
    FakeFrameView& played() { return dynamic_cast<FakeFrameView&>(*presenter.shown); }

    RecordingPlayPresenter presenter;
};

TEST_F(CanvasPlayTest, PlayingShowsTheItemInAViewOfItsOwn) {
    auto a = add(htmlNode("A", 0, 0, 640, 480));
    core->setPlayingItem(a);
    EXPECT_EQ(core->playingItemID(), a);
    EXPECT_EQ(core->selectedID(), a) << "the played item is the selection";
    ASSERT_TRUE(presenter.shown);
    EXPECT_NE(presenter.shown.get(), core->artboards().at(a).get()) << "not the canvas's own view";
    EXPECT_EQ(presenter.shownSize, (CanvasSize{640, 480}));
    EXPECT_TRUE(played().setup.presentationPreview);
    EXPECT_EQ(played().setup.canvasRenderingScale, 4);
    EXPECT_FALSE(played().setup.staticHTML);
    EXPECT_FALSE(played().setup.reusingWebView) << "a fresh web view";
    EXPECT_TRUE(played().isPlaying());
    ASSERT_EQ(played().updates.size(), 1u);
    EXPECT_EQ(played().updates[0].scale, 1);
    EXPECT_EQ(played().updates[0].item.id, a);

    // A press on the backdrop ends play.
    auto dismiss = presenter.dismiss;
    // Called through a copy, so the function stays alive even if ending play replaces or drops the
    // presenter's own.
    dismiss();
    EXPECT_FALSE(core->playingItemID());
    EXPECT_FALSE(presenter.shown);
    EXPECT_FALSE(core->playView());
}

TEST_F(CanvasPlayTest, PlayKeysEndPlayAndStepToNeighbours) {
    auto left = add(htmlNode("Left", 0, 0)), middle = add(htmlNode("Middle", 300, 0)),
         right = add(htmlNode("Right", 600, 0));
    core->setPlayingItem(middle);

    // Play keys arrive by two routes: the canvas's key handler here and the shortcut handler
    // called directly below.
    EXPECT_TRUE(core->keyDown(ctrlArrow(true)));
    EXPECT_EQ(core->playingItemID(), right);
    EXPECT_EQ(played().itemID(), right) << "a new view for the next item";
    EXPECT_TRUE(core->handlePlayShortcut(ctrlArrow(true))) << "the right-most frame consumes the key";
    EXPECT_EQ(core->playingItemID(), right);
    EXPECT_FALSE(core->handlePlayShortcut(ctrlArrow(false, true))) << "Ctrl-Shift-Left is not a play key";
    // From the right-most item it takes two steps, through the middle one, to reach the left.
    EXPECT_TRUE(core->handlePlayShortcut(ctrlArrow(false)));
    EXPECT_TRUE(core->handlePlayShortcut(ctrlArrow(false)));
    EXPECT_EQ(core->playingItemID(), left);

    KeyInput other;
    other.characters = "t";
    EXPECT_TRUE(core->keyDown(other)) << "other keys do nothing on the canvas while an item plays";
    EXPECT_EQ(core->activeTool(), CanvasTool::select);

    KeyInput escape;
    escape.code = KeyCode::escape;
    EXPECT_TRUE(core->keyDown(escape));
    EXPECT_FALSE(core->playingItemID());
    EXPECT_FALSE(presenter.shown);
    EXPECT_TRUE(core->handlePlayShortcut(escape)) << "Escape is consumed also when nothing plays";
}

TEST_F(CanvasPlayTest, PlayEndsWhenTheItemCannotBeShown) {
    auto a = add(htmlNode("A")), b = add(htmlNode("B", 300, 0));
    core->setPlayingItem(a);
    core->select(b, true);
    EXPECT_FALSE(core->playingItemID()) << "selecting another item ends play";
    EXPECT_EQ(presenter.dismissals, 1);

    core->setPlayingItem(Uuid::random());
    EXPECT_FALSE(core->playingItemID()) << "an item not on the page never plays";
    // Still the one from the first play: an unknown item is turned away before the presenter is
    // asked to show it.
    EXPECT_EQ(presenter.presents, 1);

    presenter.inWindow = false;
    core->setPlayingItem(a);
    EXPECT_FALSE(core->playingItemID()) << "a canvas outside a window plays nothing";
    presenter.inWindow = true;

    core->setPlayingItem(a);
    model.remove({a});
    EXPECT_FALSE(core->playingItemID()) << "an item that leaves the page stops playing";
    EXPECT_FALSE(presenter.shown);
}

TEST_F(CanvasPlayTest, WithoutAPresenterTheItemPlaysInPlace) {
    core->setPlayPresenter(nullptr);
    auto a = add(htmlNode("A"));
    core->setPlayingItem(a);
    EXPECT_EQ(core->playingItemID(), a);
    // No separate view is made; the item's own canvas view does the playing.
    EXPECT_FALSE(core->playView());
    EXPECT_TRUE(view(a).isPlaying());
}

TEST(PlayWindowLayoutTest, CentresSmallPagesAndNarrowsWidePages) {
    struct Case {
        const char* name;
        CanvasSize page, visible;
        PlayWindowLayout expected;
    };
    // The expected layout holds the page size, the stage size and the page's origin. A 400 by 300
    // page in 1000 by 700 gets (1000 - 400) / 2 = 300 and (700 - 300) / 2 = 200. An axis that is
    // too long starts at 0: the width is cut to the window, while the height makes the stage grow.
    const std::vector<Case> cases = {
        {"smaller on both axes: centred", {400, 300}, {1000, 700}, {{400, 300}, {1000, 700}, {300, 200}}},
        {"wider: full width, narrower layout",
         {1600, 300},
         {1000, 700},
         {{1000, 300}, {1000, 700}, {0, 200}}},
        {"taller: from the top, stage grows",
         {400, 1500},
         {1000, 700},
         {{400, 1500}, {1000, 1500}, {300, 0}}},
        {"exactly the size", {1000, 700}, {1000, 700}, {{1000, 700}, {1000, 700}, {0, 0}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(playWindowLayout(test.page, test.visible), test.expected);
    }
}

TEST(PlayWindowLayoutTest, ScrollingStaysWithinTheStage) {
    struct Case {
        double top, delta, stage, visible, expected;
    };
    // The top is clamped between 0 and stage minus visible. With 1500 and 700 the end is 800, so
    // 780 + 40 stops there. The last case scrolls by nothing and still moves from 500 to 200,
    // because a position beyond the end is pulled back too.
    const std::vector<Case> cases = {
        {0, -40, 1500, 700, 0},    {0, 40, 1500, 700, 40},   {780, 40, 1500, 700, 800},
        {800, 40, 1500, 700, 800}, {300, 0, 1000, 700, 300}, {0, 200, 700, 700, 0},
        {500, 0, 1000, 800, 200},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.top << " + " << test.delta);
        EXPECT_EQ(scrolledPlayTop(test.top, test.delta, test.stage, test.visible), test.expected);
    }
}

} // namespace
} // namespace morvex::test
