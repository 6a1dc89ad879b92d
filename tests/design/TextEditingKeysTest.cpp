/*
 * Types into a paragraph edit with key events from XTEST and checks the resulting DOM and the
 * published snapshots. Both tests begin with startEditingAtTheEnd(), which leaves the view
 * focused, the paragraph in a text edit and the caret behind its text. After that, type() sends
 * keys through m_keys and paragraph() reads the element back.
 */
#include "tests/canvas/XTestPointer.h"
#include "tests/design/EditorPage.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <memory>

namespace morvex::test {
namespace {

const char* const kParagraphPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="width:400px;height:300px"><p id="plain" style="width:200px">Plain</p></div>
</body></html>)";

// Real keys typed into a text edit, through the X server, GTK and WebKit's own editing.
class TextEditingKeysTest : public EditorPageTest {
  protected:
    void SetUp() override {
        EditorPageTest::SetUp();
        // An ASSERT in the base SetUp returns from that function alone, so its failure has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // Made once the display is open: the extension is looked up on it.
        m_keys = std::make_unique<XTestPointer>();
        if (!m_keys->available()) GTEST_SKIP() << "no XTEST on this display";
    }

    // The ASSERTs return from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // Keys reach the paragraph only when both the X window and the GTK widget have the focus.
    void startEditingAtTheEnd() {
        ASSERT_TRUE(open(kParagraphPage));
        ASSERT_TRUE(m_keys->focusWindow(view().widget()));
        view().widget().grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return view().widget().has_focus(); }));
        auto id = evaluate("document.getElementById('plain').getAttribute('data-morvex-node')");
        ASSERT_TRUE(id.is_string());
        command("select", {{"id", id.get<std::string>()}});
        command("editText");
        ASSERT_TRUE(waitForMessage([](const nlohmann::json& m) {
            return isSnapshot(m) && m["snapshot"].value("editingText", false);
        }));
        // Without this the first key would replace whatever the edit has selected.
        evaluate("getSelection().collapseToEnd()");
    }

    bool type(std::initializer_list<unsigned long> keys) {
        for (auto key : keys)
            if (!m_keys->tapKey(key)) return false;
        settle();
        return true;
    }

    nlohmann::json paragraph(const std::string& expression) {
        return evaluate("(el => " + expression + ")(document.getElementById('plain'))");
    }

    std::unique_ptr<XTestPointer> m_keys;
};

TEST_F(TextEditingKeysTest, ReturnTwiceAddsTwoLineBreaksAndNoBlock) {
    ASSERT_NO_FATAL_FAILURE(startEditingAtTheEnd());
    ASSERT_TRUE(type({XK_Return, XK_Return, XK_x}));
    // Keys are handled in order, so the final x shows that both Returns before it have been dealt
    // with.
    ASSERT_TRUE(runMainLoopUntil([&] { return paragraph("el.textContent.endsWith('x')") == true; }))
        << paragraph("el.innerHTML");
    EXPECT_EQ(paragraph("[el.querySelectorAll('div,p').length, el.innerText]"),
              nlohmann::json({0, "Plain\n\nx"}))
        << paragraph("el.innerHTML");
}

TEST_F(TextEditingKeysTest, TypingPublishesTheTextAndEscapeEndsTheEditAsOneStep) {
    ASSERT_NO_FATAL_FAILURE(startEditingAtTheEnd());
    ASSERT_TRUE(type({XK_space, XK_o, XK_k}));
    EXPECT_TRUE(waitForMessage([](const nlohmann::json& m) {
        return isSnapshot(m) && m["html"].is_string() &&
               m["html"].get<std::string>().find("Plain ok") != std::string::npos;
    }));
    ASSERT_TRUE(type({XK_Escape}));
    // The default of true makes a snapshot without editingText count as still editing.
    EXPECT_TRUE(waitForMessage([](const nlohmann::json& m) {
        return isSnapshot(m) && !m["snapshot"].value("editingText", true) &&
               m["snapshot"].value("canUndo", false);
    }));
    EXPECT_EQ(paragraph("[el.textContent, el.hasAttribute('contenteditable')]"),
              nlohmann::json({"Plain ok", false}));
}

} // namespace
} // namespace morvex::test
