#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <string>
#include <vector>

namespace morvex::test {
namespace {

class CanvasKeyboardTest : public CanvasCoreTest {
  protected:
    CanvasKeyboardTest() {
        hooks.onCanvasCommand = [this](const std::string& name) {
            commands.push_back(name);
            return true;
        };
        hooks.onDocumentEdit = [this](const CanvasEditSnapshot&, const std::string& name) {
            edits.push_back(name);
        };
    }
    static KeyInput key(KeyCode code, bool shift = false) {
        KeyInput input;
        input.code = code;
        input.modifiers.shift = shift;
        return input;
    }
    CanvasRect frameOf(const Uuid& id) const { return model.resolvedFrames().at(id); }

    std::vector<std::string> commands;
    std::vector<std::string> edits;
};

TEST_F(CanvasKeyboardTest, ArrowsNudgeTheSelectionOneStepPerPress) {
    auto a = add(htmlNode("A", 100, 100)), b = add(htmlNode("B", 300, 100)),
         other = add(htmlNode("C", 500, 100));
    core->setCanvasSelection({a, b});
    struct Case {
        KeyCode code;
        bool shift;
        double dx, dy;
    };
    const std::vector<Case> cases = {
        {KeyCode::leftArrow, false, -1, 0}, {KeyCode::rightArrow, false, 1, 0},
        {KeyCode::upArrow, true, 0, 10},    {KeyCode::downArrow, true, 0, -10},
        {KeyCode::leftArrow, true, -10, 0},
    };
    for (const auto& test : cases) {
        auto beforeA = frameOf(a), beforeB = frameOf(b), beforeOther = frameOf(other);
        edits.clear();
        EXPECT_TRUE(core->keyDown(key(test.code, test.shift)));
        EXPECT_EQ(frameOf(a).x, beforeA.x + test.dx);
        EXPECT_EQ(frameOf(a).y, beforeA.y + test.dy);
        EXPECT_EQ(frameOf(b).x, beforeB.x + test.dx);
        EXPECT_EQ(frameOf(other), beforeOther) << "only the selection moves";
        EXPECT_EQ(edits, std::vector<std::string>{"Nudge objects"});
    }
}

TEST_F(CanvasKeyboardTest, DeleteEscapeAndTabActOnTheSelection) {
    EXPECT_TRUE(core->keyDown(key(KeyCode::deleteBackward)));
    EXPECT_TRUE(commands.empty()) << "nothing selected, nothing deleted";
    EXPECT_TRUE(core->keyDown(key(KeyCode::tab)));
    EXPECT_EQ(commands, std::vector<std::string>{"toggleSidebars"});
    EXPECT_FALSE(core->keyDown(key(KeyCode::leftArrow)))
        << "an arrow with nothing selected is not the canvas's";

    auto a = add(htmlNode("A"));
    core->select(a, true);
    commands.clear();
    EXPECT_TRUE(core->keyDown(key(KeyCode::deleteForward)));
    EXPECT_EQ(commands, std::vector<std::string>{"delete"});
    EXPECT_FALSE(core->keyDown(key(KeyCode::tab))) << "Tab toggles the panels only with nothing selected";
    EXPECT_TRUE(core->keyDown(key(KeyCode::escape)));
    EXPECT_TRUE(core->selectedNodeIDs().empty());

    core->select(a, true);
    model.fileSync().pause(DocumentFileSync::State::conflict);
    commands.clear();
    EXPECT_FALSE(core->keyDown(key(KeyCode::deleteBackward)));
    EXPECT_FALSE(core->keyDown(key(KeyCode::rightArrow)));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(edits.empty()) << "nothing acts while the file is in question";
    model.fileSync().stop();
}

} // namespace
} // namespace morvex::test
