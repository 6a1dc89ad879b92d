/*
 * Exercises text edits with input made by script rather than real keys: insertText commands and
 * synthetic beforeinput and paste events. Most tests open kTextPage, call startEditing(), which
 * returns once a snapshot reports editingText, change the text and end the edit with the clear
 * command or a focus change. Results are read in two places: the DOM through element(), and the
 * messages, where snapshots carry the text during the edit and a historyTransaction carries the
 * content before and after it.
 */
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The root is the framework root, so one page serves frames and live compositions.
const char* const kTextPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div id="storybook-root" style="width:400px;height:300px">
  <p id="plain" style="width:200px">Plain text</p>
  <p id="nowrap" style="white-space: nowrap">Kept on one line</p>
  <button id="save"><svg aria-hidden="true" width="10" height="10"><rect width="10" height="10"/></svg> Save</button>
  <a id="link" href="https://example.invalid/">Docs</a>
</div>
<input id="elsewhere">
</body></html>)";

class TextEditingTest : public EditorPageTest {
  protected:
    // Selects the element with the page id `pageID` and opens a text edit on it with all text selected.
    void startEditing(const std::string& pageID) {
        // dump() turns the id into a quoted and escaped JavaScript string literal.
        auto id = evaluate("document.getElementById(" + nlohmann::json(pageID).dump() +
                           ").getAttribute('data-morvex-node')");
        ASSERT_TRUE(id.is_string()) << pageID << " has no layer id";
        command("select", {{"id", id.get<std::string>()}});
        command("editText");
        ASSERT_TRUE(waitForMessage([](const nlohmann::json& m) {
            return isSnapshot(m) && m["snapshot"].value("editingText", false);
        })) << "editing did not start on "
            << pageID;
    }

    // Typing as the browser does it: through the editing command, with its input events.
    void type(const std::string& text) {
        // insertText replaces the selection. Right after startEditing() that is the old text, so
        // typing Store into the button labelled Save leaves Store, not SaveStore.
        evaluate("document.execCommand('insertText', false, " + nlohmann::json(text).dump() + ")");
    }

    // A snapshot that lacks editingText falls back to true here and so counts as still editing,
    // while startEditing() falls back to false. Either way a missing field cannot end the wait.
    bool waitForEditingToEnd() {
        return waitForMessage([](const nlohmann::json& m) {
            return isSnapshot(m) && !m["snapshot"].value("editingText", true);
        });
    }

    // The expression becomes the body of an arrow function with the element as el. Calls without a
    // useful result are written with the comma operator, as in (el.blur(), true), so that the
    // script still answers a plain value.
    nlohmann::json element(const std::string& pageID, const std::string& expression) {
        return evaluate("(el => " + expression + ")(document.getElementById(" +
                        nlohmann::json(pageID).dump() + "))");
    }
};

TEST_F(TextEditingTest, EditingAButtonChangesItsLabelAndKeepsItsIcon) {
    ASSERT_TRUE(open(kTextPage));
    startEditing("save");
    type("Store");
    command("clear");
    ASSERT_TRUE(waitForEditingToEnd());
    // trim() allows for white space between the icon and the label in the button as a whole, but
    // the element marked data-morvex-text-content must hold exactly the typed word.
    EXPECT_EQ(element("save", "[el.querySelectorAll('svg').length, el.textContent.trim(),"
                              " el.querySelector('[data-morvex-text-content]').textContent,"
                              " el.hasAttribute('contenteditable')]"),
              nlohmann::json({1, "Store", "Store", false}));
}

TEST_F(TextEditingTest, ReturnInsertsLineBreaksInsideTheSameLayer) {
    ASSERT_TRUE(open(kTextPage));
    startEditing("plain");
    // The breaks are meant to follow the text; with the selection left in place they would replace
    // it.
    evaluate("getSelection().collapseToEnd()");
    for (int press = 0; press < 2; ++press) {
        // The browser takes no default action for an event dispatched by script, so the line
        // breaks found below come from the editor's own handling of insertParagraph.
        evaluate("document.getElementById('plain').dispatchEvent(new InputEvent('beforeinput',"
                 " {inputType: 'insertParagraph', bubbles: true, cancelable: true}))");
    }
    type("x");
    // Where white space is preserved the browser breaks lines with newline characters, elsewhere with BRs;
    // the rendered text is the same.
    EXPECT_EQ(element("plain", "[el.querySelectorAll('div,p').length, el.innerText]"),
              nlohmann::json({0, "Plain text\n\nx"}))
        << element("plain", "el.innerHTML");
}

TEST_F(TextEditingTest, PasteInsertsOnlyThePlainTextLineByLine) {
    ASSERT_TRUE(open(kTextPage));
    startEditing("plain");
    // The browser pastes nothing by itself for a synthetic event. The plain text mixes CRLF with a
    // lone CR, and each has to become one line break, so one\r\ntwo\rthree reads back as three
    // lines; the bold HTML offered beside it must leave no b element.
    evaluate("(() => { const data = new DataTransfer();"
             " data.setData('text/html', '<b>bold</b>'); data.setData('text/plain', 'one\\r\\ntwo\\rthree');"
             " return document.getElementById('plain').dispatchEvent(new ClipboardEvent('paste',"
             " {clipboardData: data, bubbles: true, cancelable: true})); })()");
    // Trailing newlines are stripped before comparing, so a closing line break after the last line
    // does not matter.
    EXPECT_EQ(element("plain", "[el.querySelectorAll('b').length, el.innerText.replace(/\\n+$/, '')]"),
              nlohmann::json({0, "one\ntwo\nthree"}));
}

TEST_F(TextEditingTest, ClosingAnEditWithoutTypingRestoresWhiteSpaceAndRecordsNothing) {
    struct Case {
        const char* pageID;
        const char* styleAfter;
    };
    // One element has no white-space of its own, the other sets nowrap inline. The raw attribute
    // is compared, not el.style: changing a property through el.style would rewrite width:200px as
    // width: 200px; with a space and a semicolon, so the attribute must come back as it was
    // written.
    const Case cases[] = {{"plain", "width:200px"}, {"nowrap", "white-space: nowrap"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageID);
        EditorInstall install;
        install.managedHistory = true;
        ASSERT_TRUE(open(kTextPage, install));
        startEditing(c.pageID);
        // Both cases switch to pre-wrap while the edit is open, which proves that there is
        // something to restore afterwards.
        EXPECT_EQ(element(c.pageID, "el.style.whiteSpace"), "pre-wrap");
        command("clear");
        ASSERT_TRUE(waitForEditingToEnd());
        // A message that should not come cannot be waited for, so a late one gets time to arrive
        // before the messages are taken.
        settle();
        EXPECT_EQ(element(c.pageID, "el.getAttribute('style')"), c.styleAfter);
        for (const auto& message : takeMessages())
            EXPECT_NE(message.value("kind", std::string()), "historyTransaction");
    }
}

TEST_F(TextEditingTest, TypedTextReachesTheApplicationAndClosesAsOneStep) {
    struct Case {
        bool composition;
        const char* contentField;
    };
    // The same typing is checked in both modes. Without composition the content travels in the
    // html field of snapshots and transactions, with composition in the edits field.
    for (const Case c : {Case{false, "html"}, Case{true, "edits"}}) {
        SCOPED_TRACE(c.contentField);
        EditorInstall install;
        install.composition = c.composition;
        install.managedHistory = true;
        ASSERT_TRUE(open(kTextPage, install));
        startEditing("plain");
        type("Typed words");
        // Requires editingText to be still true, so text published only when the edit closes would
        // not pass.
        EXPECT_TRUE(waitForMessage([&](const nlohmann::json& m) {
            return isSnapshot(m) && m["snapshot"].value("editingText", false) &&
                   m[c.contentField].is_string() &&
                   m[c.contentField].get<std::string>().find("Typed words") != std::string::npos;
        })) << "the typed text did not reach a snapshot while editing";

        command("clear");
        nlohmann::json transaction;
        // The predicate also stores the matching transaction, because the checks below need its
        // content and not just its arrival.
        ASSERT_TRUE(waitForMessage([&](const nlohmann::json& m) {
            if (m.value("kind", std::string()) != "historyTransaction") return false;
            transaction = m["transaction"];
            return true;
        }));
        EXPECT_EQ(transaction["name"], "Edit layer");
        const auto before = transaction["before"][c.contentField];
        const auto after = transaction["after"][c.contentField];
        ASSERT_TRUE(after.is_string());
        EXPECT_NE(after.get<std::string>().find("Typed words"), std::string::npos);
        // The attribute that makes the element editable belongs to the edit and must not end up in
        // the recorded content.
        EXPECT_EQ(after.get<std::string>().find("contenteditable"), std::string::npos);
        // The earlier content may be something other than a string, and then there is no text to
        // search.
        if (before.is_string()) {
            EXPECT_EQ(before.get<std::string>().find("Typed words"), std::string::npos);
        }
    }
}

TEST_F(TextEditingTest, OnlyFocusMovingToAnotherElementEndsTheEdit) {
    ASSERT_TRUE(open(kTextPage));
    startEditing("plain");
    // Focus leaving the page (the web view blurred while the application takes the keyboard) keeps the edit.
    element("plain", "(el.blur(), true)");
    settle();
    EXPECT_EQ(element("plain", "el.getAttribute('contenteditable')"), "true");

    // The paragraph takes the focus back first, so that the next line moves it straight from the
    // edited element to another one.
    element("plain", "(el.focus(), true)");
    evaluate("(document.getElementById('elsewhere').focus(), true)");
    EXPECT_TRUE(waitForEditingToEnd());
    EXPECT_EQ(element("plain", "el.hasAttribute('contenteditable')"), false);
}

TEST_F(TextEditingTest, LeavingAutoWidthKeepsTheRenderedSize) {
    ASSERT_TRUE(open(kTextPage));
    auto id = element("plain", "el.getAttribute('data-morvex-node')").get<std::string>();
    command("select", {{"id", id}});
    command("textSizing", {{"mode", "auto-width"}});
    EXPECT_EQ(element("plain", "[el.style.width, el.style.height, el.style.whiteSpace]"),
              nlohmann::json({"max-content", "auto", "pre"}));
    // Measured while the width is still automatic; these are the numbers the switch to fixed must
    // write into the style.
    auto rendered = element("plain", "[el.getBoundingClientRect().width, el.getBoundingClientRect().height]");
    command("textSizing", {{"mode", "fixed"}});
    // parseFloat drops the px unit so that the style compares with the measured numbers. The two
    // agree because the paragraph has neither padding nor border, which the bounding box would
    // include.
    EXPECT_EQ(element("plain",
                      "[parseFloat(el.style.width), parseFloat(el.style.height), el.style.whiteSpace,"
                      " el.getAttribute('data-morvex-text-sizing')]"),
              nlohmann::json({rendered[0], rendered[1], "pre-wrap", "fixed"}));
}

} // namespace
} // namespace morvex::test
