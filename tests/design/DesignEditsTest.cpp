/*
 * Checks how edits to a live composition are recorded as overrides and put back, on a page whose
 * elements belong to a framework. Commands go in through the fixture, and the resulting edits text
 * is read from the next snapshot that carries one. The text travels the other way as well:
 * openLive replays stored edits at install, and replaceEdits swaps them later. Elements are
 * matched by ids built from their path, which is how an override finds its element after a new
 * render. The page is inspected directly to see that values the overrides do not own stay as they
 * were.
 */
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>
#include <map>

namespace morvex::test {
namespace {

// A live composition as a story renders it: the framework's root, a card, two paragraphs.
const char* const kLivePage = R"(<!DOCTYPE html><html><body style="margin:0">
<div id="storybook-root"><div class="card" style="padding: 8px"><p style="color: red; margin: 0px">Hello</p><p class="extra">World</p></div></div>
</body></html>)";

// An id is the path from the composition root: within design-root, the first div, and in it the
// first p. The indexes start at 0, so the paragraph with the class extra is p-1.
const char* const kFirstParagraph = "design-root.div-0.p-0";
// Compared as plain text, so the member order and the lack of spaces are part of what is expected.
const char* const kEmptyEdits = R"({"version":1,"nodes":[],"removed":[]})";

class DesignEditsTest : public EditorPageTest {
  protected:
    // Without an argument the edits are empty, which opens the page with no stored overrides.
    bool openLive(const std::string& edits = {}) {
        EditorInstall install;
        install.composition = true;
        install.edits = edits;
        return open(kLivePage, install);
    }

    // The designEdits text of the next snapshot that carries one.
    std::string nextEdits() {
        std::string edits;
        bool found = waitForMessage([&](const nlohmann::json& message) {
            // The kind is checked first because operator[] on a const json object must not be
            // given a missing key. Snapshots without an edits text are passed over.
            if (!isSnapshot(message) || !message["edits"].is_string()) return false;
            edits = message["edits"].get<std::string>();
            return true;
        });
        // The expectation does not stop the test: the caller then gets an empty string, which a
        // following parse would reject with an exception.
        EXPECT_TRUE(found) << "no snapshot carried designEdits";
        return edits;
    }

    // Selects the paragraph before styling it and names it as the target too, so each call leaves
    // it selected.
    void setFirstParagraphColour(const std::string& colour) {
        command("select", {{"id", kFirstParagraph}});
        command("styles", {{"color", colour}, {"targetID", kFirstParagraph}});
    }

    // Replaces the card by fresh nodes, as a framework does when it renders again.
    void renderCardAgain(const std::string& innerHTML) {
        // Dumping the markup as JSON yields a quoted script string, so quotes inside it cannot end
        // the literal. The new elements have no editor ids, which forces the editor to recognise
        // them by their place.
        evaluate("(() => { const card = document.querySelector('#storybook-root > .card');"
                 " const fresh = document.createElement('div'); fresh.className = 'card';"
                 " fresh.innerHTML = " +
                 nlohmann::json(innerHTML).dump() + "; card.replaceWith(fresh); return true; })()");
    }
};

TEST_F(DesignEditsTest, AnEditRecordsOnlyTheChangedPropertyAsCompactJson) {
    ASSERT_TRUE(openLive());
    EXPECT_EQ(evaluate("document.getElementById('storybook-root').getAttribute('data-morvex-node')"),
              "design-root");
    setFirstParagraphColour("blue");
    // A style is stored as its value and its priority, the latter empty here. The paragraph's
    // margin and text and the card's padding are not listed, since they were not edited.
    EXPECT_EQ(
        nextEdits(),
        R"({"version":1,"nodes":[{"id":"design-root.div-0.p-0","tag":"P","styles":{"color":["blue",""]}}],)"
        R"("removed":[]})");
}

TEST_F(DesignEditsTest, AnElementRenderedAgainAtTheSamePlaceGetsItsOverrideBack) {
    ASSERT_TRUE(openLive());
    setFirstParagraphColour("blue");
    // Makes sure the override has been recorded before the element that carries it is replaced.
    ASSERT_FALSE(nextEdits().empty());

    renderCardAgain(R"(<p style="color: red; margin: 4px">Hello again</p><p class="extra">World</p>)");
    // The authored colour comes back; the margin and text the source changed stay live.
    EXPECT_EQ(
        evaluate(
            "(() => { const p = document.querySelector('#storybook-root > .card > p');"
            " return [p.getAttribute('data-morvex-node'), p.style.color, p.style.margin, p.textContent]; "
            "})()"),
        nlohmann::json({kFirstParagraph, "blue", "4px", "Hello again"}));

    // The override still owns only the colour.
    command("select", {{"id", "design-root.div-0.p-1"}});
    // There is no targetID this time, so the style goes to the selected second paragraph.
    command("styles", {{"color", "green"}});
    // The ordered variant keeps members as they stand in the text; plain json would sort them by
    // key, and the dump is compared with a literal.
    auto edits = nlohmann::ordered_json::parse(nextEdits());
    ASSERT_EQ(edits["nodes"].size(), 2u);
    EXPECT_EQ(edits["nodes"][0].dump(),
              R"({"id":"design-root.div-0.p-0","tag":"P","styles":{"color":["blue",""]}})");
    EXPECT_TRUE(edits["removed"].empty());
}

TEST_F(DesignEditsTest, StoredOverridesReplayAtInstallWithoutAnythingThatRunsCode) {
    // Beside ordinary changes, the stored text holds a script element, an onclick attribute and a
    // javascript link with a leading space. Each would set window.__replayRan to a different
    // number if it ran.
    const std::string stored = R"json({"version":1,"nodes":[
        {"id":"design-root.div-0","tag":"DIV","children":[{"id":"design-root.div-0.p-0"},{"id":"added-script"},
            {"id":"added-link"},{"id":"added-note"},{"id":"added-icon"}]},
        {"id":"design-root.div-0.p-0","tag":"P","attrs":{"title":"Greeting","onclick":"window.__replayRan = 1"},
            "styles":{"color":["rgb(0, 128, 0)","important"]}},
        {"id":"added-script","tag":"SCRIPT","added":true,"children":[{"text":"window.__replayRan = 2","comment":false}]},
        {"id":"added-link","tag":"A","added":true,"attrs":{"href":" javascript:window.__replayRan = 3","class":"link"}},
        {"id":"added-note","tag":"SPAN","added":true,"attrs":{"class":"note"},"children":[{"text":"Note","comment":false}]},
        {"id":"added-icon","tag":"svg","added":true,"attrs":{"viewBox":"0 0 10 10"}}],
        "removed":["design-root.div-0.p-1"]})json";
    ASSERT_TRUE(openLive(stored));
    // The child list lacks the script, which was not created, and the second paragraph, which was
    // listed as removed. The link element remains but without its href. The icon must be made in
    // the SVG namespace, or the browser would treat it as an unknown HTML element. A null for ran
    // means that none of the three pieces of code was executed.
    EXPECT_EQ(evaluate("(() => { const card = document.querySelector('#storybook-root > .card');"
                       " const p = card.querySelector('p');"
                       " return { children: Array.from(card.children, c => c.localName),"
                       " title: p.title, onclick: p.hasAttribute('onclick'),"
                       " colour: [p.style.color, p.style.getPropertyPriority('color')],"
                       " href: card.querySelector('a').hasAttribute('href'),"
                       " svg: card.querySelector('svg').namespaceURI,"
                       " ran: window.__replayRan === undefined ? null : window.__replayRan }; })()"),
              nlohmann::json({{"children", {"p", "a", "span", "svg"}},
                              {"title", "Greeting"},
                              {"onclick", false},
                              {"colour", {"rgb(0, 128, 0)", "important"}},
                              {"href", false},
                              {"svg", "http://www.w3.org/2000/svg"},
                              {"ran", nullptr}}));
}

TEST_F(DesignEditsTest, ReplaceUndoesOnlyWhatTheOverrideOwned) {
    const std::string stored = R"json({"version":1,"nodes":[
        {"id":"design-root.div-0","tag":"DIV","children":[{"id":"design-root.div-0.p-0"},{"id":"design-root.div-0.p-1"},
            {"id":"added-note"}]},
        {"id":"design-root.div-0.p-0","tag":"P","styles":{"color":["blue",""]}},
        {"id":"added-note","tag":"SPAN","added":true,"children":[{"text":"Note","comment":false}]}],"removed":[]})json";
    ASSERT_TRUE(openLive(stored));
    // The page's own code changes a property the override never touched.
    evaluate("(() => { document.querySelector('#storybook-root p').style.margin = '6px'; return true; })()");

    // Replacing with the empty document takes back what the old overrides did: the colour returns
    // to the authored red, not to nothing, and the added span goes. The 6px margin set by the page
    // stays.
    command("replaceEdits", {{"edits", kEmptyEdits}});
    EXPECT_EQ(evaluate("(() => { const p = document.querySelector('#storybook-root p');"
                       " return [p.style.color, p.style.margin, document.querySelectorAll('#storybook-root "
                       "span').length];"
                       " })()"),
              nlohmann::json({"red", "6px", 0}));
}

TEST_F(DesignEditsTest, UndoingTheOnlyEditLeavesTheEmptyDocument) {
    ASSERT_TRUE(openLive());
    setFirstParagraphColour("blue");
    // Waiting for the snapshot of the edit first keeps it from being mistaken for the answer to
    // undo.
    ASSERT_FALSE(nextEdits().empty());
    command("undo");
    // After the undo the snapshot still carries an edits text, with both lists empty, and not
    // null.
    EXPECT_EQ(nextEdits(), kEmptyEdits);
    EXPECT_EQ(evaluate("document.querySelector('#storybook-root p').style.color"), "red");
}

TEST_F(DesignEditsTest, ALiveElementThatDisappearsIsListedAsRemoved) {
    ASSERT_TRUE(openLive());
    // The page removes the paragraph itself, without an editor command. The colour change that
    // follows is an edit, whose snapshot then lists the loss as well.
    evaluate("(() => { document.querySelector('#storybook-root .extra').remove(); return true; })()");
    setFirstParagraphColour("blue");
    auto edits = nlohmann::json::parse(nextEdits());
    EXPECT_EQ(edits["removed"], nlohmann::json({"design-root.div-0.p-1"}));
}

TEST_F(DesignEditsTest, ALayerTheEditorAddsIsRecordedWholeAndUndoRemovesIt) {
    ASSERT_TRUE(openLive());
    command("insert", {{"kind", "text"}, {"text", "Added"}, {"atRoot", "true"}});
    auto edits = nlohmann::ordered_json::parse(nextEdits());
    // The id of the new layer is not known in advance, so its record is found by the added member;
    // the value stays null if there is none.
    nlohmann::ordered_json added;
    for (const auto& record : edits["nodes"])
        if (record.contains("added")) added = record;
    ASSERT_FALSE(added.is_null()) << edits.dump();
    EXPECT_EQ(added["added"], true);
    // An added element has no source in the page to fall back on, so its record holds attributes,
    // styles and children.
    EXPECT_TRUE(added.contains("attrs") && added.contains("styles")) << added.dump();
    EXPECT_EQ(added["children"], nlohmann::ordered_json::parse(R"([{"text":"Added","comment":false}])"));
    EXPECT_EQ(edits["nodes"][0]["id"], "design-root") << "the root's child list changed first";

    command("undo");
    EXPECT_EQ(nextEdits(), kEmptyEdits);
    // Dumping the id gives a script string, and JSON.stringify then puts it in quotes again as the
    // attribute value in the selector.
    EXPECT_EQ(evaluate("document.querySelector('[data-morvex-node=' + JSON.stringify(" + added["id"].dump() +
                       ") + ']')"),
              nullptr);
}

TEST_F(DesignEditsTest, RestoringHtmlReusesTheElementsItKnowsById) {
    ASSERT_TRUE(openLive());
    // Marks on the live elements show whether the restore kept them or made copies.
    evaluate("(() => { document.querySelectorAll('#storybook-root p').forEach((p, i) => p.__live = i); "
             "return true; "
             "})()");
    // The two paragraphs are swapped and p-0 has new text, while the image has no id and so
    // matches no known element.
    const std::string html =
        R"(<div class="card" style="padding: 8px" data-morvex-node="design-root.div-0">)"
        R"(<p class="extra" data-morvex-node="design-root.div-0.p-1">World</p>)"
        R"(<p style="color: red; margin: 0px" data-morvex-node="design-root.div-0.p-0">Hi</p>)"
        R"(<img src="x.png" onerror="window.__restoreRan = 1"></div>)";
    // The state is passed as JSON text inside the command, with a null edits and an empty ids
    // list.
    const std::string state =
        nlohmann::json({{"html", html}, {"edits", nullptr}, {"ids", nlohmann::json::array()}}).dump();
    command("restoreHistory", {{"state", state}});
    // The marks come back as 1, 0: the same two elements in swapped order, where copies would have
    // no mark. The text of p-0 has still been updated to Hi, and the image is created without its
    // onerror attribute.
    EXPECT_EQ(evaluate("(() => { const ps = document.querySelectorAll('#storybook-root p');"
                       " return [Array.from(ps, p => p.__live), Array.from(ps, p => p.textContent),"
                       " document.querySelector('#storybook-root img').hasAttribute('onerror')]; })()"),
              nlohmann::json({{1, 0}, {"World", "Hi"}, false}));
}

TEST_F(DesignEditsTest, MovingALiveElementRecordsBothChildListsAndNotItsContent) {
    ASSERT_TRUE(openLive());
    // Placing p-1 before the card takes it out of the card and makes it a child of the root, so
    // two parents change their child lists.
    command("moveLayer",
            {{"id", "design-root.div-0.p-1"}, {"targetId", "design-root.div-0"}, {"placement", "before"}});
    auto edits = nlohmann::ordered_json::parse(nextEdits());
    std::map<std::string, nlohmann::ordered_json> records;
    for (const auto& record : edits["nodes"])
        records[record["id"].get<std::string>()] = record;
    // The moved element keeps its id although the path in it no longer matches its place.
    EXPECT_EQ(
        records["design-root"]["children"],
        nlohmann::ordered_json::parse(R"([{"id":"design-root.div-0.p-1"},{"id":"design-root.div-0"}])"));
    EXPECT_EQ(records["design-root.div-0"]["children"],
              nlohmann::ordered_json::parse(R"([{"id":"design-root.div-0.p-0"}])"));
    // Must come before the lookups below, because operator[] on the map would create an empty
    // record for a missing id and the two negative checks would then pass.
    ASSERT_TRUE(records.contains("design-root.div-0.p-1")) << edits.dump();
    // A moved live element is neither new nor changed inside, so its record has no added member
    // and no child list.
    EXPECT_FALSE(records["design-root.div-0.p-1"].contains("children"));
    EXPECT_FALSE(records["design-root.div-0.p-1"].contains("added"));
}

} // namespace
} // namespace morvex::test
