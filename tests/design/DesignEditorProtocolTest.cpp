/*
 * Runs the design editor inside a page and checks its two-way protocol: the messages it posts to
 * the application and the calls it accepts through window.__morvexDesignEditor. A typical test
 * opens markup with open, empties the queue with takeMessages so that install messages are not
 * counted, then sends a command or evaluates a script. It then either settles and counts what
 * arrived, which can also prove silence, or waits for one snapshot and reads its contents. State
 * that posts no message, such as overlays, flags and attributes, is read straight from the page
 * with evaluate.
 */
#include "design/DesignEditorCalls.h"
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The editor names layers by position under the root, counting from 0: the card is n-0 and the
// empty box after it is n-1. Reordering this markup would change which layer the tests select.
const char* const kTwoCards = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="width:400px;height:300px">
  <div id="card" style="width:200px;height:100px"><p style="margin:0">Hello</p></div>
  <div style="width:120px;height:40px"></div>
</div></body></html>)";

using EditorProtocolTest = EditorPageTest;

// Counts snapshots only, so a hover message in the same batch does not disturb an expected number.
std::size_t countSnapshots(const std::vector<nlohmann::json>& messages) {
    return std::count_if(messages.begin(), messages.end(), EditorPageTest::isSnapshot);
}

TEST_F(EditorProtocolTest, FirstInstallPostsOneSnapshotCarryingTheNonce) {
    ASSERT_TRUE(open(kTwoCards));
    auto messages = takeMessages();
    // The exact size matters: an install posts its snapshot and no other kind of message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(isSnapshot(messages[0]));
    EXPECT_EQ(messages[0]["nonce"], nonce());
    // A null member and an absent one both pass here, because operator[] on a non-const json
    // object inserts null for a key it does not have.
    EXPECT_TRUE(messages[0]["html"].is_null());
    EXPECT_TRUE(messages[0]["edits"].is_null());
    EXPECT_EQ(evaluate("window.__morvexComponentEditing"), true);
    EXPECT_EQ(evaluate("typeof window.__morvexDesignEditor"), "object");
    // Page scripts never learn the nonce: not from the API object, not from a
    // message object a module keeps.
    const std::string quotedNonce = nlohmann::json(nonce()).dump();
    // String(member) on a function gives its source text, so this also catches a nonce written as
    // a literal into a method. The dump above turns the nonce into a quoted script string, ready
    // to be pasted into the expression.
    EXPECT_EQ(
        evaluate("Object.values(window.__morvexDesignEditor).some((member) => String(member).includes(" +
                 quotedNonce + "))"),
        false);
}

// Script messages carry no frame; the nonce is what tells the runtime's
// messages from anything else in the page, so no page script may learn it.
TEST_F(EditorProtocolTest, PageScriptsInstalledLaterNeitherSeeNorStopTheMessages) {
    ASSERT_TRUE(open(kTwoCards));
    // Two hooks are planted after the install. The first replaces postMessage on the handler
    // object. The second puts toJSON on Object.prototype, which JSON.stringify would call for each
    // object it meets; it returns a shallow copy so that serialisation still produces the same
    // members.
    evaluate(R"((() => {
        window.webkit.messageHandlers.morvexDesignEditor.postMessage = (text) => { window.spiedText = text; };
        Object.defineProperty(Object.prototype, "toJSON", { configurable: true, value: function () {
            if (Object.prototype.hasOwnProperty.call(this, "nonce")) window.sawNonce = true;
            return Array.isArray(this) ? [...this] : { ...this };
        } });
    })())");
    // Drops the install snapshot, so the one awaited below was posted with both hooks in place.
    takeMessages();
    command("select", {{"id", "n-1"}});
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["nonce"], nonce());
    EXPECT_EQ((*snapshot)["snapshot"]["selectedIDs"], nlohmann::json({"n-1"}));
    // An undefined spiedText means the replaced postMessage was not called, and an undefined
    // sawNonce means no object with its own nonce member went through the planted toJSON.
    EXPECT_EQ(evaluate("window.sawNonce === undefined && window.spiedText === undefined"), true);
}

TEST_F(EditorProtocolTest, SecondInstallOnlyUpdatesToolActivityAndZoomAndKeepsTheSelection) {
    ASSERT_TRUE(open(kTwoCards));
    command("select", {{"id", "n-1"}});
    ASSERT_TRUE(waitForSnapshot());
    // A marker on the API object itself. It survives only if the second install keeps this object
    // instead of building a new one.
    evaluate("window.__morvexDesignEditor.firstRuntime = true");
    takeMessages();

    EditorInstall second;
    second.active = true;
    second.zoom = 2;
    second.selectedTool = "text";
    ASSERT_TRUE(reinstall(second));
    settle();
    auto messages = takeMessages();
    // At least one, not exactly one: several settings change at once, and only the last snapshot
    // has to show the final state.
    ASSERT_GE(countSnapshots(messages), 1u);
    auto last = messages.back();
    ASSERT_TRUE(isSnapshot(last));
    EXPECT_EQ(last["snapshot"]["tool"], "text");
    EXPECT_EQ(last["snapshot"]["selectedIDs"], nlohmann::json({"n-1"}));
    EXPECT_EQ(evaluate("window.__morvexDesignEditor.firstRuntime"), true) << "no second runtime";
    // A second runtime would have added its own overlay element next to the first.
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-overlay=\"design-editor\"]').length"), 1);
}

// A bridge counts a page as ready only after a snapshot that follows its
// install; an inactive page with an unchanged tool must still post one.
TEST_F(EditorProtocolTest, SecondInstallOfAnInactiveEditorStillReportsThePage) {
    EditorInstall inactive;
    inactive.active = false;
    ASSERT_TRUE(open(kTwoCards, inactive));
    takeMessages();
    // Only the zoom differs from the first install, so neither activity nor tool can be the cause
    // of the snapshot counted below.
    inactive.zoom = 0.5;
    ASSERT_TRUE(reinstall(inactive));
    settle();
    EXPECT_EQ(countSnapshots(takeMessages()), 1u);
}

TEST_F(EditorProtocolTest, EmptyLiveCompositionInstallsNothingUntilItRenders) {
    // With composition set, the root is the storybook-root element; this page has no
    // data-morvex-design-root. While that element is empty the install reports failure and leaves
    // no API object behind.
    EditorInstall live;
    live.composition = true;
    const char* page = R"(<body><div id="storybook-root"></div></body>)";
    EXPECT_FALSE(open(page, live));
    EXPECT_EQ(evaluate("typeof window.__morvexDesignEditor"), "undefined");
    // Comparing with true inside the page makes an undefined flag and a false one give the same
    // answer.
    EXPECT_EQ(evaluate("window.__morvexComponentEditing === true"), false);

    evaluate("document.getElementById('storybook-root').innerHTML = '<main><h1>Rendered</h1></main>'");
    // Nothing was installed before, so this reinstall acts as the first one and must produce
    // layers as well as the API object.
    ASSERT_TRUE(reinstall(live));
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE((*snapshot)["snapshot"]["layers"].empty());
    EXPECT_EQ(evaluate("typeof window.__morvexDesignEditor"), "object");
}

TEST_F(EditorProtocolTest, NoRootInstallsNothing) {
    // The page removes its own body at DOMContentLoaded, which leaves the install no element to
    // use as a root.
    EXPECT_FALSE(open(R"(<html><head><script>
        addEventListener("DOMContentLoaded", () => document.body.remove());
      </script></head><body><p>Soon gone</p></body></html>)"));
    EXPECT_EQ(evaluate("typeof window.__morvexDesignEditor"), "undefined");
}

TEST_F(EditorProtocolTest, InstallRemovesThePageShieldsFromTheRoot) {
    ASSERT_TRUE(open(R"(<body><div data-morvex-design-root inert style="pointer-events:none;width:100px">
        <p>Text</p></div><div data-morvex-overlay="paused-input" style="display:block"></div></body>)"));
    EXPECT_EQ(evaluate("document.querySelector('[data-morvex-design-root]').hasAttribute('inert')"), false);
    // Reads the inline style, so an empty string shows that the declaration was taken away, not
    // merely outweighed by another rule.
    EXPECT_EQ(evaluate("document.querySelector('[data-morvex-design-root]').style.pointerEvents"), "");
    // The element's inline style asks for block, so the computed value is what tells whether it is
    // really hidden.
    EXPECT_EQ(
        evaluate(
            "getComputedStyle(document.querySelector('[data-morvex-overlay=\"paused-input\"]')).display"),
        "none");
}

TEST_F(EditorProtocolTest, PreviewingDisablesWithoutASnapshotAndLeavingItReportsAgain) {
    ASSERT_TRUE(open(kTwoCards));
    takeMessages();
    evaluate(DesignEditorCalls::setPreviewing(true));
    settle();
    EXPECT_EQ(countSnapshots(takeMessages()), 0u);
    // The overlay is hidden but stays in the document; getComputedStyle would throw if the query
    // found nothing.
    EXPECT_EQ(
        evaluate(
            "getComputedStyle(document.querySelector('[data-morvex-overlay=\"design-editor\"]')).display"),
        "none");

    evaluate(DesignEditorCalls::setPreviewing(false));
    settle();
    // One snapshot on return tells the application the current state after the silent stretch.
    EXPECT_EQ(countSnapshots(takeMessages()), 1u);
    EXPECT_EQ(
        evaluate(
            "getComputedStyle(document.querySelector('[data-morvex-overlay=\"design-editor\"]')).display"),
        "block");
}

TEST_F(EditorProtocolTest, SetActiveReportsOnlyWhenActivatedAndAnnouncesALostHover) {
    ASSERT_TRUE(open(kTwoCards));
    // Leaves n-0 hovered, so that the deactivation below has a hover to lose.
    command("hover", {{"id", "n-0"}});
    settle();
    for (const auto& message : takeMessages())
        EXPECT_NE(message.value("kind", ""), "hover") << "the application's own hover is not echoed";

    evaluate("window.__morvexDesignEditor.setActive(false, 3)");
    settle();
    auto messages = takeMessages();
    // Deactivating sends the cleared hover, with a null id, and nothing else; in particular no
    // snapshot.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["kind"], "hover");
    EXPECT_TRUE(messages[0]["id"].is_null());

    evaluate("window.__morvexDesignEditor.setActive(true, 3)");
    settle();
    EXPECT_EQ(countSnapshots(takeMessages()), 1u);
}

TEST_F(EditorProtocolTest, SetToolReportsOnlyAChange) {
    ASSERT_TRUE(open(kTwoCards));
    takeMessages();
    // A step that expects no snapshot has a null reported tool, which skips the check of the last
    // message.
    struct Step {
        const char* tool;
        std::size_t snapshots;
        const char* reported;
    };
    // The steps share one page, so their order matters. The editor starts with move, hence 0
    // snapshots for the first step; frame and custom-tool are changes and give 1 each; the
    // repeated custom-tool gives 0.
    for (const Step& step : {Step{"move", 0, nullptr}, Step{"frame", 1, "frame"},
                             Step{"custom-tool", 1, "custom-tool"}, Step{"custom-tool", 0, nullptr}}) {
        SCOPED_TRACE(step.tool);
        auto script = DesignEditorCalls::setTool(step.tool);
        ASSERT_TRUE(script);
        // The wrapper supplies a function body, in which statements, await and return are all
        // allowed.
        evaluate("(async () => { " + *script + " })()");
        settle();
        auto messages = takeMessages();
        ASSERT_EQ(countSnapshots(messages), step.snapshots);
        if (step.reported) {
            EXPECT_EQ(messages.back()["snapshot"]["tool"], step.reported);
        }
    }
}

TEST_F(EditorProtocolTest, TargetAtGivesTheLayerAPressWouldPick) {
    ASSERT_TRUE(open(R"(<body style="margin:0"><div data-morvex-design-root style="width:400px;height:300px">
        <div style="width:200px;height:100px"><p style="margin:0">Hello</p></div>
        <button style="display:block"><svg id="icon" width="10" height="10"></svg>Save</button>
        <div data-morvex-locked style="width:100px;height:40px"><div id="inLock" style="height:20px"></div></div>
        <div style="display:flex;width:100px;height:40px"><span id="hiddenSpan" style="visibility:hidden;width:50px">x</span></div>
      </div></body>)"));
    // The point is script text for a two-element array, spread into the arguments of targetAt. A
    // null id means that a press there picks no layer.
    struct Case {
        const char* title;
        std::string point;
        nlohmann::json id;
    };
    // Builds an expression that the page works out itself, for elements whose position depends on
    // the layout of what stands above them.
    auto centreOf = [](const char* selector) {
        return std::string("(() => { const r = document.querySelector('") + selector +
               "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()";
    };
    // The point [150, 50] lies in the 200 by 100 card but below its one-line paragraph, so it
    // gives n-0 and not n-0-0. The icon is resolved up to its button, n-1. The child of the locked
    // box gives null instead of falling back to the box, while the hidden span does give way to
    // its box, n-3.
    const std::vector<Case> cases = {
        {"a paragraph in a card", "[10, 8]", "n-0-0"},
        {"the card around it", "[150, 50]", "n-0"},
        {"an icon picks its button", centreOf("#icon"), "n-1"},
        {"a locked layer's child", centreOf("#inLock"), nullptr},
        {"a hidden layer leaves the press to its box", centreOf("#hiddenSpan"), "n-3"},
        {"the root's empty area", "[300, 250]", nullptr},
        {"outside the root", "[600, 500]", nullptr},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.title);
        // The optional call and the final null turn a missing element into JSON null, which
        // compares equal to the nullptr in the table.
        EXPECT_EQ(evaluate("window.__morvexDesignEditor.targetAt(..." + item.point +
                           ")?.getAttribute('data-morvex-node') ?? null"),
                  item.id);
    }
}

TEST_F(EditorProtocolTest, DestroyReturnsThePageToItsOwnBehaviour) {
    // The page's own function stores the value it was last called with, which shows below that
    // playback is left switched off after destroy.
    ASSERT_TRUE(open(R"(<body style="margin:0"><script>
          window.__morvexSetComponentPlaying = (playing) => { window.playingAfterEditing = playing; };
        </script><div data-morvex-design-root style="width:400px;height:300px">
          <div style="width:200px;height:100px"></div></div></body>)"));
    command("select", {{"id", "n-0"}});
    ASSERT_TRUE(waitForSnapshot());
    // Keeps the old API object for the calls after destroy. The comma makes the expression yield
    // true instead of that object.
    evaluate("(window.keptEditor = window.__morvexDesignEditor, true)");

    evaluate(std::string(DesignEditorCalls::kDestroy));
    EXPECT_EQ(evaluate("typeof window.__morvexDesignEditor"), "undefined");
    EXPECT_EQ(evaluate("window.__morvexComponentEditing"), false);
    EXPECT_EQ(evaluate("window.playingAfterEditing"), false);
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-overlay=\"design-editor\"],"
                       "[data-morvex-overlay=\"cursor\"],[data-morvex-overlay=\"reorder-mask\"]').length"),
              0);
    EXPECT_EQ(evaluate("document.querySelector('[data-morvex-node=\"n-0\"]') !== null"), true)
        << "ids stay in the document";
    takeMessages();

    // No listener is left: presses and keys reach the page alone, and a kept
    // reference to the old API does nothing.
    evaluate("(() => { window.pagePresses = 0;"
             " document.addEventListener('pointerdown', () => { window.pagePresses += 1; }); })()");
    // The layer n-0 was selected before destroy, so a leftover key or pointer handler would still
    // have something to act on.
    pointer("pointerdown", 20, 20);
    pointer("pointerup", 20, 20);
    key("keydown", "Backspace");
    evaluate("window.keptEditor.command('refresh', {})");
    evaluate("window.keptEditor.setActive(true, 1)");
    settle();
    EXPECT_TRUE(takeMessages().empty());
    // Exactly one press: the page's listener got the pointerdown, and nothing stopped it on the
    // way.
    EXPECT_EQ(evaluate("window.pagePresses"), 1);

    // A later install starts afresh.
    ASSERT_TRUE(reinstall({}));
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    // The selection of n-0 made before destroy is not carried over, although the element still has
    // its id.
    EXPECT_EQ((*snapshot)["snapshot"]["selectedIDs"], nlohmann::json::array());
}

} // namespace
} // namespace morvex::test
