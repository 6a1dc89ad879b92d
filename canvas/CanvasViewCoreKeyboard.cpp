/*
 * Turns key presses and pointer motion into canvas actions. Both performKeyEquivalent and keyDown
 * refuse keys while the file sync does not accept edits, and both try the viewport shortcuts
 * before the store's commands. A layer selected inside a mounted page gets the keys its page
 * editor knows, sent as a "key" command; other keys reach the store through onCanvasCommand, or
 * nudge, pan and change tools. Pointer motion is reported in world coordinates and resolved
 * against the mounted views to one hovered item.
 */
#include "canvas/CanvasPointerInput.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"

#include <array>
#include <utility>

namespace morvex {

namespace {

constexpr double kNudge = 1;
constexpr double kShiftNudge = 10;

bool isArrow(KeyCode code) {
    return code == KeyCode::leftArrow || code == KeyCode::rightArrow || code == KeyCode::upArrow ||
           code == KeyCode::downArrow;
}

bool hasNoModifier(const KeyModifiers& modifiers) {
    return !modifiers.shift && !modifiers.control && !modifiers.option && !modifiers.command;
}

// The keys a page editor knows by name; every other key goes by its characters.
std::optional<std::string_view> pageEditorKeyName(KeyCode code) {
    switch (code) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        return "Enter";
    case KeyCode::tab:
        return "Tab";
    case KeyCode::escape:
        return "Escape";
    case KeyCode::deleteBackward:
        return "Backspace";
    case KeyCode::deleteForward:
        return "Delete";
    case KeyCode::leftArrow:
        return "ArrowLeft";
    case KeyCode::rightArrow:
        return "ArrowRight";
    case KeyCode::downArrow:
        return "ArrowDown";
    case KeyCode::upArrow:
        return "ArrowUp";
    case KeyCode::space:
        return " ";
    case KeyCode::f2:
        return "F2";
    case KeyCode::other:
        break;
    }
    return std::nullopt;
}

// The match is exact, so an uppercase "V" does not pass. Digits pass without Command but not with
// it: "0" with Command is left unsent, and keyDown can go on to fitAll with it.
bool pageEditorTakesCharacters(std::string_view characters, bool command) {
    static constexpr std::array<std::string_view, 6> plain = {"v", "t", "f", "r", "k", "h"};
    static constexpr std::array<std::string_view, 12> withCommand = {"a", "c", "x", "v", "z", "d",
                                                                     "g", "l", "h", "r", "[", "]"};
    if (command) {
        for (auto name : withCommand)
            if (characters == name) return true;
        return false;
    }
    if (characters.size() == 1 && characters[0] >= '0' && characters[0] <= '9') return true;
    for (auto name : plain)
        if (characters == name) return true;
    return false;
}

// The Ctrl keys of the store's editing commands, with and without Shift.
struct CommandKey {
    std::string_view characters;
    bool shift;
    std::string_view command;
};
// canvasCommandFor needs both the character and the Shift state to match, so a command that
// ignores Shift takes two rows. commandKeyFor stops at the first row of a command, so "copy" gives
// "c" without Shift, while "redo" has one row and its key carries Shift.
constexpr std::array<CommandKey, 12> kCommandKeys = {{
    {"c", false, "copy"},
    {"c", true, "copy"},
    {"v", false, "paste"},
    {"v", true, "paste"},
    {"x", false, "cut"},
    {"x", true, "cut"},
    {"d", false, "duplicate"},
    {"d", true, "duplicate"},
    {"g", false, "group"},
    {"g", true, "ungroup"},
    {"z", false, "undo"},
    {"z", true, "redo"},
}};

std::optional<std::string> canvasCommandFor(std::string_view characters, bool shift) {
    for (const auto& key : kCommandKeys)
        if (key.characters == characters && key.shift == shift) return std::string(key.command);
    return std::nullopt;
}

// The Ctrl key that stands for a command; the first of the table wins.
std::optional<KeyInput> commandKeyFor(std::string_view command) {
    for (const auto& key : kCommandKeys) {
        if (key.command != command) continue;
        KeyInput input;
        input.characters = std::string(key.characters);
        input.modifiers.command = true;
        input.modifiers.shift = key.shift;
        return input;
    }
    return std::nullopt;
}

std::optional<CanvasTool> toolForLetter(std::string_view characters) {
    if (characters == "v") return CanvasTool::select;
    if (characters == "t") return CanvasTool::text;
    if (characters == "f") return CanvasTool::frame;
    if (characters == "r") return CanvasTool::shape;
    if (characters == "c") return CanvasTool::comment;
    return std::nullopt;
}

} // namespace

// A loose layer answers false even when its own page has a selection, so its keys go to the canvas
// as for other canvas objects. An item without a mounted view or a bridge also answers false.
bool CanvasViewCore::hasSelectedHTMLLayer() const {
    if (!m_selectedID) return false;
    if (auto item = pageItem(*m_selectedID); item && item->isLooseLayer()) return false;
    auto mounted = m_artboards.find(*m_selectedID);
    if (mounted == m_artboards.end()) return false;
    auto* bridge = mounted->second->designEditorBridge();
    return bridge && bridge->hasSelection();
}

// A key with a name goes by that name, and its characters are not looked at. True means the key
// was sent, not that the page acted on it; false means the caller may still use it.
bool CanvasViewCore::routeDesignEditorKey(const KeyInput& key, const Uuid& itemID) {
    std::string name;
    if (auto named = pageEditorKeyName(key.code))
        name = *named;
    else if (pageEditorTakesCharacters(key.characters, key.modifiers.command))
        name = key.characters;
    else
        return false;
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    sendDesignEditorCommand(itemID, "key",
                            {{"key", name},
                             {"command", flag(key.modifiers.command)},
                             {"shift", flag(key.modifiers.shift)},
                             {"option", flag(key.modifiers.option)}});
    return true;
}

bool CanvasViewCore::cancelOptionDrag() {
    if (!m_optionDragBefore) return false;
    std::optional<Uuid> draggedID;
    if (auto source = m_optionDragSource.lock()) draggedID = source->itemID();
    // The drag's state is taken out of the members before the document is restored, so a call that
    // comes back here during the restore finds no drag to cancel.
    CanvasEditSnapshot before = std::move(*m_optionDragBefore);
    m_optionDragBefore.reset();
    m_optionDragSource.reset();
    // The copy's view goes with the restored document, and with it the drag
    // it was moving; its release then finds no copy to place. No undo step:
    // the document is as it was.
    m_model.restoreSnapshot(before);
    if (draggedID && pageItem(*draggedID)) selectFrame(*draggedID);
    return true;
}

// With no layer selected, a Command key from the table goes to the store and counts as handled if
// the hook returns true. With a layer selected the store is not asked and the page editor gets the
// key.
bool CanvasViewCore::performKeyEquivalent(const KeyInput& key) {
    if (!m_model.fileSync().acceptsEdits()) return false;
    if (handleViewportShortcut(key)) return true;
    if (!key.modifiers.command) return false;
    bool layerSelected = hasSelectedHTMLLayer();
    if (!layerSelected && m_hooks.onCanvasCommand) {
        if (auto command = canvasCommandFor(key.characters, key.modifiers.shift);
            command && m_hooks.onCanvasCommand(*command))
            return true;
    }
    return m_selectedID && layerSelected && routeDesignEditorKey(key, *m_selectedID);
}

// Sends a named command to the page as its key: "undo" arrives as "z" with Command. It returns
// false, with nothing sent, for a name outside the table or when no layer is selected.
bool CanvasViewCore::sendEditCommandToPageEditor(std::string_view command) {
    if (!m_model.fileSync().acceptsEdits() || !m_selectedID || !hasSelectedHTMLLayer()) return false;
    auto key = commandKeyFor(command);
    return key && routeDesignEditorKey(*key, *m_selectedID);
}

bool CanvasViewCore::keyDown(const KeyInput& key) {
    if (!m_model.fileSync().acceptsEdits()) return false;
    // While an item plays, keys count as handled whether or not handlePlayShortcut uses them, so
    // no shortcut below can change the canvas.
    if (m_playingItemID) {
        handlePlayShortcut(key);
        return true;
    }
    if (handleViewportShortcut(key)) return true;
    if (key.code == KeyCode::tab && hasNoModifier(key.modifiers) && m_selectedNodeIDs.empty() &&
        !m_selectedID && m_hooks.onCanvasCommand && m_hooks.onCanvasCommand("toggleSidebars"))
        return true;
    // In comment mode the page editor is passed over, so Escape and the tool letters work on the
    // canvas even with a layer selected.
    if (m_selectedID && !m_commentMode && hasSelectedHTMLLayer() && routeDesignEditorKey(key, *m_selectedID))
        return true;
    // Escape cancels one thing per press: an option drag, else a pointer gesture. When neither was
    // running it goes back to the select tool and clears the selection.
    if (key.code == KeyCode::escape) {
        if (cancelOptionDrag() || cancelPointerGesture()) return true;
        setTool(CanvasTool::select);
        select(std::nullopt, true);
        return true;
    }
    if (isArrow(key.code) && !m_selectedNodeIDs.empty()) {
        CanvasEditSnapshot before = m_model.snapshot();
        double step = key.modifiers.shift ? kShiftNudge : kNudge;
        // Canvas y grows upward.
        double dx = key.code == KeyCode::leftArrow ? -step : key.code == KeyCode::rightArrow ? step : 0;
        // Shift with the down arrow gives dy = -10, so a frame at y 100 goes to y 90.
        double dy = key.code == KeyCode::downArrow ? -step : key.code == KeyCode::upArrow ? step : 0;
        // Resolved once, before the loop, so moving one node does not shift the starting place of
        // another.
        auto frames = m_model.resolvedFrames();
        for (const auto& id : m_selectedNodeIDs)
            if (auto frame = frames.find(id); frame != frames.end())
                m_model.setNodeWorldFrame(id, {frame->second.x + dx, frame->second.y + dy,
                                               frame->second.width, frame->second.height});
        if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, "Nudge objects");
        return true;
    }
    if (key.code == KeyCode::deleteBackward || key.code == KeyCode::deleteForward) {
        if (!m_selectedNodeIDs.empty() && m_hooks.onCanvasCommand) m_hooks.onCanvasCommand("delete");
        return true;
    }
    const std::string& characters = key.characters;
    // Both show the open hand, but "h" sets a mode that keyUp leaves on, while the space hold
    // lasts until its release.
    if (characters == "h" || characters == " ") {
        (characters == "h" ? m_handMode : m_spaceHeld) = true;
        showCursor(CanvasCursor::openHand);
        return true;
    }
    if (auto tool = toolForLetter(characters)) {
        setTool(*tool);
        return true;
    }
    if (characters == "0" && key.modifiers.command) {
        fitAll();
        return true;
    }
    return false;
}

// Unlike keyDown this does not ask whether edits are accepted, so a space hold ends even if that
// changed while the key was down.
void CanvasViewCore::keyUp(const KeyInput& key) {
    if (key.code == KeyCode::space && m_selectedID) sendDesignEditorCommand(*m_selectedID, "spaceUp", {});
    if (key.characters != " ") return;
    m_spaceHeld = false;
    if (!m_handMode) showCursor(CanvasCursor::arrow);
}

void CanvasViewCore::pointerMoved(const std::optional<CanvasPoint>& viewPoint) {
    if (presenceHooks.onWorkspaceCursor)
        presenceHooks.onWorkspaceCursor(viewPoint ? std::optional(m_camera.toWorld(*viewPoint))
                                                  : std::nullopt);
    updatePointerHover(viewPoint);
}

// Later items lie on top, so the search runs from the back of the list. The bounds are half-open:
// a view at x 100 with width 50 takes 100 up to but not including 150, so two views that meet at
// an edge do not both claim it.
void CanvasViewCore::updatePointerHover(const std::optional<CanvasPoint>& viewPoint) {
    std::optional<Uuid> hovered;
    // In these modes the result stays empty, which also clears a hover set earlier.
    if (viewPoint && !m_handMode && !m_spaceHeld && !m_playingItemID && !m_commentMode) {
        // The topmost item of the page whose live view lies under the pointer.
        std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
        const std::vector<CanvasNode>& items = *page;
        for (auto item = items.rbegin(); item != items.rend() && !hovered; ++item) {
            auto mounted = m_artboards.find(item->id);
            if (mounted == m_artboards.end()) continue;
            const CanvasRect& frame = mounted->second->frame();
            if (viewPoint->x >= frame.x && viewPoint->x < frame.x + frame.width && viewPoint->y >= frame.y &&
                viewPoint->y < frame.y + frame.height)
                hovered = item->id;
        }
    }
    if (hovered == m_pointerHoveredItemID) return;
    m_pointerHoveredItemID = hovered;
    for (auto& [id, view] : m_artboards)
        view->setLayerHovered(id == hovered);
}

} // namespace morvex
