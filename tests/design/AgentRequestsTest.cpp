/*
 * Sends JSON requests to the page function window.__morvexDesignEditor.agentRequest and checks the
 * JSON it returns. A test opens an HTML page through the EditorPageTest base, sends operations
 * such as outline, html or batch through the fixture, and compares the answer with the DOM read
 * back by evaluate. Requests meant to succeed go through agent; those meant to be refused go
 * through tryAgent, which keeps the error. Tests that wait for a snapshot call takeMessages first,
 * to drop what opening the page posted. Expected counts follow from the fixed page below or from
 * markup a test generates.
 */
#include "tests/design/EditorPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace morvex::test {
namespace {

// The figures in the tests are counted from this markup. It holds 17 layers with the root; #gone
// and #ghost are hidden, each with one paragraph inside, which leaves 13 visible ones. A layer
// added, removed or moved here shifts row indexes such as rows[7] and totals in several tests. The
// .unused rule matches no element, and #inlocked has no lock of its own but sits inside the locked
// #safe.
const char* const kAgentRequestsPage = R"(<!DOCTYPE html><html><head>
<style data-morvex-captured-styles>.card { color: rgb(1, 2, 3); } .unused { color: red; }</style>
</head><body style="margin:0">
<div data-morvex-design-root style="width:600px;height:800px">
  <h1 id="title" style="margin:0;height:40px">Welcome home</h1>
  <div id="row" class="card" style="display:flex;width:300px;height:50px">
    <div id="a" style="width:50px;height:50px"></div>
    <div id="b" style="width:50px;height:50px"><span>inner</span></div>
    <div id="c" style="width:50px;height:50px"></div>
  </div>
  <div id="fake" role="BUTTON" style="width:60px;height:20px">Press</div>
  <button id="go" style="width:60px;height:20px">Go</button>
  <input id="email" placeholder="Your email" style="width:100px">
  <img id="photo" alt="A photo" style="width:20px;height:20px" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
  <div id="gone" style="display:none"><p>Hidden words</p></div>
  <div id="ghost" style="opacity:0;width:10px;height:10px"><p>Faded</p></div>
  <div id="safe" data-morvex-locked style="width:40px;height:40px"><p id="inlocked">Locked</p></div>
</div></body></html>)";

// Both senders share one path: agent calls tryAgent and turns an error into a recorded test
// failure, while tryAgent hands the error to the caller. The other helpers read the page directly,
// so an edit is judged by the DOM as well as by the receipt that describes it.
class AgentRequestsTest : public EditorPageTest {
  protected:
    // JSON text can stand as a JavaScript object literal, so the output of dump() is placed in the
    // call as its argument, with no quoting or parsing step in between.
    Result<nlohmann::json> tryAgent(const nlohmann::json& request) {
        return tryEvaluate("window.__morvexDesignEditor.agentRequest(" + request.dump() + ")");
    }
    // The ASSERT macros need a function that returns void, so a refused request is recorded with
    // ADD_FAILURE and the test carries on with a JSON null. A caller that indexes the answer in
    // ways a null cannot bear has to stop first, as the outline test does with is_object().
    nlohmann::json agent(const nlohmann::json& request) {
        auto result = tryAgent(request);
        if (!result) {
            ADD_FAILURE() << request.dump() << " failed: " << result.error().message;
            return nullptr;
        }
        return *result;
    }
    // The selector lands inside a single-quoted JavaScript string, so it must not contain a single
    // quote. An element without the attribute yields null in the page, which becomes an empty
    // string here.
    std::string idOf(const std::string& selector) {
        auto id = evaluate("document.querySelector('" + selector + "').getAttribute('data-morvex-node')");
        return id.is_string() ? id.get<std::string>() : std::string();
    }
    // Serializes what is inside the root, so two equal results mean unchanged children, text and
    // attributes below it. The root's own attributes are not part of the text.
    std::string rootHTML() {
        return evaluate("document.querySelector('[data-morvex-design-root]').innerHTML").get<std::string>();
    }
    // Strings are taken as they are and other values as their JSON text, so a number 3 becomes "3"
    // and null becomes "null". Each row must have the key, because the rows are const and a const
    // lookup cannot add a missing one. Null rows give an empty list, which then fails the
    // comparison with a readable difference.
    static std::vector<std::string> field(const nlohmann::json& rows, const char* name) {
        std::vector<std::string> values;
        for (const auto& row : rows)
            values.push_back(row[name].is_string() ? row[name].get<std::string>() : row[name].dump());
        return values;
    }
};

TEST_F(AgentRequestsTest, OutlineDescribesVisibleLayersWithNamesRolesAndCounts) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    auto outline = agent({{"operation", "outline"}});
    ASSERT_TRUE(outline.is_object());
    const auto& rows = outline["nodes"];
    // Rows come in page order, a parent before its children. The expected names show where a label
    // comes from: the flex container with three children is Row (3), a block around one child is
    // Group (1), an empty block keeps its tag name, the input takes its placeholder and the image
    // its alt text.
    EXPECT_EQ(field(rows, "name"),
              (std::vector<std::string>{"Section: Welcome home", "Welcome home", "Row (3)", "div",
                                        "Group (1)", "inner", "div", "Press", "Go", "Your email", "A photo",
                                        "Group (1)", "Locked"}))
        << "the hidden and fully transparent subtrees are left out";
    // All 13 rows fit on one page, so the total equals the number of rows and there is no next
    // offset.
    EXPECT_EQ(outline["total"], rows.size());
    EXPECT_EQ(outline["offset"], 0);
    EXPECT_TRUE(outline["nextOffset"].is_null());
    EXPECT_EQ(outline["includeHidden"], false);

    EXPECT_EQ(rows[0]["nodeId"], "root");
    EXPECT_EQ(rows[0]["depth"], 0);
    EXPECT_EQ(rows[1]["role"], "heading");
    EXPECT_EQ(rows[1]["text"], "Welcome home");
    EXPECT_EQ(rows[1]["height"], 40);
    EXPECT_EQ(rows[2]["childCount"], 3);
    // The fifth index is the span inside #b: root 0, #row 1, #b 2, span 3.
    EXPECT_EQ(rows[5]["depth"], 3);
    EXPECT_EQ(rows[0]["childCount"], 7) << "only visible child layers count";
    EXPECT_EQ(rows[7]["role"], "BUTTON") << "a role attribute is reported as written";
    EXPECT_EQ(rows[8]["role"], "button");
    EXPECT_EQ(rows[9]["role"], "textbox");
    EXPECT_EQ(rows[10]["role"], "img");

    auto everything = agent({{"operation", "outline"}, {"includeHidden", true}});
    // Four more than the 13 visible rows: #gone, #ghost and the paragraph inside each. The root's
    // child count rises by two, from 7 to 9, since it covers direct children and not the
    // paragraphs.
    EXPECT_EQ(everything["total"], outline["total"].get<int>() + 4);
    EXPECT_EQ(everything["nodes"][0]["childCount"], 9);
}

TEST_F(AgentRequestsTest, FindMatchesQueryAndImplicitRoles) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    struct Case {
        nlohmann::json request;
        std::vector<std::string> names;
    };
    // Request words match whatever their case: HEADING finds the h1 and INNER the span. Asking for
    // button returns Go alone, not #fake, whose role attribute is written BUTTON. Text inside
    // #gone is found when includeHidden is set, and the last case shows that a selector confines
    // the search, as the image lies outside #row. An empty names list means that the request
    // succeeds with no rows.
    const Case cases[] = {
        {{{"operation", "find"}, {"role", "HEADING"}}, {"Welcome home"}},
        {{{"operation", "find"}, {"role", "button"}}, {"Go"}},
        {{{"operation", "find"}, {"query", "INNER"}}, {"inner"}},
        {{{"operation", "find"}, {"query", "hidden words"}}, {}},
        {{{"operation", "find"}, {"query", "hidden words"}, {"includeHidden", true}}, {"Hidden words"}},
        {{{"operation", "find"}, {"query", "img"}, {"selector", "#row"}}, {}},
    };
    for (const auto& testCase : cases) {
        auto found = agent(testCase.request);
        EXPECT_EQ(field(found["nodes"], "name"), testCase.names) << testCase.request.dump();
        EXPECT_EQ(found["total"], testCase.names.size()) << testCase.request.dump();
    }
}

// Three nested loops of ten give 10 sections, 10 * 10 boxes and 10 * 10 * 10 leaves below the
// root. The paging test relies on these bounds for its totals, offsets and page sizes, so change
// them together.
std::string manyLayers() {
    std::string html = R"(<body style="margin:0"><div data-morvex-design-root>)";
    for (int section = 0; section < 10; ++section) {
        html += "<section>";
        for (int box = 0; box < 10; ++box) {
            html += "<div>";
            for (int leaf = 0; leaf < 10; ++leaf)
                html += "<span>x</span>";
            html += "</div>";
        }
        html += "</section>";
    }
    return html + "</div></body>";
}

TEST_F(AgentRequestsTest, OutlinePagesThroughLargeTrees) {
    ASSERT_TRUE(open(manyLayers()));
    // No limit is given, so the 100 rows returned are the default page size, and the next page
    // starts at offset 100.
    auto first = agent({{"operation", "outline"}});
    EXPECT_EQ(first["nodes"].size(), 100u);
    EXPECT_EQ(first["total"], 1111) << "the root, 10 sections, 100 boxes and 1000 leaves at level 3";
    EXPECT_EQ(first["nextOffset"], 100);

    // From offset 1100 there are 1111 - 1100 = 11 rows left, fewer than the limit of 50, so this
    // is the last page and nextOffset is null.
    auto last = agent({{"operation", "outline"}, {"offset", 1100}, {"limit", 50}});
    EXPECT_EQ(last["nodes"].size(), 11u);
    EXPECT_TRUE(last["nextOffset"].is_null());

    // Depth 1 keeps the root at level 0 and the 10 sections at level 1. The total is counted after
    // that cut, so it is 11 and not 1111, and a limit as large as 9999 is accepted.
    auto shallow = agent({{"operation", "outline"}, {"depth", 1}, {"limit", 9999}});
    EXPECT_EQ(shallow["total"], 11);
    EXPECT_EQ(shallow["nodes"].size(), 11u);
}

TEST_F(AgentRequestsTest, RowsStopAtTheByteBudgetButTheCountGoesOn) {
    std::string html = R"(<body style="margin:0"><div data-morvex-design-root>)";
    // 200 paragraphs of 190 characters hold 38000 characters of text, more than the 28000 bytes of
    // rows allowed below. The limit of 500 is above the 201 layers, so a short page cannot be
    // blamed on the row limit.
    const std::string words(190, 'w');
    for (int index = 0; index < 200; ++index)
        html += "<p>" + words + "</p>";
    ASSERT_TRUE(open(html + "</div></body>"));
    auto outline = agent({{"operation", "outline"}, {"limit", 500}});
    const auto rows = outline["nodes"].size();
    // The upper bound shows that the page was cut; the lower one keeps a budget that lets through
    // next to nothing from passing.
    EXPECT_LT(rows, 201u);
    EXPECT_GT(rows, 10u);
    EXPECT_EQ(outline["total"], 201);
    // The request began at offset 0, so the next offset is the same as the number of rows
    // returned.
    EXPECT_EQ(outline["nextOffset"], rows);
    std::size_t bytes = 0;
    for (const auto& row : outline["nodes"])
        bytes += row.dump().size();
    EXPECT_LE(bytes, 28000u);

    // The root is the one layer at depth 0, so a first row at depth 1 shows that the second page
    // did not start over.
    auto next = agent({{"operation", "outline"}, {"limit", 500}, {"offset", rows}});
    EXPECT_EQ(next["nodes"][0]["depth"], 1) << "the page goes on at the first row not returned";
}

TEST_F(AgentRequestsTest, HtmlCarriesMatchingCssOrASummaryWhenTooLarge) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    // #row has the class card, so the .card rule belongs to its CSS and .unused does not. Without
    // a maxBytes value the rule fits; the request with 5000 below has to do without it.
    auto row = agent({{"operation", "html"}, {"selector", "#row"}});
    EXPECT_THAT(row["html"].get<std::string>(), testing::StartsWith("<div id=\"row\""));
    EXPECT_THAT(row["css"].get<std::string>(), testing::HasSubstr(".card"));
    EXPECT_THAT(row["css"].get<std::string>(), testing::Not(testing::HasSubstr(".unused")));
    EXPECT_EQ(row["cssOmitted"], false);
    EXPECT_EQ(row["styles"]["display"], "flex");
    EXPECT_GT(row["bytes"].get<int>(), 0);
    auto tight = agent({{"operation", "html"}, {"selector", "#row"}, {"maxBytes", 5000}});
    EXPECT_EQ(tight["css"], "") << "CSS that would crowd the answer is left out";
    EXPECT_EQ(tight["cssOmitted"], true);

    // A page with authored CSS gets every captured rule.
    std::string authored = kAgentRequestsPage;
    // A replaced length of zero makes this an insertion in front of the closing head tag. The new
    // style element is empty, so it is the presence of its marker attribute that brings the
    // unmatched .unused rule into the answer.
    authored.replace(authored.find("</head>"), 0, "<style data-morvex-authored-css></style>");
    ASSERT_TRUE(open(authored));
    auto all = agent({{"operation", "html"}, {"selector", "#row"}});
    EXPECT_THAT(all["css"].get<std::string>(), testing::HasSubstr(".unused"));
    EXPECT_EQ(all["cssBytes"], all["css"].get<std::string>().size());

    // The two runs of 900 letters put the markup above 1800 bytes, well past the limit of 500 in
    // the first request and far below the 100000 in the second. The y run stands at the end, so
    // finding it whole shows that the tail was not cut off.
    const std::string big = R"(<body><div data-morvex-design-root><div id="big">)" + std::string(900, 'z') +
                            "<b>" + std::string(900, 'y') + "</b></div></div></body>";
    ASSERT_TRUE(open(big));
    auto summary = agent({{"operation", "html"}, {"selector", "#big"}, {"maxBytes", 500}});
    EXPECT_EQ(summary["tooLarge"], true);
    EXPECT_EQ(summary["message"], "Request a smaller subtree using the outline. HTML was not truncated.");
    EXPECT_FALSE(summary.contains("html"));
    // The size reported is that of the full answer and not of the short summary, which is why it
    // can exceed the limit of 500 and serve as an exact limit further down.
    EXPECT_GT(summary["bytes"].get<int>(), 1000);

    auto fits = agent({{"operation", "html"}, {"selector", "#big"}, {"maxBytes", 100000}});
    EXPECT_FALSE(fits.contains("tooLarge"));
    EXPECT_THAT(fits["html"].get<std::string>(), testing::HasSubstr(std::string(900, 'y')));
    EXPECT_FALSE(summary.contains("styles")) << "styles only join a summary that still fits";

    // The limit is inclusive; one byte less gives the summary, which keeps
    // the styles now that they fit without the HTML. (Both limits are small
    // enough to leave the CSS out, so the payload is the same.)
    const int exact = summary["bytes"].get<int>();
    EXPECT_FALSE(
        agent({{"operation", "html"}, {"selector", "#big"}, {"maxBytes", exact}}).contains("tooLarge"));
    auto justOver = agent({{"operation", "html"}, {"selector", "#big"}, {"maxBytes", exact - 1}});
    EXPECT_EQ(justOver["tooLarge"], true);
    // Still the size of the full answer, although this reply carries styles in place of the HTML.
    EXPECT_EQ(justOver["bytes"], exact);
    EXPECT_TRUE(justOver["styles"].is_object());
}

TEST_F(AgentRequestsTest, SelectAndBoundsDescribeTheTarget) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    auto bounds = agent({{"operation", "bounds"}, {"selector", "#go"}});
    EXPECT_EQ(bounds["name"], "Go");
    EXPECT_EQ(bounds["width"], 60);
    EXPECT_EQ(bounds["visible"], true);
    EXPECT_EQ(bounds["offscreen"], false);

    // Drops what opening the page posted, so that the snapshot awaited below is the one caused by
    // the select request.
    takeMessages();
    auto selected = agent({{"operation", "select"}, {"nodeId", bounds["nodeId"]}});
    ASSERT_EQ(selected["selection"].size(), 1u);
    EXPECT_EQ(selected["selection"][0]["nodeId"], bounds["nodeId"]);
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    // json::array makes the one-element list explicit; a bare braced list around a single JSON
    // value can be read as a plain copy of it.
    EXPECT_EQ((*snapshot)["snapshot"]["selectedIDs"], nlohmann::json::array({bounds["nodeId"]}));
}

TEST_F(AgentRequestsTest, EditsChangeThePageAndReturnReceipts) {
    struct Case {
        const char* name;
        nlohmann::json request;
        const char* check; // an expression that is true after the edit
    };
    // Some cases carry more than their name says. Style keys may be camel case or custom
    // properties, and the important marker is recognized in capitals. The id root addresses the
    // design root, which takes styles here although a text edit on it is refused in a later test.
    // The image path is compared through the src property, which the browser resolves against the
    // page address. The inserted markup has to lose its script, its click handler, its javascript
    // link and the node id it brings along.
    const Case cases[] = {
        {"text",
         {{"operation", "text"}, {"selector", "#title"}, {"text", "Hi"}},
         "document.querySelector('#title').textContent === 'Hi'"},
        {"rename",
         {{"operation", "rename"}, {"selector", "#row"}, {"name", "Toolbar"}},
         "document.querySelector('#row').getAttribute('data-morvex-name') === 'Toolbar'"},
        {"camel case and important",
         {{"operation", "styles"},
          {"selector", "#a"},
          {"styles", {{"backgroundColor", "rgb(0, 0, 255) !IMPORTANT"}, {"--accent", "1px"}}}},
         "(() => { const s = document.querySelector('#a').style; return "
         "s.getPropertyValue('background-color') "
         "=== 'rgb(0, 0, 255)' && s.getPropertyPriority('background-color') === 'important' && "
         "s.getPropertyValue('--accent') === '1px'; })()"},
        {"root styles",
         {{"operation", "styles"}, {"nodeId", "root"}, {"styles", {{"padding", "3px"}}}},
         "document.querySelector('[data-morvex-design-root]').style.padding === '3px'"},
        {"image",
         {{"operation", "image"}, {"selector", "#photo"}, {"imageURL", "/pics/cat.png"}, {"alt", "Cat"}},
         "document.querySelector('#photo').src === 'http://localhost/pics/cat.png' && "
         "document.querySelector('#photo').alt === 'Cat'"},
        {"move",
         {{"operation", "move"}, {"selector", "#c"}, {"parentId", "root"}, {"index", 0}},
         "document.querySelector('[data-morvex-design-root]').firstElementChild.id === 'c'"},
        {"delete", {{"operation", "delete"}, {"selector", "#b"}}, "document.querySelector('#b') === null"},
        {"insert children sanitized",
         {{"operation", "insert-children"},
          {"selector", "#row"},
          {"html",
           R"html(<p onclick="alert(1)" data-morvex-node="n-0" id="new">New<script>bad()</script></p>)html"
           R"html(<a id="link" href="javascript:alert(1)">x</a><script>bad()</script>)html"}},
         "(() => { const p = document.querySelector('#new'); return p.parentElement.id === 'row' && "
         "!p.hasAttribute('onclick') && p.getAttribute('data-morvex-node') !== 'n-0' && "
         "document.querySelectorAll('[data-morvex-design-root] script').length === 0 && "
         "!document.querySelector('#link').hasAttribute('href'); })()"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh page for each case means that canUndo starts out false and can be true below
        // just because of this one edit.
        ASSERT_TRUE(open(kAgentRequestsPage));
        takeMessages();
        auto result = agent(testCase.request);
        ASSERT_TRUE(result.is_object());
        EXPECT_EQ(result["updated"], true);
        EXPECT_EQ(evaluate(testCase.check), true);
        auto snapshot = waitForSnapshot();
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_TRUE((*snapshot)["html"].is_string()) << "an edit publishes the new content";
        EXPECT_EQ((*snapshot)["snapshot"]["canUndo"], true) << "an edit is one history step";
    }
}

TEST_F(AgentRequestsTest, ReceiptsNameWhatChanged) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    // Ids are read before the first edit, because #b and its span are deleted further down and
    // their receipts must still be compared with them.
    const auto b = idOf("#b");
    const auto span = idOf("#b span");
    const auto row = idOf("#row");

    auto copy = agent({{"operation", "duplicate"}, {"nodeId", b}});
    ASSERT_EQ(copy["updatedNodes"].size(), 1u);
    const auto copyID = copy["updatedNodes"][0]["nodeId"].get<std::string>();
    EXPECT_NE(copyID, b);
    // Two layers are created, the copy of #b and the copy of its span. The created list has the
    // parent first, so index 1 is the span, and the map leads from each old id to the new one.
    EXPECT_EQ(copy["createdCount"], 2);
    EXPECT_EQ(copy["descendantIdMap"][b], copyID);
    EXPECT_EQ(copy["descendantIdMap"][span], copy["createdNodes"][1]["nodeId"]);
    EXPECT_EQ(copy["selection"][0]["nodeId"], copyID);
    ASSERT_EQ(copy["affectedParents"].size(), 1u);
    EXPECT_EQ(copy["affectedParents"][0]["nodeId"], row);
    // #row had three children and the copy makes four, so the count is taken after the edit.
    EXPECT_EQ(copy["affectedParents"][0]["childCount"], 4);

    auto removed = agent({{"operation", "delete"}, {"nodeId", b}});
    // Deleting a layer also reports the layers inside it, parent first. The copy made above is not
    // affected.
    EXPECT_EQ(removed["removedNodeIds"], nlohmann::json({b, span}));
    EXPECT_EQ(removed["removedCount"], 2);
    EXPECT_TRUE(removed["updatedNodes"].empty());

    // One layer gives way to two top-level elements, and the receipt lists and selects both.
    auto replaced =
        agent({{"operation", "replace"}, {"nodeId", idOf("#a")}, {"html", "<em>one</em><em>two</em>"}});
    EXPECT_EQ(field(replaced["updatedNodes"], "text"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(replaced["createdCount"], 2);
    EXPECT_EQ(replaced["selection"].size(), 2u);
}

TEST_F(AgentRequestsTest, RefusalsHaveExactTextsAndChangeNothing) {
    struct Case {
        nlohmann::json request;
        const char* message;
    };
    // A request is refused for its target, its payload or its shape. The selector #row > div
    // matches #a, #b and #c, hence three nodes. Renaming #inlocked fails through the lock on its
    // parent. In the nested batch the inner refusal comes back behind the rollback prefix.
    const Case cases[] = {
        {{{"operation", "bounds"}, {"selector", "div[["}},
         "Invalid CSS selector. Supply a valid unique selector or nodeId."},
        {{{"operation", "bounds"}, {"selector", "#nothing"}},
         "Selector matched no nodes. Check the selector or refresh the frame outline."},
        {{{"operation", "bounds"}, {"selector", "#row > div"}},
         "Selector matched 3 nodes. Supply a unique selector or nodeId."},
        {{{"operation", "bounds"}, {"nodeId", "n-99"}}, "Node no longer exists; refresh the frame outline."},
        {{{"operation", "text"}, {"nodeId", "root"}, {"text", "x"}},
         "Choose an unlocked child node for editing."},
        {{{"operation", "rename"}, {"selector", "#inlocked"}}, "Choose an unlocked child node for editing."},
        {{{"operation", "explode"}, {"selector", "#a"}}, "Unknown node operation"},
        {{{"operation", "insert-children"}, {"selector", "#title"}, {"html", "<b>x</b>"}},
         "This node cannot contain children"},
        {{{"operation", "insert-after"}, {"selector", "#a"}, {"html", "just text"}},
         "Supply at least one HTML element"},
        {{{"operation", "insert-children"}, {"selector", "#row"}, {"html", "<script>alert(1)</script>"}},
         "No supported HTML elements remain after sanitizing"},
        {{{"operation", "text"}, {"selector", "#row"}}, "Choose a text node"},
        {{{"operation", "image"}, {"selector", "#a"}}, "Choose an image node"},
        {{{"operation", "image"}, {"selector", "#photo"}, {"imageURL", "javascript:alert(1)"}},
         "Invalid image source"},
        {{{"operation", "image"}, {"selector", "#photo"}, {"imageURL", "data:text/html,hi"}},
         "Invalid image source"},
        {{{"operation", "styles"}, {"selector", "#a"}, {"styles", {{"color", "notacolour"}}}},
         "Invalid CSS color: notacolour"},
        {{{"operation", "styles"}, {"selector", "#a"}, {"styles", {{"fooBar", ""}}}},
         "Unknown CSS property: fooBar"},
        {{{"operation", "move"}, {"selector", "#row"}, {"parentId", "n-0-1-0"}},
         "Choose an unlocked container outside this node"},
        {{{"operation", "move"}, {"selector", "#a"}, {"parentId", "root"}, {"index", -1}},
         "index must be a nonnegative integer"},
        {{{"operation", "batch"}, {"updates", nlohmann::json::array()}}, "Supply 1–100 updates"},
        {{{"operation", "batch"},
          {"updates", {{{"operation", "batch"}, {"updates", {{{"operation", "bounds"}}}}}}}},
         "Batch rolled back: Nested batches are not supported"},
    };
    ASSERT_TRUE(open(kAgentRequestsPage));
    // The page is opened once for the whole table, so a refusal that left a change behind would
    // show in the comparison right after it.
    const auto before = rootHTML();
    for (const auto& testCase : cases) {
        auto result = tryAgent(testCase.request);
        ASSERT_FALSE(result.has_value()) << testCase.request.dump();
        // The test fixes the end of the message and leaves open what stands in front of the
        // refusal text.
        EXPECT_THAT(result.error().message, testing::EndsWith(testCase.message)) << testCase.request.dump();
        EXPECT_EQ(rootHTML(), before) << testCase.request.dump();
    }
    // A bounds update without a target is accepted, as the batch test below shows, so the number
    // 101 is what gets this request refused.
    nlohmann::json tooMany = nlohmann::json::array();
    for (int index = 0; index < 101; ++index)
        tooMany.push_back({{"operation", "bounds"}});
    auto result = tryAgent({{"operation", "batch"}, {"updates", tooMany}});
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message, testing::EndsWith("Supply 1–100 updates"));
}

TEST_F(AgentRequestsTest, BatchIsOneStepOrRollsBackEntirely) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    const auto before = rootHTML();
    const auto title = idOf("#title");
    takeMessages();
    // The first two updates are valid and would change the page; the third fails because #row is
    // not a text node. Both earlier changes have to be taken back for the HTML to match again.
    auto failed = tryAgent({{"operation", "batch"},
                            {"updates",
                             {{{"operation", "text"}, {"nodeId", title}, {"text", "Changed"}},
                              {{"operation", "delete"}, {"selector", "#c"}},
                              {{"operation", "text"}, {"selector", "#row"}, {"text", "x"}}}}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_THAT(failed.error().message, testing::EndsWith("Batch rolled back: Choose a text node"));
    EXPECT_EQ(rootHTML(), before);
    auto snapshot = waitForSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE((*snapshot)["html"].is_null()) << "a rollback posts a snapshot without content";
    EXPECT_EQ((*snapshot)["snapshot"]["canUndo"], false);
    // A batch inside a batch is refused, so a failed one that still counted as running would block
    // this request.
    EXPECT_EQ(evaluate("window.__morvexDesignEditor.agentRequest({operation: 'batch', updates: [{operation: "
                       "'bounds'}]}).updated"),
              true)
        << "the batch flag was cleared";

    auto done = agent({{"operation", "batch"},
                       {"updates",
                        {{{"operation", "text"}, {"nodeId", title}, {"text", "Changed"}},
                         {{"operation", "delete"}, {"selector", "#c"}}}}});
    ASSERT_EQ(done["results"].size(), 2u);
    // #c has no layers inside it, so the deletion removes just one.
    EXPECT_EQ(done["results"][1]["removedCount"], 1);
    EXPECT_EQ(evaluate("document.querySelector('#title').textContent"), "Changed");
    command("undo");
    EXPECT_EQ(rootHTML(), before) << "one undo takes back the whole batch";
}

TEST_F(AgentRequestsTest, DocumentSourceIsTheSerializedPage) {
    ASSERT_TRUE(open(kAgentRequestsPage));
    auto source = agent({{"operation", "document-source"}});
    // The page constant has no line break after the doctype. The one expected here shows that the
    // text is built anew from the document and is not the string that was loaded.
    EXPECT_THAT(source["html"].get<std::string>(), testing::StartsWith("<!DOCTYPE html>\n<html>"));
    // The loaded page does not contain this name, so a match could only come from something added
    // to the document after loading.
    EXPECT_THAT(source["html"].get<std::string>(), testing::Not(testing::HasSubstr("data-morvex-overlay")));
}

} // namespace
} // namespace morvex::test
