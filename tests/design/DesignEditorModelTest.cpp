/*
 * Drives the editor inside a real page and compares the snapshots it posts with what the page
 * holds. A test opens HTML through the EditorPageTest fixture, reads the first snapshot from
 * takeMessages, then sends commands such as select or refresh and reads the snapshots that follow.
 * Where the expected value lives in the DOM, evaluate runs script in the page to read or change
 * it. Layers are addressed by ids such as "n-0-1", which follow the element's position under the
 * design root unless the markup already gives one.
 */
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>
#include <set>

namespace morvex::test {
namespace {

using EditorModelTest = EditorPageTest;

// The parts of a layer row a case states; every row is compared in full.
struct LayerRow {
    std::string id;
    std::string name;
    std::string tag;
    // Counted from the design root's direct children, which are at 0.
    int depth;
    // Empty for a layer directly under the root, which the snapshot reports as null.
    std::optional<std::string> parentID;
    bool hasChildren;
    // These flags default to false, so a case spells them out just for rows that are hidden or
    // locked.
    bool hidden = false;
    bool locked = false;
    // Also true below a locked ancestor: in the "Hero" page the badge has locked false but
    // effectiveLocked true.
    bool effectiveLocked = false;
};

// The order of rows matters, since they are compared index by index. A failed ASSERT here leaves
// this helper but not the calling test.
void expectLayers(const nlohmann::json& layers, const std::vector<LayerRow>& expected) {
    // Has to hold before the loop, which indexes layers by the expected count. The dump shows the
    // actual rows when it fails.
    ASSERT_EQ(layers.size(), expected.size()) << layers.dump(2);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const auto& row = expected[index];
        // Because this is a const json value, operator[] requires the key to exist. The keys read
        // below must therefore be present in each row, even when their value is null.
        const auto& layer = layers[index];
        SCOPED_TRACE("layer " + row.id);
        EXPECT_EQ(layer["id"], row.id);
        EXPECT_EQ(layer["name"], row.name);
        EXPECT_EQ(layer["tag"], row.tag);
        EXPECT_EQ(layer["depth"], row.depth);
        if (row.parentID)
            EXPECT_EQ(layer["parentID"], *row.parentID);
        else
            EXPECT_TRUE(layer["parentID"].is_null());
        EXPECT_EQ(layer["hasChildren"], row.hasChildren);
        EXPECT_EQ(layer["hidden"], row.hidden);
        EXPECT_EQ(layer["locked"], row.locked);
        EXPECT_EQ(layer["effectiveLocked"], row.effectiveLocked);
    }
}

struct PageCase {
    const char* title;
    const char* html;
    std::vector<LayerRow> layers;
};

TEST_F(EditorModelTest, LayersOfAPageInDocumentOrder) {
    // The ids count element children from 0, so "n-1-0" is the first child of the root's second
    // child. Script and style elements and the inside of an svg give no rows. A name comes from
    // the given name, the label or the text with its whitespace collapsed ("Hello world" spans two
    // source lines), and otherwise from the tag, as for the image with an empty alt.
    const std::vector<PageCase> cases = {
        {"text, icon button and hidden layers under a marked root",
         R"(<body style="margin:0"><script>window.ignored = 1;</script>
            <div data-morvex-design-root style="width:400px;height:300px">
              <div style="width:200px;height:100px"><p>Hello
                 world</p></div>
              <button><svg aria-hidden="true" width="10" height="10"><rect width="4" height="4"/></svg>Save</button>
              <span style="display:none">Gone</span>
              <style>p { color: red; }</style>
            </div></body>)",
         {{"n-0", "div", "div", 0, std::nullopt, true},
          {"n-0-0", "Hello world", "p", 1, "n-0", false},
          {"n-1", "Save", "button", 0, std::nullopt, true},
          {"n-1-0", "svg", "svg", 1, "n-1", false},
          {"n-2", "Gone", "span", 0, std::nullopt, false, true}}},
        {"names given by the person or by a label, and locks",
         R"(<body style="margin:0"><div data-morvex-design-root style="width:400px;height:300px">
              <section data-morvex-name="Hero" data-morvex-locked style="height:50px">
                <div aria-label="Badge" style="width:10px;height:10px"></div>
              </section>
              <img alt="" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width="5" height="5">
            </div></body>)",
         {{"n-0", "Hero", "section", 0, std::nullopt, true, false, true, true},
          {"n-0-0", "Badge", "div", 1, "n-0", false, false, false, true},
          {"n-1", "img", "img", 0, std::nullopt, false}}},
        {"framework wrappers are layers but no level of children",
         R"(<body style="margin:0"><div id="storybook-root">
              <div id="app" style="width:800px;height:600px">
                <div style="width:800px;height:600px">
                  <h1>Title</h1><div data-morvex-name="Card"><p>Body</p></div>
                </div>
              </div></div></body>)",
         {{"n-0", "div", "div", 0, std::nullopt, true},
          {"n-0-0", "div", "div", 1, "n-0", true},
          {"n-0-0-0", "Title", "h1", 2, "n-0-0", false},
          {"n-0-0-1", "Card", "div", 2, "n-0-0", true},
          {"n-0-0-1-0", "Body", "p", 3, "n-0-0-1", false}}},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(page.title);
        ASSERT_TRUE(open(page.html));
        // The first message after opening is the initial snapshot, taken before any command was
        // sent.
        auto snapshot = takeMessages().front()["snapshot"];
        expectLayers(snapshot["layers"], page.layers);
        // From here on the values are those of an untouched page: nothing selected, nothing to
        // undo and a selection revision of 0. The loose text size is null because the page isn't
        // opened as a loose canvas item.
        EXPECT_TRUE(snapshot["selection"].is_null());
        EXPECT_EQ(snapshot["selectedIDs"], nlohmann::json::array());
        EXPECT_EQ(snapshot["tool"], "move");
        EXPECT_EQ(snapshot["editingText"], false);
        EXPECT_EQ(snapshot["canUndo"], false);
        EXPECT_EQ(snapshot["selectionRevision"], 0);
        EXPECT_TRUE(snapshot["looseTextSize"].is_null());
    }
}

// Ids must stay stable because the application addresses layers by them. The first holder of a
// duplicated id keeps it, and later ones are renumbered from their position.
TEST_F(EditorModelTest, DuplicatedAndMissingIdsAreRenumberedOnceAndThenKept) {
    // The third card's path id "n-1" is already held by the fourth, so it takes a suffix.
    ASSERT_TRUE(open(R"(<body><div data-morvex-design-root>
        <div data-morvex-node="card"><p data-morvex-node="card">A</p></div>
        <div data-morvex-node="card">B</div>
        <div data-morvex-node="n-1">C</div>
        <div>D</div></div></body>)"));
    // Reads the ids written to the DOM itself, in document order, so they can be compared with
    // those in the snapshot.
    auto idsInPage = [&] {
        return evaluate("[...document.querySelectorAll('[data-morvex-design-root] *')]"
                        ".map((el) => el.getAttribute('data-morvex-node'))");
    };
    // The outer card keeps "card". Its nested paragraph repeats that id and gets its path,
    // "n-0-0". The last div had no id and gets "n-3", being the root's fourth child.
    const nlohmann::json expected = {"card", "n-0-0", "n-1-1", "n-1", "n-3"};
    EXPECT_EQ(idsInPage(), expected);
    auto first = takeMessages().front();
    std::vector<std::string> reported;
    for (const auto& layer : first["snapshot"]["layers"])
        reported.push_back(layer["id"]);
    EXPECT_EQ(nlohmann::json(reported), expected);

    // Moving a layer keeps its id; a new element gets a fresh one, never a taken one.
    evaluate("(() => { const root = document.querySelector('[data-morvex-design-root]');"
             " root.prepend(root.lastElementChild); root.append(document.createElement('div')); })()");
    // The script above changed the page without the editor's commands, so a snapshot is asked for.
    command("refresh");
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    std::vector<std::string> ids;
    for (const auto& layer : (*snapshot)["snapshot"]["layers"])
        ids.push_back(layer["id"]);
    // The five original elements plus the appended div. The iterator ranges below rely on this
    // count.
    ASSERT_EQ(ids.size(), 6u);
    // The moved div now sits at position 0 but still has "n-3". A renumbering by position would
    // have made it "n-0".
    EXPECT_EQ(ids[0], "n-3");
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 1, ids.begin() + 5),
              (std::vector<std::string>{"card", "n-0-0", "n-1-1", "n-1"}));
    // The new div's exact id is left open; it just must not equal one of the other five.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "ids are unique";
}

// The rows are kept between snapshots while the page stays as it is; any
// change of the page, also outside the artboard (a style sheet in the head),
// shows in the next snapshot.
TEST_F(EditorModelTest, LayerRowsFollowChangesOfThePageBetweenSnapshots) {
    ASSERT_TRUE(open(R"(<body><div data-morvex-design-root><p>First</p><p>Second</p></div></body>)"));
    command("select", {{"id", "n-0"}});
    ASSERT_TRUE(waitForSnapshot());
    // Discards what has been posted so far, so the checks below concern the snapshots after the
    // page changes.
    takeMessages();

    // The first paragraph is hidden purely by a rule in the head and the second gets a new name by
    // its text. Neither change goes through an editor command.
    evaluate("(() => { document.querySelectorAll('p')[1].textContent = 'Renamed';"
             " const sheet = document.createElement('style'); sheet.textContent = 'p:first-child { display: "
             "none }';"
             " document.head.append(sheet); })()");
    // Uses select and not refresh, so fresh rows can appear only if the editor noticed the changes
    // by itself.
    command("select", {{"id", "n-1"}});
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    // A reference into the snapshot above, which has to stay alive until the last comparison of
    // this test.
    const auto& layers = (*snapshot)["snapshot"]["layers"];
    ASSERT_EQ(layers.size(), 2u) << layers.dump();
    EXPECT_EQ(layers[0]["hidden"], true);
    EXPECT_EQ(layers[1]["name"], "Renamed");

    // Selecting again changes nothing of the page: the rows the application
    // holds are not sent again, until it asks for everything.
    command("select", {{"id", "n-0"}});
    auto again = waitForSnapshot();
    ASSERT_TRUE(again);
    // The key is left out altogether, and layersUnchanged tells the receiver to keep the rows it
    // has. An empty array would instead mean a page without layers.
    EXPECT_FALSE((*again)["snapshot"].contains("layers"));
    EXPECT_EQ((*again)["snapshot"]["layersUnchanged"], true);
    command("refresh");
    auto refreshed = waitForSnapshot();
    ASSERT_TRUE(refreshed);
    // The selection has moved from "n-1" to "n-0" since these rows were taken, yet they are equal:
    // the rows don't depend on what is selected.
    EXPECT_EQ((*refreshed)["snapshot"]["layers"], layers);
}

// Follows one selection through several states: a single text, two texts with differing styles, an
// image, and a range that reaches into its own parent.
TEST_F(EditorModelTest, SelectionRecordOfTextImagesAndMixedStyles) {
    ASSERT_TRUE(open(R"(<body style="margin:0"><div data-morvex-design-root style="width:400px;height:300px">
        <p style="color:rgb(255, 0, 0);width:100px">Red text</p>
        <p style="color:rgb(0, 0, 255);width:100px" data-morvex-text-sizing="auto-width">Blue text</p>
        <img src="pic.png" alt="A picture" style="width:20px;height:20px">
        <div style="width:30px;height:30px"><p>Inside</p></div>
      </div></body>)"));
    takeMessages();

    command("select", {{"id", "n-0"}});
    auto single = waitForSnapshot();
    ASSERT_TRUE(single);
    auto selection = (*single)["snapshot"]["selection"];
    EXPECT_EQ(selection["id"], "n-0");
    EXPECT_EQ(selection["name"], "Red text");
    EXPECT_EQ(selection["tag"], "p");
    EXPECT_EQ(selection["text"], "Red text");
    // This paragraph has no sizing attribute, and text without one is reported as fixed.
    EXPECT_EQ(selection["textSizing"], "fixed");
    EXPECT_TRUE(selection["imageSource"].is_null());
    EXPECT_EQ(selection["styles"]["color"], "rgb(255, 0, 0)");
    // Pins the number of reported style properties, for the selection and for the root alike.
    // Adding or removing a property means changing both counts.
    ASSERT_EQ(selection["styles"].size(), 53u);
    EXPECT_EQ((*single)["snapshot"]["rootStyles"].size(), 53u);
    // The revision was 0 on opening, so the first selection brings it to 1.
    EXPECT_EQ((*single)["snapshot"]["selectionRevision"], 1);

    // Toggling adds to the selection instead of replacing it. Note that the flag is sent as the
    // text "true".
    command("select", {{"id", "n-1"}, {"toggle", "true"}});
    auto both = waitForSnapshot();
    ASSERT_TRUE(both);
    selection = (*both)["snapshot"]["selection"];
    EXPECT_EQ((*both)["snapshot"]["selectedIDs"], nlohmann::json({"n-0", "n-1"}));
    // With several layers, id and textSizing come from the layer added last, while the name
    // becomes a count.
    EXPECT_EQ(selection["id"], "n-1");
    EXPECT_EQ(selection["name"], "2 layers");
    EXPECT_TRUE(selection["text"].is_null()) << "text only for a single text layer";
    EXPECT_EQ(selection["textSizing"], "auto-width");
    // The colors differ, red against blue, so the value is replaced by "Mixed". Both widths are
    // 100px, so the width is reported as it is.
    EXPECT_EQ(selection["styles"]["color"], "Mixed");
    EXPECT_EQ(selection["styles"]["width"], "100px");

    // Without toggle, the two texts are deselected and the image stands alone.
    command("select", {{"id", "n-2"}});
    auto image = waitForSnapshot();
    ASSERT_TRUE(image);
    selection = (*image)["snapshot"]["selection"];
    // The markup says just "pic.png"; the snapshot gives the source resolved against the page's
    // address.
    EXPECT_EQ(selection["imageSource"], "http://localhost/pic.png");
    EXPECT_EQ(selection["imageAlt"], "A picture");
    EXPECT_TRUE(selection["textSizing"].is_null());

    // A range over a parent and its child keeps only the parent.
    command("select", {{"id", "n-3"}});
    // The range runs from the layer selected just before, "n-3", to its own child. Keeping both
    // would make later edits apply to nested layers.
    command("select", {{"id", "n-3-0"}, {"range", "true"}});
    settle();
    auto messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    // The last message counts, since the two select commands may each have posted a snapshot.
    EXPECT_EQ(messages.back()["snapshot"]["selectedIDs"], nlohmann::json({"n-3"}));
}

TEST_F(EditorModelTest, AncestorsSkipFrameworkWrappers) {
    ASSERT_TRUE(open(R"(<body style="margin:0"><div id="storybook-root">
          <div style="width:800px;height:600px"><div style="width:800px;height:600px">
            <div data-morvex-name="Card" style="width:100px"><div style="width:50px"><p>Deep</p></div></div>
          </div></div></div></body>)"));
    // The id spells out the path: "n-0" and "n-0-0" are the two full-size wrappers, "n-0-0-0" is
    // the card, then comes the inner div and finally the paragraph.
    command("select", {{"id", "n-0-0-0-0-0"}});
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    std::vector<std::string> ancestors;
    for (const auto& layer : (*snapshot)["snapshot"]["ancestors"])
        ancestors.push_back(layer["id"]);
    // Listed from the outermost inward, without the two wrappers and without the selected
    // paragraph itself.
    EXPECT_EQ(ancestors, (std::vector<std::string>{"n-0-0-0", "n-0-0-0-0"}));
}

// The size is reported when the root holds a single text whose sizing is automatic. A fixed text
// or a second child turns it off, even if the first child is auto-width.
TEST_F(EditorModelTest, LooseTextSizeOnlyForOneAutoSizedText) {
    struct Case {
        const char* title;
        const char* content;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"auto width",
         R"(<p data-morvex-text-sizing="auto-width" style="display:inline-block;margin:0;font:16px sans-serif">Loose words</p>)",
         true},
        {"auto height",
         R"(<p data-morvex-text-sizing="auto-height" style="width:81.5px;margin:0">Loose words</p>)", true},
        {"fixed", R"(<p data-morvex-text-sizing="fixed" style="margin:0">Loose words</p>)", false},
        {"two children", R"(<p data-morvex-text-sizing="auto-width">A</p><p>B</p>)", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.title);
        EditorInstall install;
        // Set for the cases that expect null too, so what differs between the cases is the content
        // alone.
        install.looseCanvasItem = true;
        ASSERT_TRUE(open(std::string("<body style=\"margin:0\"><div data-morvex-design-root>") +
                             item.content + "</div></body>",
                         install));
        auto snapshot = takeMessages().front()["snapshot"];
        if (!item.reported) {
            EXPECT_TRUE(snapshot["looseTextSize"].is_null());
            continue;
        }
        // Measured in the page, because the size of laid out text depends on the fonts of the
        // machine and can't be written down here.
        auto expected = evaluate("(() => { const p = document.querySelector('p');"
                                 " return [Math.ceil(p.offsetWidth), Math.ceil(p.offsetHeight)]; })()");
        EXPECT_EQ(snapshot["looseTextSize"], expected);
        // Guards against a false match: an element that isn't laid out measures 0, and two zeros
        // would compare equal.
        EXPECT_GT(expected[0].get<double>(), 0);
    }
}

TEST_F(EditorModelTest, SavedHTMLCarriesNoEditorChromeOrEditingMarks) {
    // The body is the root here, so the page's own shield sits among the layers.
    ASSERT_TRUE(open(R"(<body><div data-morvex-overlay="paused-input"></div><p>Text</p></body>)"));
    // Restoring this state puts a paragraph into the page that already carries the marks of a text
    // being edited, so no real editing session is needed.
    const std::string state =
        R"({"html":"<p contenteditable=\"true\" spellcheck=\"false\" data-morvex-editing=\"\">Edited</p>","rootStyle":null,"ids":[]})";
    takeMessages();
    command("restoreHistory", {{"state", state}});
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot);
    // Checked first because converting a JSON value that isn't a string to std::string throws.
    ASSERT_TRUE((*snapshot)["html"].is_string());
    const std::string html = (*snapshot)["html"];
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html")) << html;
    // The search starts at the closing bracket of the tag, so other attributes that stay on the
    // paragraph don't matter.
    EXPECT_NE(html.find(">Edited</p>"), std::string::npos) << html;
    for (const char* mark : {"data-morvex-overlay", "contenteditable", "spellcheck", "data-morvex-editing"})
        EXPECT_EQ(html.find(mark), std::string::npos) << mark << " in " << html;
    // The page keeps its chrome: only the copy is cleaned.
    EXPECT_EQ(evaluate("document.querySelectorAll('[data-morvex-overlay]').length > 0"), true);
    // The restored paragraph is still editable in the live page, so the marks missing from the
    // html were removed from the copy and not lost during the restore.
    EXPECT_EQ(evaluate("document.querySelector('[contenteditable]') !== null"), true);
}

} // namespace
} // namespace morvex::test
