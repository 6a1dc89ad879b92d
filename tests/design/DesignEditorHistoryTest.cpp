/*
 * Drives the editor in a page and checks how edits become history steps. Commands and pointer
 * events go in; the tests then read the page through evaluate and the posted messages through
 * takeMessages, which empties the list. By default the page keeps its own undo and redo stacks.
 * With managedHistory it posts a step as a transaction with before and after states, and asks the
 * application to undo. A live composition carries overrides in its steps instead of markup. Tests
 * call settle before counting messages so that pending ones have arrived.
 */
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The tests address the box as n-0 and count on its starting width of 10px.
const char* const kOneBox =
    R"(<body style="margin:0"><div data-morvex-design-root style="width:400px;height:300px">
  <div style="width: 10px; height: 10px; background: red;"></div><p>Text</p></div></body>)";

class EditorHistoryFixture : public EditorPageTest {
  protected:
    // Selecting posts messages of its own, so they are settled and dropped here; a test that
    // counts messages then starts from none. Returns false when the page does not open, so callers
    // assert on it.
    bool openSelected(const char* html, const EditorInstall& install = {}) {
        if (!open(html, install)) return false;
        command("select", {{"id", "n-0"}});
        settle();
        takeMessages();
        return true;
    }
    void setWidth(int width) { command("styles", {{"width", std::to_string(width) + "px"}}); }
    // Reads the inline style and not the computed width, so the answer is the text the command
    // wrote, such as 40px.
    nlohmann::json width() {
        return evaluate("document.querySelector('[data-morvex-node=\"n-0\"]').style.width");
    }
    // Searches from the newest message back, because other kinds can follow a snapshot. It takes
    // all the messages, so a second call with nothing posted in between gives null, and a check of
    // a field such as canUndo against true or false then fails.
    nlohmann::json lastSnapshot() {
        settle();
        auto messages = takeMessages();
        for (auto message = messages.rbegin(); message != messages.rend(); ++message)
            if (isSnapshot(*message)) return (*message)["snapshot"];
        return nullptr;
    }
};

TEST_F(EditorHistoryFixture, LocalStacksKeepTheLatestEightySteps) {
    ASSERT_TRUE(openSelected(kOneBox));
    // The edits take the width from 10px through 1px up to 81px, which is 81 steps. With room for
    // eighty, the step from 10px to 1px is dropped, so eighty undos end at 1px and 10px can no
    // longer be reached.
    for (int step = 1; step <= 81; ++step)
        setWidth(step);
    EXPECT_EQ(lastSnapshot()["canUndo"], true);

    for (int undo = 0; undo < 80; ++undo)
        command("undo");
    EXPECT_EQ(width(), "1px") << "the first step fell off the stack";
    auto snapshot = lastSnapshot();
    EXPECT_EQ(snapshot["canUndo"], false);
    EXPECT_EQ(snapshot["canRedo"], true);
    // An undo with nothing left on the stack must leave the width alone.
    command("undo");
    EXPECT_EQ(width(), "1px");

    // From 1px the two redos pass through 2px and end at 3px.
    command("redo");
    command("redo");
    EXPECT_EQ(width(), "3px");
    EXPECT_EQ(lastSnapshot()["selectedIDs"], nlohmann::json({"n-0"}))
        << "a restore selects by the state's ids";

    // A new step after undoing empties the redo stack.
    setWidth(500);
    snapshot = lastSnapshot();
    EXPECT_EQ(snapshot["canRedo"], false);
    command("redo");
    EXPECT_EQ(width(), "500px");
}

TEST_F(EditorHistoryFixture, UndoAndRedoPublishTheRestoredContent) {
    ASSERT_TRUE(openSelected(kOneBox));
    setWidth(40);
    takeMessages();
    command("undo");
    settle();
    auto messages = takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The message must bring the restored markup along, here with the 10px from before the edit; a
    // snapshot alone would leave the receiver with the 40px content.
    ASSERT_TRUE(messages[0]["html"].is_string());
    EXPECT_NE(messages[0]["html"].get<std::string>().find("width: 10px"), std::string::npos);
}

// The page the application shows carries its own reset and design-system
// styles; the document an edit stores must not, or every showing adds them
// again and the frame grows with each edit.
TEST_F(EditorHistoryFixture, StoredDocumentLeavesOutTheStylesTheApplicationAdds) {
    // Managed history is on because the stored document travels in the transaction.
    EditorInstall managed;
    managed.managedHistory = true;
    // Two style elements carry the application's marks and the third has none, so the test shows
    // both what is removed and what must survive.
    const std::string page =
        std::string("<html><head><style data-morvex-styles>*{box-sizing:border-box}</style>"
                    "<style data-morvex-design-system>.brand{color:red}</style>"
                    "<style>.own{color:blue}</style></head>") +
        kOneBox + "</html>";
    ASSERT_TRUE(openSelected(page.c_str(), managed));
    setWidth(40);
    settle();
    auto messages = takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    // The documentHTML text covers the whole page, head included, so this is where the added
    // styles would show up.
    const auto stored = messages[1]["transaction"]["after"]["documentHTML"].get<std::string>();
    EXPECT_EQ(stored.find("data-morvex-styles"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("data-morvex-design-system"), std::string::npos) << stored;
    EXPECT_NE(stored.find(".own{color:blue}"), std::string::npos) << "the page's own styles stay";
}

TEST_F(EditorHistoryFixture, ManagedHistoryPostsTheSnapshotThenOneTransaction) {
    EditorInstall managed;
    managed.managedHistory = true;
    ASSERT_TRUE(openSelected(kOneBox, managed));
    setWidth(40);
    settle();
    auto messages = takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(isSnapshot(messages[0]));
    EXPECT_TRUE(messages[0]["html"].is_string());
    EXPECT_EQ(messages[0]["snapshot"]["canUndo"], false) << "the application keeps the stack";
    ASSERT_EQ(messages[1]["kind"], "historyTransaction");
    // This is a copy, not a reference, because messages is assigned again below while the before
    // state is still needed for the restore.
    const auto transaction = messages[1]["transaction"];
    EXPECT_EQ(transaction["name"], "Edit layer");
    EXPECT_NE(transaction["before"]["html"].get<std::string>().find("width: 10px"), std::string::npos);
    EXPECT_NE(transaction["after"]["html"].get<std::string>().find("width: 40px"), std::string::npos);
    EXPECT_TRUE(transaction["after"]["documentHTML"].get<std::string>().starts_with("<!DOCTYPE html>\n"));
    // A markup page fills html and leaves edits null; a live composition does the reverse.
    EXPECT_TRUE(transaction["after"]["edits"].is_null());
    EXPECT_EQ(transaction["after"]["ids"], nlohmann::json({"n-0"}));

    // Selection changes and edits that change nothing are no steps.
    command("select", {{"id", "n-1"}});
    command("select", {{"id", "n-0"}});
    // The box is selected again and already 40px wide, so this writes the value it has and must
    // not make a transaction.
    setWidth(40);
    settle();
    for (const auto& message : takeMessages())
        EXPECT_TRUE(isSnapshot(message)) << message.dump();

    // Undo is the application's; the page only asks.
    command("undo");
    settle();
    messages = takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["kind"], "historyRequest");
    EXPECT_EQ(messages[0]["action"], "undo");
    EXPECT_EQ(width(), "40px");

    // The application answers with the earlier state.
    command("restoreHistory", {{"state", transaction["before"].dump()}});
    // The page gets back the same JSON it posted. That restores markup and selection together and
    // posts one message with the content, but no new transaction, since a restore is not an edit.
    EXPECT_EQ(width(), "10px");
    messages = takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0]["html"].is_string());
    EXPECT_EQ(messages[0]["snapshot"]["selectedIDs"], nlohmann::json({"n-0"}));
}

TEST_F(EditorHistoryFixture, UndoDuringADragUnderManagedHistoryOnlyCancelsTheDrag) {
    EditorInstall managed;
    managed.managedHistory = true;
    // The box spans 100 to 150 across and 10 to 60 down, so the press at 125, 35 lands on its
    // centre. The last move, to 185, 65, is 60 right and 30 down from there.
    ASSERT_TRUE(open(R"(<body style="margin:0"><div data-morvex-design-root
        style="position:relative;width:400px;height:300px">
        <div style="position: absolute; left: 100px; top: 10px; width: 50px; height: 50px;"></div></div></body>)",
                     managed));
    const std::string boxStyle = "document.querySelector('[data-morvex-node=\"n-0\"]').getAttribute('style')";
    // The whole style text is kept, so the cancel must bring back every property and not just the
    // position.
    const auto before = evaluate(boxStyle);
    // Ctrl keeps the move from snapping.
    pointer("pointerdown", 125, 35);
    pointer("pointermove", 150, 45, {{"ctrlKey", true}});
    pointer("pointermove", 185, 65, {{"ctrlKey", true}});
    ASSERT_NE(evaluate(boxStyle), before) << "the drag moved the layer";
    takeMessages();

    command("undo");
    settle();
    // Snapshots may still arrive; only a request or a transaction would mean that the cancel was
    // treated as history.
    for (const auto& message : takeMessages()) {
        EXPECT_NE(message.value("kind", ""), "historyRequest");
        EXPECT_NE(message.value("kind", ""), "historyTransaction");
    }
    EXPECT_EQ(evaluate(boxStyle), before);

    // The release ends the gesture, so the next undo is no longer taken as a cancel and goes to
    // the application.
    pointer("pointerup", 185, 65);
    command("undo");
    EXPECT_TRUE(waitForMessage(ofKind("historyRequest")));
}

TEST_F(EditorHistoryFixture, AScrubIsOneStep) {
    struct Case {
        const char* title;
        bool managed;
    };
    // Each pass opens the page anew, so no step of the local run is left for the managed one.
    for (const Case& mode : {Case{"local", false}, Case{"managed", true}}) {
        SCOPED_TRACE(mode.title);
        EditorInstall install;
        install.managedHistory = mode.managed;
        ASSERT_TRUE(openSelected(kOneBox, install));
        command("beginScrub");
        // The ten values from 11 to 20 give the ten messages expected below, and none of them may
        // be a transaction yet.
        for (int value = 11; value <= 20; ++value)
            setWidth(value);
        settle();
        auto during = takeMessages();
        ASSERT_EQ(during.size(), 10u);
        for (const auto& message : during) {
            EXPECT_TRUE(isSnapshot(message));
            EXPECT_TRUE(message["html"].is_string()) << "the content reaches the application live";
        }
        command("endScrub");
        settle();
        auto after = takeMessages();
        if (mode.managed) {
            // The snapshot comes first and the transaction second. Its before state is the 10px
            // from the start of the scrub and its after state the final 20px; the widths between
            // are in neither.
            ASSERT_EQ(after.size(), 2u);
            EXPECT_NE(after[1]["transaction"]["before"]["html"].get<std::string>().find("width: 10px"),
                      std::string::npos);
            EXPECT_NE(after[1]["transaction"]["after"]["html"].get<std::string>().find("width: 20px"),
                      std::string::npos);
        } else {
            // One undo goes from 20px straight to 10px and leaves nothing more to undo, so the ten
            // changes made a single step.
            command("undo");
            EXPECT_EQ(width(), "10px");
            EXPECT_EQ(lastSnapshot()["canUndo"], false);
        }
        // An end without a beginning records nothing.
        command("endScrub");
        settle();
        EXPECT_TRUE(takeMessages().empty());
    }
}

TEST_F(EditorHistoryFixture, MalformedHistoryTextsChangeNothing) {
    EditorInstall live;
    live.composition = true;
    for (const bool composition : {false, true}) {
        SCOPED_TRACE(composition ? "live composition" : "markup");
        ASSERT_TRUE(openSelected(kOneBox, composition ? live : EditorInstall{}));
        const std::string before = evaluate("document.documentElement.outerHTML");
        for (const auto& [action, key] :
             {std::pair{"restoreHistory", "state"}, std::pair{"replaceEdits", "edits"}}) {
            // These include JSON that is cut off and JSON that is valid but an array where an
            // object is needed.
            for (const char* text : {"{not json", "[1]", ""}) {
                SCOPED_TRACE(std::string(action) + " " + text);
                auto outcome = tryCommand(action, {{key, text}});
                // On a markup page replaceEdits has nothing to act on, so it succeeds without
                // reading the text. In the other three combinations the command must report a
                // failure.
                const bool ignored = std::string(action) == "replaceEdits" && !composition;
                EXPECT_EQ(outcome.has_value(), ignored);
            }
        }
        if (composition) {
            // A state whose overrides are broken fails as a whole.
            EXPECT_FALSE(tryCommand("restoreHistory", {{"state", R"({"ids":[],"edits":"{broken"})"}}));
            // The outer JSON is valid and only the edits text inside it is broken, so a restore
            // done piece by piece could clear the selection before failing. The empty list rules
            // that out, and it covers the failed commands above too, as nothing has taken messages
            // since the page opened.
            settle();
            EXPECT_TRUE(takeMessages().empty());
        }
        EXPECT_EQ(evaluate("document.documentElement.outerHTML"), before);
    }
}

TEST_F(EditorHistoryFixture, LiveCompositionStepsCarryOverridesNotMarkup) {
    EditorInstall live;
    live.composition = true;
    live.managedHistory = true;
    ASSERT_TRUE(open(R"(<body style="margin:0"><div id="storybook-root">
        <div style="width:10px;height:10px"></div><p>Text</p></div></body>)",
                     live));
    // The ids are read from the page in document order, so the first belongs to the box and the
    // second to the paragraph.
    const auto ids = evaluate("[...document.querySelectorAll('#storybook-root *')]"
                              ".map((el) => el.getAttribute('data-morvex-node'))");
    ASSERT_EQ(ids.size(), 2u);
    command("select", {{"id", ids[0]}});
    settle();
    takeMessages();
    command("styles", {{"width", "30px"}});
    settle();
    auto messages = takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0]["html"].is_null());
    ASSERT_TRUE(messages[0]["edits"].is_string());
    EXPECT_NE(messages[0]["edits"].get<std::string>().find("30px"), std::string::npos);
    const auto& transaction = messages[1]["transaction"];
    // Even the before state, taken ahead of the first override, must carry edits as text and not
    // null, because it is what the restore below is given.
    for (const char* side : {"before", "after"}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(transaction[side]["html"].is_null());
        EXPECT_TRUE(transaction[side]["documentHTML"].is_null());
        EXPECT_TRUE(transaction[side]["edits"].is_string());
    }

    // Restoring the earlier overrides puts the live width back.
    command("restoreHistory", {{"state", transaction["before"].dump()}});
    // The before state has no width override, so the box returns to the 10px of its own markup.
    EXPECT_EQ(evaluate("document.querySelector('#storybook-root > div').style.width"), "10px");
}

} // namespace
} // namespace morvex::test
