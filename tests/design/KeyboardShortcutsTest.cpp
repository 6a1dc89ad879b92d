/*
 * Drives the editor inside a loaded page with synthetic keys, pointer events and context menus,
 * and checks what becomes of them. A test opens a fresh page, selects a layer by command, sends
 * its input, lets the page settle, then looks at the page's DOM and at the messages posted to the
 * application. Taking the messages also clears them, so a test drains the old ones before the step
 * it wants to measure. Counters kept by the page's own script show which events got past the
 * editor.
 */
#include "tests/design/EditorPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The page counts what its own listeners see, so a test can tell whether the editor let an event through.
const char* const kShieldedPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:600px;height:400px">
  <div data-morvex-node="card" data-morvex-name="Card"
       style="position:absolute;left:20px;top:20px;width:100px;height:60px;background:#eee"></div>
  <div data-morvex-node="stack" data-morvex-name="Stack"
       style="position:absolute;left:200px;top:20px;width:160px;height:160px;background:#ddd">
    <div data-morvex-node="middle" data-morvex-name="Middle"
         style="position:absolute;left:20px;top:20px;width:120px;height:120px;background:#ccc">
      <div data-morvex-node="inner" data-morvex-name="Inner" data-morvex-locked
           style="position:absolute;left:20px;top:20px;width:80px;height:80px;background:#bbb"></div>
    </div>
  </div>
  <div data-morvex-node="row" data-morvex-name="Row"
       style="position:absolute;left:20px;top:220px;width:300px;height:60px;display:flex">
    <div data-morvex-node="first" style="width:40px;height:40px;background:#aaa"></div>
    <div data-morvex-node="second" style="width:40px;height:40px;background:#999"></div>
    <div data-morvex-node="third" style="width:40px;height:40px;background:#888"></div>
  </div>
  <form id="form" data-morvex-node="form" style="position:absolute;left:400px;top:300px"
        onsubmit="window.pageSaw.submit++; return false;">
    <input id="field" data-morvex-node="field" value="typed">
  </form>
</div>
<script>
  window.pageSaw = { click: 0, keydown: 0, paste: 0, submit: 0 };
  for (const type of ['click', 'keydown', 'paste'])
    window.addEventListener(type, () => window.pageSaw[type]++);
</script>
</body></html>)";

// Builds a script expression and does not run it. The expression is null once the layer has left
// the page, which the deletion checks compare against.
std::string shortcutLayer(const std::string& id) {
    return "document.querySelector('[data-morvex-node=\"" + id + "\"]')";
}

// The editor's menu and rename field are looked up in the overlay's shadow root, which queries on
// the document do not enter. Without an overlay the expression falls back to the document, so a
// query finds nothing instead of failing on null. The outer brackets let callers append a property
// or a call.
const std::string kOverlayRoot =
    "(document.querySelector('[data-morvex-overlay=\"design-editor\"]')?.shadowRoot ?? document)";

// Adds to the page fixture the steps these tests share: opening the shielded page, selecting one
// layer with a clean message list, and reaching into the editor's overlay.
class KeyboardShortcutsTest : public EditorPageTest {
  protected:
    // Managed history is forced on whatever the caller passes, since the tests expect undo and
    // redo to arrive as historyRequest messages.
    bool openPage(const EditorInstall& extra = {}) {
        EditorInstall install = extra;
        install.managedHistory = true;
        return open(kShieldedPage, install);
    }

    // Drops the messages that the selection itself caused, so what a test takes next comes from
    // its own input.
    void selectOnly(const std::string& id) {
        command("select", {{"id", id}});
        settle();
        takeMessages();
    }

    // Sends the whole press, down and up, then waits for the page to settle so that late messages
    // are included. The returned messages are removed from the queue; a second call reports only
    // what is new.
    std::vector<nlohmann::json> messagesAfterKey(const std::string& name, const nlohmann::json& init = {}) {
        key("keydown", name, init);
        key("keyup", name, init);
        settle();
        return takeMessages();
    }

    // The last snapshot the page posted, after everything it had to post.
    nlohmann::json lastSnapshot(const std::vector<nlohmann::json>& messages) {
        // Searches from the end, because one key can post several snapshots and only the newest
        // holds the final state. With no snapshot the result is JSON null; indexing that temporary
        // by a key gives null again, so a comparison with a real value fails and does not throw.
        for (auto message = messages.rbegin(); message != messages.rend(); ++message)
            if (isSnapshot(*message)) return (*message)["snapshot"];
        return nullptr;
    }

    // The event goes to the topmost element at the point, as a real right click would, and is
    // composed so that it can cross shadow boundaries. The point must lie inside the viewport,
    // because elementFromPoint gives null outside it.
    void contextMenuAt(double x, double y) {
        evaluate(
            "(() => { const target = document.elementFromPoint(" + std::to_string(x) + ", " +
            std::to_string(y) +
            ");\n"
            "target.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, composed: "
            "true, button: 2, clientX: " +
            std::to_string(x) + ", clientY: " + std::to_string(y) + "})); return true; })()");
    }

    // Reads the direct children of the menu in order, headings as well as entries, and leaves out
    // those without text. An empty array means that no menu is open.
    nlohmann::json menuTexts() {
        return evaluate("[..." + kOverlayRoot +
                        ".querySelectorAll('.menu > *')].map((part) => part.textContent).filter(Boolean)");
    }

    // A click on the menu entry labelled `label`, as a person's click reaches it.
    void chooseMenuEntry(const std::string& label) {
        // The label must equal the entry's whole text, including any shortcut shown in it. Dumping
        // it as JSON turns it into a quoted script literal, so quotes and characters such as the
        // lock sign survive. A missing entry gives false and fails the check here, where the cause
        // is plain.
        EXPECT_EQ(evaluate("(() => { const entry = [..." + kOverlayRoot +
                           ".querySelectorAll('.menu button')].find((button) => button.textContent === " +
                           nlohmann::json(label).dump() +
                           ");\n"
                           "if (!entry) return false; entry.click(); return true; })()"),
                  true);
    }

    // A key event at the element focused inside the editor's chrome.
    void keyInOverlay(const std::string& name) {
        // The target is looked up once, so keyup goes to the same element even if keydown closed
        // the menu or moved the focus.
        evaluate(
            "(() => { const root = " + kOverlayRoot +
            "; const target = root.activeElement || document.activeElement;\n"
            "for (const type of ['keydown', 'keyup']) target.dispatchEvent(new KeyboardEvent(type, {key: " +
            nlohmann::json(name).dump() +
            ", bubbles: true, cancelable: true, composed: true}));\n"
            "return true; })()");
    }
};

// Checks for each row that the key had its effect on the DOM, that the page did not see the
// keydown, and that the application was not asked to delete the frame.
TEST_F(KeyboardShortcutsTest, ShortcutsRunTheirCommands) {
    struct Case {
        const char* name;
        std::string selected;
        std::string key;
        nlohmann::json init;
        std::string expression;
        nlohmann::json expected;
    };
    const std::string card = shortcutLayer("card");
    // The expected numbers follow from the page above. The card starts at left 20 and top 20, so
    // ten pixels down is 30px and one pixel left is 19px. It measures 100 by 60 in a root of 600
    // by 400, so centring gives (600 - 100) / 2 = 250px and (400 - 60) / 2 = 170px. A percent sign
    // is what Shift+5 types on many keyboards, and it must leave the opacity unset.
    const std::vector<Case> cases = {
        {"digit 5", "card", "5", {}, card + ".style.opacity", "0.5"},
        {"digit 0 is full opacity", "card", "0", {}, card + ".style.opacity", "1"},
        {"a digit with Shift", "card", "%", {{"shiftKey", true}}, card + ".style.opacity", ""},
        {"Shift with an arrow moves ten pixels",
         "card",
         "ArrowDown",
         {{"shiftKey", true}},
         card + ".style.top",
         "30px"},
        {"Ctrl with an arrow moves one pixel",
         "card",
         "ArrowLeft",
         {{"ctrlKey", true}},
         card + ".style.left",
         "19px"},
        {"Ctrl+D duplicates",
         "card",
         "d",
         {{"ctrlKey", true}},
         "document.querySelectorAll('[data-morvex-name=\"Card\"]').length",
         2},
        {"Shift+Ctrl+L locks",
         "card",
         "L",
         {{"ctrlKey", true}, {"shiftKey", true}},
         card + ".hasAttribute('data-morvex-locked')",
         true},
        {"Shift+Ctrl+H hides",
         "card",
         "H",
         {{"ctrlKey", true}, {"shiftKey", true}},
         card + ".style.display",
         "none"},
        {"Ctrl+] brings forward",
         "card",
         "]",
         {{"ctrlKey", true}},
         card + ".previousElementSibling?.dataset.morvexNode",
         "stack"},
        {"Alt+Ctrl+[ sends to the back",
         "second",
         "[",
         {{"ctrlKey", true}, {"altKey", true}},
         shortcutLayer("second") + ".nextElementSibling?.dataset.morvexNode",
         "first"},
        {"Alt+H centres on the parent horizontally",
         "card",
         "h",
         {{"altKey", true}},
         card + ".style.left",
         "250px"},
        {"Alt+V centres on the parent vertically",
         "card",
         "v",
         {{"altKey", true}},
         card + ".style.top",
         "170px"},
        {"Ctrl+G needs two layers",
         "card",
         "g",
         {{"ctrlKey", true}},
         "document.querySelectorAll('[data-morvex-group]').length",
         0},
        {"Backspace deletes the selection", "card", "Backspace", {}, card + " === null", true},
        {"Delete leaves a locked layer", "inner", "Delete", {}, shortcutLayer("inner") + " === null", false},
    };
    // Every row loads the page again, because the shortcuts change it: a card moved or deleted by
    // one row would spoil the next.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openPage());
        selectOnly(testCase.selected);
        auto messages = messagesAfterKey(testCase.key, testCase.init);
        EXPECT_EQ(evaluate(testCase.expression), testCase.expected);
        EXPECT_EQ(evaluate("window.pageSaw.keydown"), 0);
        // A selected layer takes Delete and Backspace even when it is locked and stays; the
        // request to delete the frame is for an empty selection.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("deleteFrame")), 0);
    }
}

// The page does not carry out these actions alone: it posts one message and the application does
// the rest. Cut is a copy message followed by the removal of the layer, so the x row expects the
// same kind as c but no card.
TEST_F(KeyboardShortcutsTest, ClipboardAndHistoryKeysAskTheApplication) {
    struct Case {
        std::string key;
        nlohmann::json init;
        std::string kind;
        bool cardRemains;
    };
    const std::vector<Case> cases = {
        {"c", {{"ctrlKey", true}}, "copy", true},
        {"x", {{"ctrlKey", true}}, "copy", false},
        {"v", {{"ctrlKey", true}}, "paste", true},
        {"z", {{"ctrlKey", true}}, "historyRequest", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        ASSERT_TRUE(openPage());
        selectOnly("card");
        auto messages = messagesAfterKey(testCase.key, testCase.init);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind(testCase.kind)), 1);
        EXPECT_EQ(evaluate(shortcutLayer("card") + " !== null"), testCase.cardRemains);
    }
}

TEST_F(KeyboardShortcutsTest, ToolKeysChooseTools) {
    struct Case {
        std::string key;
        nlohmann::json init;
        std::string tool;
    };
    const std::vector<Case> cases = {
        {"t", {}, "text"},  {"f", {}, "frame"}, {"r", {}, "shape"},
        {"k", {}, "scale"}, {"h", {}, "hand"},  {"V", {{"shiftKey", true}}, "move"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        EditorInstall install;
        // Starts from a tool other than the expected one, so the key has to cause a change. The
        // move row starts from frame, the others from move.
        install.selectedTool = testCase.tool == "move" ? "frame" : "move";
        ASSERT_TRUE(openPage(install));
        // Clears what opening the page posted; otherwise a snapshot from before the key could be
        // taken for its result.
        takeMessages();
        EXPECT_EQ(lastSnapshot(messagesAfterKey(testCase.key, testCase.init))["tool"], testCase.tool);
    }
}

// Keys can also arrive as a command from the application, with modifiers written as the strings
// true and false. They must act like keys pressed in the page.
TEST_F(KeyboardShortcutsTest, KeysForwardedByTheApplicationRunTheSameTable) {
    ASSERT_TRUE(openPage());
    selectOnly("card");
    // Shift makes the step ten pixels: 20 + 10 = 30px.
    command("key", {{"key", "ArrowRight"}, {"shift", "true"}, {"command", "false"}, {"option", "false"}});
    EXPECT_EQ(evaluate(shortcutLayer("card") + ".style.left"), "30px");
    // Only the card is selected, so the group shortcut has nothing to group, as with Ctrl+G
    // pressed in the page.
    command("key", {{"key", "g"}, {"command", "true"}});
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-group]').length"), 0);
    // The command modifier stands where Ctrl does in the page: this is the Ctrl+R of the Rename
    // entry, and it opens the name field filled with the current name. Modifiers that are not sent
    // count as not pressed.
    command("key", {{"key", "r"}, {"command", "true"}});
    EXPECT_EQ(evaluate(kOverlayRoot + ".querySelector('input[aria-label=\"Layer name\"]')?.value"), "Card");
}

TEST_F(KeyboardShortcutsTest, DeleteWithNothingSelectedAsksTheCanvasToDeleteTheFrame) {
    ASSERT_TRUE(openPage());
    // The editor only asks for the frame to be deleted. The markup is compared with this copy
    // afterwards to show that the page itself removed nothing.
    const auto before = evaluate("document.body.innerHTML");
    auto messages = messagesAfterKey("Backspace");
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("deleteFrame")), 1);
    // The same request has to come from a key forwarded by the application, again exactly once.
    command("key", {{"key", "Delete"}});
    settle();
    messages = takeMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("deleteFrame")), 1);
    EXPECT_EQ(evaluate("document.body.innerHTML"), before);

    // An open menu takes the key: the frame stays.
    contextMenuAt(5, 390);
    ASSERT_FALSE(menuTexts().empty());
    // Takes the focus off the menu entry, so that it is the open menu and not a focused button
    // that holds the key back. The comma expression gives the script the plain value true, since
    // blur returns undefined.
    evaluate("(" + kOverlayRoot + ".activeElement?.blur(), true)");
    command("key", {{"key", "Delete"}});
    settle();
    messages = takeMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("deleteFrame")), 0);
}

// Sets up three levels at once, a selected layer, a tool other than move and an open menu, and
// checks that Escape undoes them from the outside in: menu, then tool, then selection.
TEST_F(KeyboardShortcutsTest, EscapeStepsBackOneLevelPerPress) {
    ASSERT_TRUE(openPage());
    selectOnly("card");
    command("tool", {{"tool", "text"}});
    contextMenuAt(60, 50);
    ASSERT_FALSE(menuTexts().empty());

    // Focus on a menu entry: the entry takes Escape.
    keyInOverlay("Escape");
    EXPECT_TRUE(menuTexts().empty());

    // Focus elsewhere: the shortcut table closes the menu.
    contextMenuAt(60, 50);
    ASSERT_FALSE(menuTexts().empty());
    evaluate("(" + kOverlayRoot + ".activeElement?.blur(), true)");
    // Clears the messages from reopening the menu, so that the missing snapshot checked below
    // speaks for the Escape key alone.
    takeMessages();
    auto messages = messagesAfterKey("Escape");
    EXPECT_TRUE(menuTexts().empty());
    // Closing the menu posts no snapshot, so this press changed neither the tool nor the
    // selection.
    EXPECT_EQ(lastSnapshot(messages), nullptr);

    // The second level: the tool returns to move while the card stays selected, which leaves the
    // selection for one more press.
    messages = messagesAfterKey("Escape");
    EXPECT_EQ(lastSnapshot(messages)["tool"], "move");
    EXPECT_EQ(lastSnapshot(messages)["selectedIDs"], nlohmann::json({"card"}));

    messages = messagesAfterKey("Escape");
    EXPECT_EQ(lastSnapshot(messages)["selectedIDs"], nlohmann::json::array());
}

TEST_F(KeyboardShortcutsTest, EscapeCancelsAnOpenGestureBeforeAnythingElse) {
    ASSERT_TRUE(openPage());
    selectOnly("card");
    // The drag begins on the card, which covers 20 to 120 across and 20 to 80 down, and moves in
    // two steps.
    pointer("pointerdown", 60, 50);
    pointer("pointermove", 90, 80);
    pointer("pointermove", 120, 110);
    ASSERT_TRUE(waitForMessage(ofKind("layerDragBegin")));
    // The card must really have moved by now. Without this check, finding it at 20px after Escape
    // would prove nothing.
    ASSERT_NE(evaluate(shortcutLayer("card") + ".style.left"), "20px");
    auto messages = messagesAfterKey("Escape");
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("layerDragPreviewEnd")), 1);
    EXPECT_EQ(evaluate(shortcutLayer("card") + ".style.left"), "20px");
    // One Escape ends the gesture and goes no further: the selection is still there.
    EXPECT_EQ(lastSnapshot(messages)["selectedIDs"], nlohmann::json({"card"}));
    // Finishes the pointer sequence after the gesture was cancelled.
    pointer("pointerup", 120, 110);
}

// Tab moves among siblings, Enter goes down to the children and Shift+Enter up to the parent,
// while Ctrl+A works on the siblings of the selected layer.
TEST_F(KeyboardShortcutsTest, NavigationKeysWalkTheLayerTree) {
    struct Case {
        const char* name;
        std::string selected;
        std::string key;
        nlohmann::json init;
        nlohmann::json selectedIDs;
    };
    // A braced list of strings becomes a JSON array, so {"second"} is an array with one id and the
    // order of ids matters. In the row, Tab from third wraps to first and Shift+Tab from first
    // wraps to third.
    const std::vector<Case> cases = {
        {"Tab selects the next sibling", "first", "Tab", {}, {"second"}},
        {"Tab wraps around", "third", "Tab", {}, {"first"}},
        {"Shift+Tab selects the previous sibling", "first", "Tab", {{"shiftKey", true}}, {"third"}},
        {"Enter selects the children", "row", "Enter", {}, {"first", "second", "third"}},
        {"Shift+Enter selects the parent", "second", "Enter", {{"shiftKey", true}}, {"row"}},
        {"locked children are left out", "stack", "Enter", {}, {"middle"}},
        {"Ctrl+A selects every layer of the scope",
         "first",
         "a",
         {{"ctrlKey", true}},
         {"first", "second", "third"}},
        {"Shift+Ctrl+A selects the others",
         "first",
         "A",
         {{"ctrlKey", true}, {"shiftKey", true}},
         {"second", "third"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openPage());
        selectOnly(testCase.selected);
        EXPECT_EQ(lastSnapshot(messagesAfterKey(testCase.key, testCase.init))["selectedIDs"],
                  testCase.selectedIDs);
    }
}

TEST_F(KeyboardShortcutsTest, HeldSpacePansUntilTheApplicationReportsItsRelease) {
    ASSERT_TRUE(openPage());
    // Only the keydown is sent, so the space key counts as held through the drag that follows.
    key("keydown", " ");
    pointer("pointerdown", 60, 50);
    pointer("pointermove", 70, 55, {{"screenX", 70}, {"screenY", 55}});
    pointer("pointermove", 80, 65, {{"screenX", 80}, {"screenY", 65}});
    pointer("pointerup", 80, 65);
    settle();
    auto messages = takeMessages();
    EXPECT_GE(std::count_if(messages.begin(), messages.end(), ofKind("pan")), 1);
    // The drag ran across the card, yet it stays at its place: while space is held, a drag pans
    // and does not move layers.
    EXPECT_EQ(evaluate(shortcutLayer("card") + ".style.left"), "20px");

    // The release reached the canvas, not the page.
    command("spaceUp");
    // The same press on the same spot now selects the card and pans nothing, which shows that
    // spaceUp ended the held state without a keyup in the page.
    pointer("pointerdown", 60, 50);
    pointer("pointerup", 60, 50);
    settle();
    messages = takeMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("pan")), 0);
    EXPECT_EQ(lastSnapshot(messages)["selectedIDs"], nlohmann::json({"card"}));
}

TEST_F(KeyboardShortcutsTest, WhileEditingTextOnlyEscapeIsTheEditors) {
    ASSERT_TRUE(openPage());
    // Adds a text layer with a link inside the card, since the page has no text layer of its own
    // to edit.
    evaluate("(" + shortcutLayer("card") +
             ".insertAdjacentHTML('beforeend', '<p data-morvex-node=\"label\">Label <a "
             "href=\"#away\">link</a></p>'), "
             "true)");
    selectOnly("label");
    command("editText");
    settle();
    // The checks below mean something only in text editing mode, so the test stops here if it was
    // not entered.
    ASSERT_EQ(lastSnapshot(takeMessages())["editingText"], true);

    // Keys go on to the page and the browser's typing; no shortcut runs.
    messagesAfterKey("Backspace");
    messagesAfterKey("5");
    EXPECT_EQ(evaluate(shortcutLayer("label") + " !== null"), true);
    EXPECT_EQ(evaluate(shortcutLayer("label") + ".style.opacity"), "");
    // One keydown for Backspace and one for the digit 5. In the other modes tested here this
    // counter stays at 0.
    EXPECT_EQ(evaluate("window.pageSaw.keydown"), 2);
    // A click inside the text places the caret; a link there does not navigate.
    evaluate("(" + shortcutLayer("label") + ".querySelector('a').click(), true)");
    EXPECT_EQ(evaluate("location.hash"), "");
    EXPECT_EQ(evaluate("window.pageSaw.click"), 1);
    // No editor menu over the text being edited.
    contextMenuAt(60, 30);
    EXPECT_TRUE(menuTexts().empty());

    auto messages = messagesAfterKey("Escape");
    EXPECT_EQ(lastSnapshot(messages)["editingText"], false);
    // Still 2: the Escape that ended the editing was kept from the page.
    EXPECT_EQ(evaluate("window.pageSaw.keydown"), 2);
}

// The focus is in the page's own input, where the browser would otherwise use Ctrl+Z for its
// typing history. The request must reach the application, with the action undo, or redo when Shift
// is held.
TEST_F(KeyboardShortcutsTest, UndoKeyIsTheEditorsEvenInAPageField) {
    ASSERT_TRUE(openPage());
    evaluate("(document.getElementById('field').focus(), true)");
    auto messages = messagesAfterKey("z", {{"ctrlKey", true}});
    ASSERT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("historyRequest")), 1);
    EXPECT_EQ((*std::find_if(messages.begin(), messages.end(), ofKind("historyRequest")))["action"], "undo");
    messages = messagesAfterKey("Z", {{"ctrlKey", true}, {"shiftKey", true}});
    EXPECT_EQ((*std::find_if(messages.begin(), messages.end(), ofKind("historyRequest")))["action"], "redo");

    // Other keys in a page field go nowhere: neither the page nor the shortcut table sees them.
    selectOnly("card");
    // The card is selected while the field has the focus, so a Backspace that slipped through to
    // the shortcut table would delete it and be noticed.
    evaluate("(document.getElementById('field').focus(), true)");
    messagesAfterKey("Backspace");
    EXPECT_EQ(evaluate(shortcutLayer("card") + " !== null"), true);
    EXPECT_EQ(evaluate("window.pageSaw.keydown"), 0);
}

TEST_F(KeyboardShortcutsTest, PageNeverSeesClicksPastesOrSubmitsWhileEnabled) {
    ASSERT_TRUE(openPage());
    evaluate("(" + shortcutLayer("card") + ".click(), true)");
    evaluate("(document.getElementById('field').dispatchEvent(new ClipboardEvent('paste', {bubbles: true, "
             "cancelable: true, composed: true})), true)");
    // requestSubmit fires the submit event as a button would, while submit() would skip it and
    // leave the counter at 0 in any case.
    evaluate("(document.getElementById('form').requestSubmit(), true)");
    settle();
    EXPECT_EQ(evaluate("window.pageSaw"),
              nlohmann::json({{"click", 0}, {"keydown", 0}, {"paste", 0}, {"submit", 0}}));
    // A paste aimed at the page asks nothing of the application.
    auto messages = takeMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("paste")), 0);
    // Pasting layers goes through the shortcut.
    messages = messagesAfterKey("v", {{"ctrlKey", true}});
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("paste")), 1);
}

// The counterpart of the test above: with the editor inactive the same request raises the counter
// to 1, so the 0 there is the editor's doing and not a dead handler.
TEST_F(KeyboardShortcutsTest, FormsSubmitOnlyWhileTheEditorIsDisabled) {
    EditorInstall inactive;
    inactive.active = false;
    ASSERT_TRUE(openPage(inactive));
    evaluate("(document.getElementById('form').requestSubmit(), true)");
    EXPECT_EQ(evaluate("window.pageSaw.submit"), 1);
}

TEST_F(KeyboardShortcutsTest, ContextMenuListsTheLayersUnderThePointer) {
    ASSERT_TRUE(openPage());
    // This point lies in three nested boxes. In page coordinates Stack spans 200 to 360 across,
    // Middle 220 to 340 and Inner 240 to 320; downwards they span 20 to 180, 40 to 160 and 60 to
    // 140. The menu lists them from the innermost outwards.
    contextMenuAt(290, 110);
    auto texts = menuTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "SELECT LAYER UNDER POINTER");
    EXPECT_EQ(texts[1], "🔒 Inner");
    EXPECT_EQ(texts[2], "Middle");
    EXPECT_EQ(texts[3], "Stack");
    EXPECT_THAT(texts, testing::Contains("Rename…   Ctrl+R"));
    EXPECT_THAT(texts, testing::Contains("Delete"));
    // A press there could not pick the locked layer; the menu can.
    takeMessages();
    chooseMenuEntry("🔒 Inner");
    settle();
    EXPECT_EQ(lastSnapshot(takeMessages())["selectedIDs"], nlohmann::json({"inner"}));
    EXPECT_TRUE(menuTexts().empty());
    // The click on the menu entry is the editor's own and does not count as a click on the page.
    EXPECT_EQ(evaluate("window.pageSaw.click"), 0);
}

TEST_F(KeyboardShortcutsTest, ContextMenuStaysInsideTheWindowAtItsOnScreenSize) {
    struct Case {
        double zoom;
        double x;
        double y;
    };
    // The first two points are far to the right and down, where a menu opened at the pointer may
    // run over the window's edge. The third is near the top left corner, where there is room.
    for (const auto& testCase : std::vector<Case>{{1, 790, 590}, {2, 790, 590}, {0.5, 10, 10}}) {
        SCOPED_TRACE(testCase.zoom);
        EditorInstall install;
        install.zoom = testCase.zoom;
        ASSERT_TRUE(openPage(install));
        contextMenuAt(testCase.x, testCase.y);
        auto box =
            evaluate("(() => { const menu = " + kOverlayRoot +
                     ".querySelector('.menu'); const box = menu.getBoundingClientRect();\n"
                     "return [box.left, box.top, box.right, box.bottom, box.width / menu.offsetWidth]; })()");
        ASSERT_EQ(box.size(), 5u);
        EXPECT_GE(box[0].get<double>(), 0);
        EXPECT_GE(box[1].get<double>(), 0);
        EXPECT_LE(box[2].get<double>(), evaluate("innerWidth").get<double>() + 0.5);
        EXPECT_LE(box[3].get<double>(), evaluate("innerHeight").get<double>() + 0.5);
        // The box's width over its layout width is the scale applied to the menu. It has to be the
        // inverse of the zoom, 0.5 at zoom 2 and 2 at zoom 0.5, so that both together give the
        // same size on screen.
        EXPECT_NEAR(box[4].get<double>(), 1 / testCase.zoom, 0.01);
        // With room to spare the menu is not shifted: its left edge stays at the pointer's 10.
        if (testCase.zoom == 0.5) {
            EXPECT_NEAR(box[0].get<double>(), 10, 0.5);
        }
    }
}

TEST_F(KeyboardShortcutsTest, ContextMenuEntriesRunTheirCommandsOnTheLayerUnderThePointer) {
    ASSERT_TRUE(openPage());
    // Nothing was selected before, so the right click itself selects the card, and the entry then
    // acts on that selection.
    contextMenuAt(60, 50);
    settle();
    EXPECT_EQ(lastSnapshot(takeMessages())["selectedIDs"], nlohmann::json({"card"}));
    chooseMenuEntry("Delete");
    settle();
    EXPECT_EQ(evaluate(shortcutLayer("card") + " === null"), true);
    auto messages = takeMessages();
    // The messages were drained before the entry was chosen, so this single transaction belongs to
    // the deletion.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("historyTransaction")), 1);
}

TEST_F(KeyboardShortcutsTest, RenameFieldRenamesOnReturnAndKeepsTheNameOnEscape) {
    struct Case {
        std::string key;
        std::string name;
    };
    for (const auto& testCase : std::vector<Case>{{"Enter", "Hero"}, {"Escape", "Card"}}) {
        SCOPED_TRACE(testCase.key);
        ASSERT_TRUE(openPage());
        selectOnly("card");
        messagesAfterKey("F2");
        const std::string field = kOverlayRoot + ".querySelector('input[aria-label=\"Layer name\"]')";
        ASSERT_EQ(evaluate(field + "?.value"), "Card");
        EXPECT_EQ(evaluate(kOverlayRoot + ".activeElement === " + field), true);
        // Setting the value by script fires no input event, so the editor has to read the field
        // when the key arrives. Both rows type Hero; only Enter may keep it.
        evaluate("(" + field + ".value = 'Hero', true)");
        keyInOverlay(testCase.key);
        settle();
        EXPECT_EQ(evaluate(shortcutLayer("card") + ".getAttribute('data-morvex-name')"), testCase.name);
        EXPECT_EQ(evaluate(field + " === null"), true);
        auto messages = takeMessages();
        // Escape leaves the history untouched, while a rename is recorded once.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), ofKind("historyTransaction")),
                  testCase.key == "Enter" ? 1 : 0);
    }
}

} // namespace
} // namespace morvex::test
