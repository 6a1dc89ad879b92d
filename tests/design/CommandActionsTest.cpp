/*
 * Runs editor commands against a live page and checks two results: the DOM, read back through
 * JavaScript expressions, and the messages the page posts. The usual path opens a page with
 * managed history, selects layers, drops the messages so far, runs one command, lets the page
 * settle and collects what it posted. An effective edit posts a snapshot with the new HTML and
 * then one historyTransaction; an edit without effect posts a snapshot alone, and a refused or
 * dropped command posts nothing. Messages stay queued until taken, so the order of these calls
 * decides what a test counts.
 */
#include "tests/design/EditorPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// Layers carry fixed ids, so commands can name them and expressions find them.
const char* const kCommandPage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root style="position:relative;width:600px;height:400px">
  <div data-morvex-node="card" style="width:100px;height:60px;background:#eee"></div>
  <div data-morvex-node="panel" style="display:flex;width:300px;height:100px">
    <div data-morvex-node="chip" style="width:40px;height:40px;background:#ccc"></div>
    <div data-morvex-node="tag" style="width:40px;height:40px;background:#bbb"></div>
  </div>
  <p data-morvex-node="title" style="margin:0">Hello</p>
  <p data-morvex-node="subtitle" style="margin:0">World</p>
  <img data-morvex-node="photo" alt="" style="display:block;width:50px;height:50px"
       src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=">
  <div data-morvex-node="grid" style="display:grid;width:200px;height:80px"></div>
</div></body></html>)";

// Builds a JavaScript expression and does not touch the page, so one string can be evaluated
// before and after a command and finds the layer as it is then. It gives null once the layer is
// gone, which the tests for deletion compare against. The id is not escaped and must be free of
// quotes.
std::string commandLayer(const std::string& id) {
    return "document.querySelector('[data-morvex-node=\"" + id + "\"]')";
}

// A message without a kind is read as having an empty one, so snapshots do not disturb the count.
int countOfKind(const std::vector<nlohmann::json>& messages, const std::string& kind) {
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(), [&](const nlohmann::json& message) {
            return message.value("kind", std::string()) == kind;
        }));
}

// Snapshots are told apart from other messages by having no kind at all.
int snapshotCount(const std::vector<nlohmann::json>& messages) {
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(),
                      [](const nlohmann::json& message) { return !message.contains("kind"); }));
}

// The helpers build on each other: openManaged loads the page, selectLayers sets up the selection
// and empties the message queue, and messagesAfter then returns what a single command produced.
// Skipping the second step would mix the messages from opening the page into the result.
class CommandActionsTest : public EditorPageTest {
  protected:
    // Works on a copy of the settings passed in and turns managedHistory on whatever they say. The
    // tests that count historyTransaction messages open their page this way.
    bool openManaged(const EditorInstall& extra = {}) {
        EditorInstall install = extra;
        install.managedHistory = true;
        return open(kCommandPage, install);
    }

    // The first id replaces the selection and the later ones are toggled onto it, so the last id
    // becomes the primary layer. Ids must differ, as a second toggle would remove the layer again,
    // and a child must not follow its own parent, because the toggled child would replace it.
    void selectLayers(const std::vector<std::string>& ids) {
        for (std::size_t index = 0; index < ids.size(); ++index) {
            StringMap values{{"id", ids[index]}};
            if (index > 0) values["toggle"] = "true";
            command("select", values);
        }
        settle();
        takeMessages();
    }

    // The messages a command left behind, once the page has posted them all.
    std::vector<nlohmann::json> messagesAfter(const std::string& action, const StringMap& values = {}) {
        // The queue is not emptied beforehand, so anything left over from earlier calls is
        // returned too. Settling has to come between the command and the collection, or messages
        // the page posts late would be missed and turn up in the next result.
        command(action, values);
        settle();
        return takeMessages();
    }

    // Keeps the order in which the steps were posted. A step without a name gives an empty string
    // and is not skipped, so the length of the list is still the number of steps.
    std::vector<std::string> transactionNames(const std::vector<nlohmann::json>& messages) {
        std::vector<std::string> names;
        for (const auto& message : messages)
            if (message.value("kind", std::string()) == "historyTransaction")
                names.push_back(message["transaction"].value("name", std::string()));
        return names;
    }
};

TEST_F(CommandActionsTest, EveryEditActionChangesThePageAsOneEditLayerStep) {
    struct Case {
        const char* name;
        std::string layerID;
        std::string action;
        StringMap values;
        std::string expression;
        // A braced list of plain values becomes a JSON array, which matches the arrays that many
        // of the expressions return.
        nlohmann::json expected;
    };
    const std::string card = commandLayer("card");
    // Some expected values come from the page's geometry. The card is 100 px wide in a root of 600
    // px, so centring puts it at (600 - 100) / 2 = 250 px. The duplicate of a card at 0 lands at
    // 16 px. An empty parentId stands for the root. The width case uses the chip because it sits
    // in a flex container, where the shrink factor matters. Sending the tag back puts it before
    // the chip, so the chip is its next sibling.
    const std::vector<Case> cases = {
        {"left on a static layer makes it relative",
         "card",
         "styles",
         {{"left", "24px"}},
         "[" + card + ".style.left, " + card + ".style.position]",
         {"24px", "relative"}},
        {"a Mixed value is never written",
         "card",
         "styles",
         {{"color", "Mixed"}, {"top", "10px"}},
         "[" + card + ".style.color, " + card + ".style.top]",
         {"", "10px"}},
        {"a border width on an unstyled side makes it solid",
         "card",
         "styles",
         {{"border-top-width", "2px"}},
         "[" + card + ".style.borderTopWidth, " + card + ".style.borderTopStyle, " + card +
             ".style.borderLeftStyle]",
         {"2px", "solid", ""}},
        {"a style sent with a width wins over solid",
         "card",
         "styles",
         {{"border-width", "3px"}, {"border-style", "dashed"}},
         card + ".style.borderStyle",
         "dashed"},
        {"a blank value removes the inline property",
         "card",
         "styles",
         {{"width", " "}},
         card + ".style.width",
         ""},
        {"a width pins its limits and flex shrinking",
         "chip",
         "styles",
         {{"width", "80px"}},
         "['minWidth', 'maxWidth', 'flexShrink'].map((name) => " + commandLayer("chip") + ".style[name])",
         {"0px", "none", "0"}},
        {"a width alone makes a text layer auto-height",
         "title",
         "styles",
         {{"width", "150px"}},
         commandLayer("title") + ".getAttribute('data-morvex-text-sizing')",
         "auto-height"},
        {"keys outside the whitelist never reach a layer",
         "card",
         "styles",
         {{"left", "4px"}, {"pointer-events", "none"}, {"fontID", "x"}},
         "[" + card + ".style.pointerEvents, " + card + ".style.left]",
         {"", "4px"}},
        {"the root takes whitelisted styles",
         "card",
         "rootStyles",
         {{"background-color", "red"}},
         "document.querySelector('[data-morvex-design-root]').style.backgroundColor",
         "red"},
        {"rename", "card", "rename", {{"name", "Hero"}}, card + ".getAttribute('data-morvex-name')", "Hero"},
        {"an empty name shows the tag name",
         "card",
         "rename",
         {{"name", ""}},
         card + ".getAttribute('data-morvex-name')",
         "div"},
        {"lock", "card", "lock", {}, card + ".hasAttribute('data-morvex-locked')", true},
        {"hide keeps the display it hides",
         "panel",
         "hide",
         {},
         "[" + commandLayer("panel") + ".style.display, " + commandLayer("panel") +
             ".getAttribute('data-morvex-display')]",
         {"none", "flex"}},
        {"image alt",
         "photo",
         "image",
         {{"alt", "A photo"}},
         commandLayer("photo") + ".getAttribute('alt')",
         "A photo"},
        {"image source",
         "photo",
         "image",
         {{"url", "https://example.com/a.png"}},
         commandLayer("photo") + ".getAttribute('src')",
         "https://example.com/a.png"},
        {"text", "title", "text", {{"text", "Goodbye"}}, commandLayer("title") + ".textContent", "Goodbye"},
        {"nudge",
         "card",
         "nudge",
         {{"dx", "5"}, {"dy", "-3"}},
         "[" + card + ".style.left, " + card + ".style.top]",
         {"5px", "-3px"}},
        {"bring forward",
         "chip",
         "forward",
         {},
         commandLayer("chip") + ".previousElementSibling?.dataset.morvexNode",
         "tag"},
        {"send to back",
         "tag",
         "back",
         {},
         commandLayer("tag") + ".nextElementSibling?.dataset.morvexNode",
         "chip"},
        {"delete", "card", "delete", {}, card + " === null", true},
        {"bring to front", "card", "front", {}, card + ".nextElementSibling === null", true},
        {"duplicate places a copy with an id of its own",
         "card",
         "duplicate",
         {},
         "[" + card + ".nextElementSibling.style.left, " + card +
             ".nextElementSibling.dataset.morvexNode !== 'card']",
         {"16px", true}},
        {"centre on the parent horizontally",
         "card",
         "alignCenter",
         {{"axis", "x"}},
         card + ".style.left",
         "250px"},
        {"reparent to the root",
         "chip",
         "reparent",
         {{"id", "chip"}, {"parentId", ""}},
         "[" + commandLayer("chip") + ".parentElement.hasAttribute('data-morvex-design-root'), " +
             commandLayer("chip") + ".style.position]",
         {true, "absolute"}},
        {"text sizing",
         "title",
         "textSizing",
         {{"mode", "auto-width"}},
         "[" + commandLayer("title") + ".getAttribute('data-morvex-text-sizing'), " + commandLayer("title") +
             ".style.width]",
         {"auto-width", "max-content"}},
        {"pasted text becomes a text layer",
         "card",
         "paste",
         {{"text", "Pasted"}},
         card + ".querySelector('p')?.textContent",
         "Pasted"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets a new page, since many of them move or remove the card that the next case
        // needs.
        ASSERT_TRUE(openManaged());
        selectLayers({testCase.layerID});
        StringMap values = testCase.values;
        // Naming the selected layer as the target satisfies the selection guard, which would
        // otherwise drop the command without a message.
        values["targetID"] = testCase.layerID;
        auto messages = messagesAfter(testCase.action, values);
        EXPECT_EQ(evaluate(testCase.expression), testCase.expected);
        // Exactly one step is allowed, even where a command writes several properties, so that one
        // undo can take back the whole edit.
        EXPECT_THAT(transactionNames(messages), testing::ElementsAre("Edit layer"));
        // The snapshot that carries the new page comes before its step.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().value("kind", std::string()), "historyTransaction");
        // The step is the last message, which puts the snapshot with the new HTML at size - 2.
        // Later tests read the selection after an edit from the same place.
        EXPECT_TRUE(messages[messages.size() - 2]["html"].is_string());
    }
}

TEST_F(CommandActionsTest, SelectionCommandsFollowRangesTogglesAndPoints) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, StringMap>> commands;
        nlohmann::json selectedIDs;
    };
    // The range from title back to card comes out in page order and holds the panel without its
    // chip and tag. The point 50, 30 is the middle of the card, which is 100 by 60 px in the top
    // left corner. Selecting everything from the chip stays among the panel's children. The empty
    // selection is written as json::array() because an empty pair of braces would make a null.
    const std::vector<Case> cases = {
        {"a range runs in page order and keeps outer layers",
         {{"select", {{"id", "title"}}}, {"select", {{"id", "card"}, {"range", "true"}}}},
         {"card", "panel", "title"}},
        {"a toggle adds a layer",
         {{"select", {{"id", "card"}}}, {"select", {{"id", "chip"}, {"toggle", "true"}}}},
         {"card", "chip"}},
        {"a toggle removes a selected layer",
         {{"select", {{"id", "card"}}},
          {"select", {{"id", "chip"}, {"toggle", "true"}}},
          {"select", {{"id", "card"}, {"toggle", "true"}}}},
         {"chip"}},
        {"a toggled child replaces its selected parent",
         {{"select", {{"id", "panel"}}}, {"select", {{"id", "chip"}, {"toggle", "true"}}}},
         {"chip"}},
        {"an unknown id changes nothing",
         {{"select", {{"id", "card"}}}, {"select", {{"id", "nothing"}}}},
         {"card"}},
        {"a point picks the layer there", {{"selectAt", {{"x", "50"}, {"y", "30"}}}}, {"card"}},
        {"the first layer", {{"selectFirst", {}}}, {"card"}},
        {"every layer of the scope", {{"select", {{"id", "chip"}}}, {"selectAll", {}}}, {"chip", "tag"}},
        {"clear", {{"select", {{"id", "card"}}}, {"clear", {}}}, nlohmann::json::array()},
        {"the children of the selection", {{"select", {{"id", "panel"}}}, {"child", {}}}, {"chip", "tag"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openManaged());
        for (const auto& [action, values] : testCase.commands)
            command(action, values);
        settle();
        auto messages = takeMessages();
        EXPECT_EQ(countOfKind(messages, "historyTransaction"), 0);
        // Each command can post a snapshot, and those from opening the page are still queued as
        // well, so the last one is what counts. If there were none, the value would stay null and
        // the comparison would fail.
        nlohmann::json last;
        for (const auto& message : messages)
            if (!message.contains("kind")) last = message["snapshot"];
        EXPECT_EQ(last["selectedIDs"], testCase.selectedIDs);
    }
}

TEST_F(CommandActionsTest, CatalogFontsAreEmbeddedOnceWithTheirStep) {
    ASSERT_TRUE(openManaged());
    selectLayers({"title"});
    // The three keys end up in different places: the family goes into the layer's style, while the
    // CSS goes into a style element marked with the font's id. The id must not appear on the layer
    // itself.
    const StringMap font = {
        {"font-family", "\"Morvex Test Sans\", sans-serif"},
        {"fontCSS", "@font-face { font-family: 'Morvex Test Sans'; src: local('DejaVu Sans'); }"},
        {"fontID", "morvex-test-sans"}};
    auto messages = messagesAfter("styles", font);
    EXPECT_EQ(countOfKind(messages, "historyTransaction"), 1);
    // The same font is sent a second time to show that the style element already in the root is
    // found and not added again, so the count below stays at 1.
    messagesAfter("styles", font);
    const std::string root = "document.querySelector('[data-morvex-design-root]')";
    EXPECT_EQ(
        evaluate("[..." + root + ".querySelectorAll('style[data-morvex-font=\"morvex-test-sans\"]')].length"),
        1);
    EXPECT_EQ(evaluate(commandLayer("title") + ".style.fontFamily"), "\"Morvex Test Sans\", sans-serif");
    EXPECT_EQ(evaluate(commandLayer("title") + ".hasAttribute('fontID')"), false);
}

TEST_F(CommandActionsTest, EditsThatChangeNothingPublishWithoutAStep) {
    ASSERT_TRUE(openManaged());
    // The lock is set on the DOM directly and not by a command, so no history step comes from the
    // setup.
    evaluate(commandLayer("card") + ".setAttribute('data-morvex-locked', '')");
    selectLayers({"card"});
    // The first four actions are known but have nothing to work on, since the one selected layer
    // is locked; the last does not exist. Each still posts a snapshot, unlike a command stopped by
    // the selection guard, which posts nothing.
    for (const std::string action : {"styles", "nudge", "group", "duplicate", "noSuchAction"}) {
        SCOPED_TRACE(action);
        // One set of values serves the whole loop: left is meant for styles and dx for nudge. Had
        // the lock not held, either would have moved the card.
        auto messages = messagesAfter(action, {{"left", "9px"}, {"dx", "4"}});
        EXPECT_EQ(countOfKind(messages, "historyTransaction"), 0);
        EXPECT_EQ(snapshotCount(messages), 1);
    }
    EXPECT_EQ(evaluate(commandLayer("card") + ".style.left"), "");
}

TEST_F(CommandActionsTest, CommandsMeantForAnEarlierSelectionAreDropped) {
    struct Case {
        const char* name;
        StringMap guard;
        bool applies;
    };
    // The selection is card and then photo, with photo as the primary layer. A targetID passes if
    // it is anywhere in the selection, while selectionIDs must be the same ids in the same order.
    // In the last case the target fits but the list photo is not the list card,photo, and one
    // mismatch is enough to drop the command.
    const std::vector<Case> cases = {
        {"target not selected", {{"targetID", "title"}}, false},
        {"target selected but not the primary", {{"targetID", "card"}}, true},
        {"same selection", {{"selectionIDs", "card,photo"}}, true},
        {"same layers in another order", {{"selectionIDs", "photo,card"}}, false},
        {"one layer more", {{"selectionIDs", "card,photo,title"}}, false},
        {"both keys must match", {{"targetID", "photo"}, {"selectionIDs", "photo"}}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openManaged());
        selectLayers({"card", "photo"});
        StringMap values = testCase.guard;
        values["name"] = "Renamed";
        auto messages = messagesAfter("rename", values);
        // The comparison runs inside the page, so a card without a name gives false and not null,
        // and the result can be held against the expected bool.
        EXPECT_EQ(evaluate(commandLayer("card") + ".getAttribute('data-morvex-name') === 'Renamed'"),
                  testCase.applies);
        // A dropped command does not even post a snapshot.
        if (!testCase.applies) {
            EXPECT_TRUE(messages.empty());
        }
    }
}

TEST_F(CommandActionsTest, GroupingNeedsTwoUnlockedLayers) {
    struct Case {
        const char* name;
        std::vector<std::string> selection;
        bool lockPhoto;
        bool grouped;
    };
    // One locked layer is enough to stop the whole group; the command does not go ahead with the
    // unlocked rest, which would be a single layer here.
    const std::vector<Case> cases = {
        {"one layer", {"card"}, false, false},
        {"a locked layer among them", {"card", "photo"}, true, false},
        {"two unlocked layers", {"card", "photo"}, false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openManaged());
        if (testCase.lockPhoto) evaluate(commandLayer("photo") + ".setAttribute('data-morvex-locked', '')");
        selectLayers(testCase.selection);
        // Measured before the command, because grouping moves both layers into a new parent and
        // their inline offsets may change while their place on screen must not.
        const auto before = evaluate("[" + commandLayer("card") + ".getBoundingClientRect().top, " +
                                     commandLayer("photo") + ".getBoundingClientRect().top]");
        auto messages = messagesAfter("group");
        EXPECT_EQ(countOfKind(messages, "historyTransaction"), testCase.grouped ? 1 : 0);
        if (!testCase.grouped) {
            EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-group]').length"), 0);
            continue;
        }
        // The children keep their page order, with the card in front of the photo.
        EXPECT_EQ(evaluate("[...document.querySelector('[data-morvex-group]').children]"
                           ".map((child) => child.dataset.morvexNode)"),
                  nlohmann::json({"card", "photo"}));
        EXPECT_EQ(evaluate("document.querySelector('[data-morvex-group]').getAttribute('data-morvex-name')"),
                  "Group");
        // The grouped layers stay where they were on screen.
        EXPECT_EQ(evaluate("[" + commandLayer("card") + ".getBoundingClientRect().top, " +
                           commandLayer("photo") + ".getBoundingClientRect().top]"),
                  before);
        // The selection passes from the two layers to the new group. Its id is made up during the
        // command, so the test reads it from the page.
        auto snapshot = messages[messages.size() - 2]["snapshot"];
        ASSERT_EQ(snapshot["selectedIDs"].size(), 1u);
        EXPECT_EQ(snapshot["selectedIDs"][0],
                  evaluate("document.querySelector('[data-morvex-group]').dataset.morvexNode"));
    }
}

TEST_F(CommandActionsTest, UngroupingFreesTheChildrenInPlace) {
    ASSERT_TRUE(openManaged());
    selectLayers({"card", "photo"});
    command("group");
    settle();
    takeMessages();
    // Taken while the layers are still inside the group, so the comparison after ungrouping covers
    // the step out of it.
    const auto before = evaluate("[" + commandLayer("card") + ".getBoundingClientRect().left, " +
                                 commandLayer("photo") + ".getBoundingClientRect().top]");
    auto messages = messagesAfter("ungroup");
    EXPECT_EQ(countOfKind(messages, "historyTransaction"), 1);
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-group]').length"), 0);
    EXPECT_EQ(evaluate("[" + commandLayer("card") + ".getBoundingClientRect().left, " +
                       commandLayer("photo") + ".getBoundingClientRect().top]"),
              before);
    // The freed children become the selection, so the next command acts on the same layers as
    // before the group was made.
    EXPECT_EQ(messages[messages.size() - 2]["snapshot"]["selectedIDs"], nlohmann::json({"card", "photo"}));
}

TEST_F(CommandActionsTest, ImageSourcesAreCheckedByScheme) {
    struct Case {
        std::string url;
        std::string refusal;
    };
    // An empty refusal marks a source that must be accepted. The scheme decides most cases, but a
    // data address also has to hold an image: data:text/plain is turned down with a message of its
    // own.
    const std::vector<Case> cases = {
        {"https://example.com/a.png", ""},
        {"http://example.com/a.png", ""},
        {"morvex-asset://stored/a.png", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"javascript:alert(1)", "Use an imported asset or an HTTPS image URL"},
        {"ftp://example.com/a.png", "Use an imported asset or an HTTPS image URL"},
        {"file:///etc/passwd", "Use an imported asset or an HTTPS image URL"},
        {"data:text/plain,hello", "Supply an image source"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        ASSERT_TRUE(openManaged());
        // A browser may choose a srcset candidate over src, so a leftover srcset could keep
        // showing the old picture. An accepted source therefore has to remove it.
        evaluate(commandLayer("photo") + ".setAttribute('srcset', 'a.png 2x')");
        selectLayers({"photo"});
        const auto before = evaluate(commandLayer("photo") + ".getAttribute('src')");
        auto outcome = tryCommand("image", {{"url", testCase.url}});
        settle();
        auto messages = takeMessages();
        if (testCase.refusal.empty()) {
            EXPECT_TRUE(outcome.has_value());
            // The attribute is read and not the src property, so the address must be stored
            // exactly as it was given.
            EXPECT_EQ(evaluate(commandLayer("photo") + ".getAttribute('src')"), testCase.url);
            EXPECT_EQ(evaluate(commandLayer("photo") + ".hasAttribute('srcset')"), false);
            EXPECT_EQ(countOfKind(messages, "historyTransaction"), 1);
            continue;
        }
        ASSERT_FALSE(outcome.has_value());
        EXPECT_THAT(outcome.error().message, testing::HasSubstr(testCase.refusal));
        EXPECT_EQ(evaluate(commandLayer("photo") + ".getAttribute('src')"), before);
        // A refused command ends at once: no step and no snapshot.
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(CommandActionsTest, CopyAndCutPostTheSelectionsHtmlAndText) {
    ASSERT_TRUE(openManaged());
    selectLayers({"title", "subtitle"});
    // Copying leaves the selection alone, which is why the cut further down can work on the same
    // two layers without selecting them again.
    auto copied = messagesAfter("copy");
    ASSERT_EQ(countOfKind(copied, "copy"), 1);
    // The HTML of the layers is joined with nothing in between, whereas their texts are separated
    // by a line break.
    EXPECT_EQ(copied[0]["html"],
              evaluate(commandLayer("title") + ".outerHTML + " + commandLayer("subtitle") + ".outerHTML"));
    EXPECT_EQ(copied[0]["text"], "Hello\nWorld");
    EXPECT_EQ(countOfKind(copied, "historyTransaction"), 0);

    // A cut is a copy and a deletion in one command, and it counts as a single history step. With
    // both layers gone the selection is empty, and the copy after it has nothing to post.
    auto cut = messagesAfter("cut");
    EXPECT_EQ(countOfKind(cut, "copy"), 1);
    EXPECT_EQ(countOfKind(cut, "historyTransaction"), 1);
    EXPECT_EQ(evaluate(commandLayer("title") + " === null && " + commandLayer("subtitle") + " === null"),
              true);

    // Nothing selected: nothing to copy.
    EXPECT_EQ(countOfKind(messagesAfter("copy"), "copy"), 0);
}

TEST_F(CommandActionsTest, LooseCanvasItemsLeaveTopLevelCommandsToTheCanvas) {
    const char* const loosePage = R"(<!DOCTYPE html><html><body style="margin:0">
<div data-morvex-design-root><div data-morvex-node="shape" style="width:80px;height:80px">
<div data-morvex-node="inner" style="width:20px;height:20px"></div></div></div></body></html>)";
    // With this setting the top-level layer stands for the canvas item itself. The page then
    // passes the command on as a canvasCommand message and leaves its own content alone.
    EditorInstall install;
    install.looseCanvasItem = true;
    for (const std::string action : {"delete", "duplicate", "copy", "cut"}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(open(loosePage, install));
        selectLayers({"shape"});
        // Taken after the selection is made, so any markup that selecting adds to the body is on
        // both sides of the comparison.
        const auto before = evaluate("document.body.innerHTML");
        auto messages = messagesAfter(action);
        // One message in total means that there is neither a snapshot nor a copy message next to
        // the canvas command. The check also guards the index 0 used below.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["kind"], "canvasCommand");
        EXPECT_EQ(messages[0]["command"], action);
        EXPECT_EQ(evaluate("document.body.innerHTML"), before);
    }
    // A layer inside another one is the page's to delete.
    ASSERT_TRUE(open(loosePage, install));
    selectLayers({"inner"});
    auto messages = messagesAfter("delete");
    EXPECT_EQ(countOfKind(messages, "canvasCommand"), 0);
    EXPECT_EQ(evaluate(commandLayer("inner") + " === null"), true);
}

TEST_F(CommandActionsTest, LockedLayersStayThroughDeleteAndLockTogglesTheWholeSelection) {
    ASSERT_TRUE(openManaged());
    evaluate(commandLayer("photo") + ".setAttribute('data-morvex-locked', '')");
    selectLayers({"card", "photo"});
    auto deleted = messagesAfter("delete");
    EXPECT_EQ(evaluate("[" + commandLayer("card") + " === null, " + commandLayer("photo") + " === null]"),
              nlohmann::json({true, false}));
    // The card is deleted and the locked photo stays, so the selection shrinks to the photo and
    // does not become empty.
    EXPECT_EQ(deleted[deleted.size() - 2]["snapshot"]["selectedIDs"], nlohmann::json({"photo"}));

    // A mixed selection, with the title unlocked and the photo still locked. The first command
    // locks what is not locked yet, so both end up the same; the second finds both locked and
    // releases them. Flipping each layer by itself would swap the two states instead.
    selectLayers({"title", "photo"});
    command("lock");
    EXPECT_EQ(evaluate("[" + commandLayer("title") + ", " + commandLayer("photo") +
                       "].map((el) => el.hasAttribute('data-morvex-locked'))"),
              nlohmann::json({true, true}));
    command("lock");
    EXPECT_EQ(evaluate("[" + commandLayer("title") + ", " + commandLayer("photo") +
                       "].map((el) => el.hasAttribute('data-morvex-locked'))"),
              nlohmann::json({false, false}));
}

TEST_F(CommandActionsTest, HidingTwiceRestoresTheDisplay) {
    ASSERT_TRUE(openManaged());
    selectLayers({"panel"});
    // The first hide stores flex in data-morvex-display and sets the display to none. The second
    // writes the stored value back and removes the attribute, so a layout container does not come
    // back as a plain block.
    command("hide");
    command("hide");
    EXPECT_EQ(evaluate(commandLayer("panel") + ".style.display"), "flex");
    EXPECT_EQ(evaluate(commandLayer("panel") + ".hasAttribute('data-morvex-display')"), false);
}

TEST_F(CommandActionsTest, PastedMarkupLosesEverythingThatRunsOrLoads) {
    ASSERT_TRUE(openManaged());
    selectLayers({"card"});
    // The markup covers several ways to run or load something: event handlers, script and style
    // elements, a frame, and a meta refresh and base at the top level. The link address hides a
    // tab inside the scheme; browsers drop tabs when they parse an address, so a plain search for
    // javascript: in the raw text would miss it. The pasted layer also claims the id card, which
    // is already taken.
    const std::string html =
        R"(<div id="copied" onclick="window.ran = 1" data-morvex-node="card" )"
        R"(style="position:absolute;left:10px;top:20px;width:30px;height:30px">)"
        R"(<script>window.ran = 2</script><style>body{display:none}</style>)"
        R"(<a href=" java&#9;script:window.ran=3">link</a><img src="x.png" onerror="window.ran = 4">)"
        R"(<iframe src="https://example.com"></iframe></div>loose text)"
        R"(<meta http-equiv="refresh" content="0;url=https://example.com"><base href="https://example.com/">)";
    auto messages = messagesAfter("paste", {{"html", html}});
    EXPECT_EQ(countOfKind(messages, "historyTransaction"), 1);
    auto selected = messages[messages.size() - 2]["snapshot"]["selectedIDs"];
    // The loose text and the meta and base elements do not become selected layers; the pasted div
    // is the one that does.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(selected[0], "card");
    const std::string pasted = commandLayer(selected[0].get<std::string>());
    // A JavaScript match gives null when nothing is found, hence the comparison with nullptr. The
    // pattern looks for style followed by a closing bracket, so the element is caught while the
    // inline style attribute, which has to survive, is not. The id= part checks that the copied id
    // attribute is gone.
    EXPECT_EQ(evaluate(pasted + ".outerHTML.match(/script|style>|iframe|onclick|onerror|javascript|id=/gi)"),
              nullptr);
    EXPECT_EQ(evaluate("document.querySelectorAll('meta, base').length"), 0);
    EXPECT_EQ(evaluate("window.ran === undefined"), true);
    // The copy lands 16 px right of and below where it was copied from.
    EXPECT_EQ(evaluate("[" + pasted + ".style.left, " + pasted + ".style.top]"),
              nlohmann::json({"26px", "36px"}));
}

TEST_F(CommandActionsTest, InsertPlacesLayersAndRefusesSourcesThatRunCode) {
    ASSERT_TRUE(openManaged());
    auto messages = messagesAfter("insert", {{"kind", "frame"}, {"atRoot", "true"}, {"name", "Box"}});
    auto selected = messages[messages.size() - 2]["snapshot"]["selectedIDs"];
    ASSERT_EQ(selected.size(), 1u);
    const std::string inserted = commandLayer(selected[0].get<std::string>());
    EXPECT_EQ(evaluate("[" + inserted + ".style.left, " + inserted + ".style.top, " + inserted +
                       ".getAttribute('data-morvex-name')]"),
              nlohmann::json({"32px", "32px", "Box"}));

    struct Refused {
        StringMap values;
        std::string refusal;
    };
    // An image and a component have separate rules and separate messages, so both kinds are tried
    // with the same address.
    const std::vector<Refused> refused = {
        {{{"kind", "image"}, {"src", "javascript:alert(1)"}}, "Use an imported asset or an HTTPS image URL"},
        {{{"kind", "component"}, {"src", "javascript:alert(1)"}},
         "Use an HTTP or HTTPS address for a component"},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.refusal);
        // The page is not reopened after the frame was inserted, so the number of layers is read
        // for each case and must be the same after the refusal.
        const auto layers = evaluate("document.querySelectorAll('[data-morvex-node]').length");
        auto outcome = tryCommand("insert", testCase.values);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_THAT(outcome.error().message, testing::HasSubstr(testCase.refusal));
        EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-node]').length"), layers);
    }
}

TEST_F(CommandActionsTest, MovedLayersTakeThePositioningOfTheirNewParent) {
    struct Case {
        const char* name;
        StringMap values;
        std::string position;
    };
    // The second case places the chip after the card, so its new parent is the card's parent, the
    // root, which is a block. In the first case the card goes into the grid itself.
    const std::vector<Case> cases = {
        {"into a grid", {{"id", "card"}, {"targetId", "grid"}, {"placement", "inside"}}, "relative"},
        {"into a block", {{"id", "chip"}, {"targetId", "card"}, {"placement", "after"}}, "absolute"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(openManaged());
        const std::string moved = commandLayer(testCase.values.at("id"));
        // Read before the move, while the layer still has its old parent, so that it can be
        // compared with the place on screen afterwards.
        const auto before = evaluate("[" + moved + ".getBoundingClientRect().left, " + moved +
                                     ".getBoundingClientRect().top]");
        auto messages = messagesAfter("moveLayer", testCase.values);
        EXPECT_EQ(countOfKind(messages, "historyTransaction"), 1);
        EXPECT_EQ(evaluate(moved + ".style.position"), testCase.position);
        // A grid lays out its children itself, so a relative layer may end up somewhere else. An
        // absolute layer gets offsets of its own, and these have to keep it where it was on
        // screen.
        if (testCase.position == "absolute") {
            EXPECT_EQ(evaluate("[" + moved + ".getBoundingClientRect().left, " + moved +
                               ".getBoundingClientRect().top]"),
                      before);
        }
    }
}

} // namespace
} // namespace morvex::test
