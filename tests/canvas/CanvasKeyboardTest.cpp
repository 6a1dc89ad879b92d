/*
 * Feeds key presses straight to the canvas core and checks who acts on them. A key can change the
 * canvas itself, become a named command for the store, or go to the page editor of a selected
 * frame that has a layer selected. The return value says whether the canvas took the key, and the
 * lists of commands, edits and bridge calls show where it went. Several tests also pause the file
 * sync to check that keys are then refused.
 */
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
        // Answering true means that the store ran the command. Nothing is really deleted or
        // pasted, so the items stay in place for the next key of a test.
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
    // Leaves the key code at its default, so the core has to recognise the key by its characters.
    static KeyInput letter(std::string characters, KeyModifiers modifiers = {}) {
        KeyInput input;
        input.characters = std::move(characters);
        input.modifiers = modifiers;
        return input;
    }
    // Ctrl is carried in the command modifier, which is why the messages to the page say
    // command=true for it.
    static KeyModifiers ctrl(bool shift = false) {
        KeyModifiers held;
        held.command = true;
        held.shift = shift;
        return held;
    }
    // A frame whose page editor has a layer selected, selected on the canvas.
    Uuid frameWithSelectedLayer() {
        // Must be set before the frame is added, because the view gets its bridge while it is
        // being made. Without the bridge's selection, keys would stay with the canvas.
        surface.prepare = [](FakeFrameView& made) {
            made.bridge = std::make_unique<FakeBridge>();
            made.bridge->selection = true;
        };
        auto frame = add(htmlNode("Frame"));
        core->select(frame, true);
        // Drops whatever selecting the frame sent to the page, so a test sees just the calls its
        // own keys cause.
        view(frame).bridge->calls.clear();
        return frame;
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
    // A press moves by 1, or by 10 with Shift. Up adds to y and down subtracts from it.
    const std::vector<Case> cases = {
        {KeyCode::leftArrow, false, -1, 0}, {KeyCode::rightArrow, false, 1, 0},
        {KeyCode::upArrow, true, 0, 10},    {KeyCode::downArrow, true, 0, -10},
        {KeyCode::leftArrow, true, -10, 0},
    };
    for (const auto& test : cases) {
        // Read anew for each case, since the moves add up from one case to the next.
        auto beforeA = frameOf(a), beforeB = frameOf(b), beforeOther = frameOf(other);
        edits.clear();
        EXPECT_TRUE(core->keyDown(key(test.code, test.shift)));
        EXPECT_EQ(frameOf(a).x, beforeA.x + test.dx);
        EXPECT_EQ(frameOf(a).y, beforeA.y + test.dy);
        EXPECT_EQ(frameOf(b).x, beforeB.x + test.dx);
        EXPECT_EQ(frameOf(other), beforeOther) << "only the selection moves";
        // Two objects moved, yet there is one edit, so a single undo takes the whole nudge back.
        EXPECT_EQ(edits, std::vector<std::string>{"Nudge objects"});
    }
}

TEST_F(CanvasKeyboardTest, DeleteEscapeAndTabActOnTheSelection) {
    // Delete is taken even with nothing selected, though no command follows. An arrow in the same
    // state is refused, as checked below.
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
    // The recorded delete left the item and its selection in place, so this Tab meets a selection.
    EXPECT_FALSE(core->keyDown(key(KeyCode::tab))) << "Tab toggles the panels only with nothing selected";
    EXPECT_TRUE(core->keyDown(key(KeyCode::escape)));
    EXPECT_TRUE(core->selectedNodeIDs().empty());

    core->select(a, true);
    // With the file in conflict even Delete, which was taken with nothing selected, is refused,
    // and no command or edit gets through.
    model.fileSync().pause(DocumentFileSync::State::conflict);
    commands.clear();
    EXPECT_FALSE(core->keyDown(key(KeyCode::deleteBackward)));
    EXPECT_FALSE(core->keyDown(key(KeyCode::rightArrow)));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(edits.empty()) << "nothing acts while the file is in question";
    model.fileSync().stop();
}

TEST_F(CanvasKeyboardTest, KeysGoToThePageEditorOfAFrameWithASelectedLayer) {
    auto frame = frameWithSelectedLayer();
    auto before = frameOf(frame);
    struct Case {
        KeyInput key;
        std::string sent;
    };
    // Builds a key by its code alone, without characters, for the keys that have a name instead of
    // a letter.
    auto coded = [](KeyCode code, KeyModifiers held = {}) {
        KeyInput input;
        input.code = code;
        input.modifiers = held;
        return input;
    };
    KeyModifiers shiftAlt;
    shiftAlt.shift = shiftAlt.option = true;
    // The page editor's command values, in name order: command, key, option, shift.
    auto sent = [](const std::string& name, bool optionAndShift = false) {
        std::string flags = optionAndShift ? "true" : "false";
        return "command:key command=false key=" + name + " option=" + flags + " shift=" + flags;
    };
    // Return and the keypad's Enter both arrive as "Enter", while the two delete keys stay apart
    // as "Backspace" and "Delete". Space and plain characters are sent as they are.
    const std::vector<Case> cases = {
        {coded(KeyCode::leftArrow), sent("ArrowLeft")},
        {coded(KeyCode::upArrow, shiftAlt), sent("ArrowUp", true)},
        {coded(KeyCode::deleteBackward), sent("Backspace")},
        {coded(KeyCode::deleteForward), sent("Delete")},
        {coded(KeyCode::returnKey), sent("Enter")},
        {coded(KeyCode::keypadEnter), sent("Enter")},
        {coded(KeyCode::escape), sent("Escape")},
        {coded(KeyCode::tab), sent("Tab")},
        {coded(KeyCode::f2), sent("F2")},
        {KeyInput{KeyCode::space, " ", {}}, sent(" ")},
        {letter("7"), sent("7")},
        {letter("k"), sent("k")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sent);
        view(frame).bridge->calls.clear();
        EXPECT_TRUE(core->keyDown(test.key));
        EXPECT_EQ(view(frame).bridge->calls, std::vector<std::string>{test.sent});
    }
    EXPECT_EQ(frameOf(frame), before) << "arrows went to the page, not to a nudge";
    EXPECT_TRUE(commands.empty()) << "Delete went to the page, not to the canvas";
    EXPECT_EQ(core->selectedID(), frame) << "Escape went to the page";
    EXPECT_FALSE(core->spaceHeld()) << "a space for the page is no hand";

    view(frame).bridge->calls.clear();
    // A refused letter returns false and sends nothing, which leaves the key free for others to
    // handle.
    EXPECT_FALSE(core->keyDown(letter("q"))) << "a letter the page editor does not take";
    EXPECT_TRUE(view(frame).bridge->calls.empty());

    // Ctrl keys go to the page instead of the canvas's own commands.
    EXPECT_TRUE(core->performKeyEquivalent(letter("c", ctrl())));
    EXPECT_TRUE(core->performKeyEquivalent(letter("z", ctrl(true))));
    EXPECT_FALSE(core->performKeyEquivalent(letter("q", ctrl())));
    // Two entries for three presses: Ctrl+Q was refused without a message to the page.
    EXPECT_EQ(view(frame).bridge->calls,
              (std::vector<std::string>{"command:key command=true key=c option=false shift=false",
                                        "command:key command=true key=z option=false shift=true"}));
    EXPECT_TRUE(commands.empty());
}

TEST_F(CanvasKeyboardTest, CtrlKeysRunTheCanvasCommands) {
    struct Case {
        std::string letter;
        bool shift;
        std::string command;
    };
    // Shift turns group into ungroup and undo into redo, but makes no difference to copy.
    const std::vector<Case> cases = {
        {"c", false, "copy"},   {"c", true, "copy"},      {"v", false, "paste"},
        {"x", false, "cut"},    {"d", true, "duplicate"}, {"g", false, "group"},
        {"g", true, "ungroup"}, {"z", false, "undo"},     {"z", true, "redo"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.letter + (test.shift ? " with Shift" : ""));
        commands.clear();
        EXPECT_TRUE(core->performKeyEquivalent(letter(test.letter, ctrl(test.shift))));
        EXPECT_EQ(commands, std::vector<std::string>{test.command});
    }
    commands.clear();
    EXPECT_FALSE(core->performKeyEquivalent(letter("c"))) << "no Ctrl, no command";
    EXPECT_FALSE(core->performKeyEquivalent(letter("q", ctrl())));
    // The command is still passed to the hook, but its answer of false becomes the answer for the
    // key.
    hooks.onCanvasCommand = [this](const std::string& name) {
        commands.push_back(name);
        return false;
    };
    EXPECT_FALSE(core->performKeyEquivalent(letter("c", ctrl()))) << "a command the store did not run";
    model.fileSync().pause(DocumentFileSync::State::conflict);
    commands.clear();
    EXPECT_FALSE(core->performKeyEquivalent(letter("z", ctrl())));
    EXPECT_TRUE(commands.empty()) << "nothing runs while the file is in question";
    model.fileSync().stop();
}

TEST_F(CanvasKeyboardTest, EscapeDuringAnOptionDragPutsTheDocumentBack) {
    Uuid source = add(storyNode("source", 0, 0, 80, 60));
    // Kept for comparison after Escape, because adding a copy may touch the pages as well as the
    // items.
    auto pagesBefore = model.pages();
    hooks.onOptionDuplicate = [this](const Uuid&) -> std::optional<Uuid> {
        auto copy = model.items().front();
        copy.id = Uuid::random();
        return model.add(copy, false);
    };
    // Clears the selection first, so that finding the source selected after Escape can only be
    // Escape's doing.
    core->select(std::nullopt, true);
    ASSERT_NE(view(source).callbacks.onOptionDragBegin(source), nullptr);
    ASSERT_EQ(model.items().size(), 2u);

    EXPECT_TRUE(core->keyDown(key(KeyCode::escape)));
    ASSERT_EQ(model.items().size(), 1u) << "the copy is gone";
    EXPECT_EQ(model.items().front().id, source);
    EXPECT_EQ(model.pages(), pagesBefore);
    EXPECT_EQ(core->selectedID(), source) << "the dragged item is selected again";
    EXPECT_TRUE(edits.empty()) << "nothing to undo";

    // The drag's release, after Escape, places no copy.
    view(source).callbacks.onOptionDragEnd(source, {300, 300});
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(model.items().size(), 1u);
}

TEST_F(CanvasKeyboardTest, EscapeOnAnIdleCanvasSelectsNothingWithTheSelectTool) {
    auto a = add(htmlNode("A"));
    // Sets both a tool and a selection, so one press of Escape has to reset the two together.
    core->setTool(CanvasTool::frame);
    core->select(a, true);
    EXPECT_TRUE(core->keyDown(key(KeyCode::escape)));
    EXPECT_EQ(core->activeTool(), CanvasTool::select);
    EXPECT_FALSE(core->selectedID());
    EXPECT_TRUE(core->selectedNodeIDs().empty());
}

TEST_F(CanvasKeyboardTest, LettersChooseToolsAndTheHand) {
    struct Case {
        std::string letter;
        KeyModifiers held;
        CanvasTool tool;
    };
    KeyModifiers shift;
    shift.shift = true;
    // The cases run on from each other without a reset. The select tool comes after shape and
    // again after comment, so each "v" has a real change to make.
    const std::vector<Case> cases = {
        {"t", {}, CanvasTool::text},   {"f", {}, CanvasTool::frame},   {"r", shift, CanvasTool::shape},
        {"v", {}, CanvasTool::select}, {"c", {}, CanvasTool::comment}, {"v", {}, CanvasTool::select},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.letter);
        EXPECT_TRUE(core->keyDown(letter(test.letter, test.held)));
        EXPECT_EQ(core->activeTool(), test.tool);
    }

    EXPECT_TRUE(core->keyDown(letter("h")));
    EXPECT_TRUE(core->handMode());
    // The last case left the select tool active, so "t" is a true change of tool, and that is what
    // ends the hand.
    EXPECT_TRUE(core->keyDown(letter("t")));
    EXPECT_FALSE(core->handMode()) << "the next tool change ends the hand";

    EXPECT_FALSE(core->keyDown(letter("q"))) << "other letters are not the canvas's";
    EXPECT_FALSE(core->keyDown(letter(""))) << "nor a key without characters";
}

TEST_F(CanvasKeyboardTest, SpaceHoldsTheHandUntilReleased) {
    surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
    auto a = add(htmlNode("A"));
    KeyInput space{KeyCode::space, " ", {}};
    EXPECT_TRUE(core->keyDown(space));
    // A held key repeats its press. The repeat is taken too, and a single release still ends the
    // hold.
    EXPECT_TRUE(core->keyDown(space)) << "a key repeat";
    EXPECT_TRUE(core->spaceHeld());
    core->keyUp(space);
    EXPECT_FALSE(core->spaceHeld());

    core->select(a, true);
    // Selecting the frame may have sent calls of its own; they are dropped so that the release
    // stands alone in the list.
    view(a).bridge->calls.clear();
    core->keyDown(space);
    core->keyUp(space);
    EXPECT_EQ(view(a).bridge->calls, std::vector<std::string>{"command:spaceUp"})
        << "the selected frame's page hears the space bar let go";
}

TEST_F(CanvasKeyboardTest, CtrlZeroWithAnyOtherModifierFitsTheCanvas) {
    // Placed far out so that fitting the content has to move the camera; otherwise the comparison
    // below could not tell whether anything happened.
    add(htmlNode("Far", 5000, 5000));
    auto camera = core->camera();
    EXPECT_TRUE(core->keyDown(letter("0", ctrl(true))));
    EXPECT_NE(core->camera(), camera);
}

TEST_F(CanvasKeyboardTest, MenuEditCommandsGoToThePageEditorOnlyWhileALayerIsSelected) {
    auto frame = frameWithSelectedLayer();
    struct Case {
        std::string command;
        std::string sent;
    };
    // Each menu command is turned into the Ctrl key that stands for it, so the page needs no
    // second set of commands. Redo and ungroup are the Shift forms of z and g.
    const std::vector<Case> cases = {
        {"copy", "command:key command=true key=c option=false shift=false"},
        {"paste", "command:key command=true key=v option=false shift=false"},
        {"cut", "command:key command=true key=x option=false shift=false"},
        {"duplicate", "command:key command=true key=d option=false shift=false"},
        {"undo", "command:key command=true key=z option=false shift=false"},
        {"redo", "command:key command=true key=z option=false shift=true"},
        {"ungroup", "command:key command=true key=g option=false shift=true"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.command);
        view(frame).bridge->calls.clear();
        EXPECT_TRUE(core->sendEditCommandToPageEditor(test.command));
        EXPECT_EQ(view(frame).bridge->calls, std::vector<std::string>{test.sent});
    }
    // Cleared once for all the refusals below, so the empty list at the end covers each of them.
    view(frame).bridge->calls.clear();
    EXPECT_FALSE(core->sendEditCommandToPageEditor("delete")) << "no Ctrl key stands for it";

    view(frame).bridge->selection = false;
    EXPECT_FALSE(core->sendEditCommandToPageEditor("copy")) << "the frame itself is the canvas's";
    // Selected again, so that the next refusal comes from the paused file and not from a missing
    // layer.
    view(frame).bridge->selection = true;
    model.fileSync().pause(DocumentFileSync::State::conflict);
    EXPECT_FALSE(core->sendEditCommandToPageEditor("copy"));
    model.fileSync().stop();
    EXPECT_TRUE(view(frame).bridge->calls.empty());
    EXPECT_TRUE(commands.empty()) << "the canvas never runs the command itself";
}

} // namespace
} // namespace morvex::test
