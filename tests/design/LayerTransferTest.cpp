/*
 * Checks how a layer is taken out of one page and put into another. Exporting gives a record with
 * the layer's HTML, the page's style rules and the source page without the layer; importing takes
 * such a record and a point and answers with a new document, leaving the live page alone. The
 * tests look at the export, the refusals and the placing of an import separately, and the last one
 * carries two layers through the whole path and compares their computed styles.
 */
#include "tests/design/EditorPage.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// A card whose text inherits its colour and font, and a badge styled by a class.
const char* const kSourcePage =
    R"~(<!DOCTYPE html><html><head><style>.badge{color:rgb(255, 0, 0);border-top:3px solid}</style></head>
<body style="margin:0"><div data-morvex-design-root data-morvex-node="page-root"
  style="position:relative;width:800px;height:600px">
  <div id="card" style="position:absolute;left:20px;top:20px;width:300px;height:200px;
       color:rgb(0, 0, 255);font-family:serif;font-size:22px">
    <p id="text" style="margin:0">Hello</p>
    <span id="badge" class="badge" style="display:block;width:60px;height:30px">New</span>
  </div>
  <div id="shape" data-morvex-locked style="position:absolute;left:400px;top:20px;width:50px;height:50px;
       background:#0f0"></div>
</div></body></html>)~";

// A block panel with a text inside, a flex row and a locked container.
const char* const kDestinationPage = R"~(<!DOCTYPE html><html><head></head>
<body style="margin:0"><div data-morvex-design-root style="position:relative;width:800px;height:600px;color:rgb(0, 128, 0)">
  <div id="panel" style="position:absolute;left:100px;top:100px;width:300px;height:200px">
    <p id="label" style="margin:0;width:300px">Label</p></div>
  <div id="row" style="position:absolute;left:450px;top:100px;width:300px;height:100px;display:flex">
    <div style="width:20px;height:20px"></div></div>
  <div id="locked" data-morvex-locked style="position:absolute;left:100px;top:400px;width:200px;height:100px"></div>
  <span id="other" class="badge">Other</span>
</div></body></html>)~";

// The two data-morvex-node values and the script are there to be removed by the import. The text
// is spliced into a script as an object literal, where the escaped slash in the closing script tag
// reads as a plain slash.
const char* const kPayload = R"~({"id":"old","name":"Badge","kind":"shape",
  "html":"<div class=\"badge\" data-morvex-node=\"old\" style=\"color:blue\"><script>window.ran = 1<\/script><i data-morvex-node=\"inner\">B</i></div>",
  "styles":".badge{font-weight:700}","sourceHTML":"","x":0,"y":0,"width":50,"height":40,"clientX":0,"clientY":0})~";

class LayerTransferTest : public EditorPageTest {
  protected:
    // Most elements of the pages have only an HTML id, while the editor's functions take the id it
    // gives to a layer. The element must exist and already be a layer.
    std::string layerID(const std::string& elementID) {
        return evaluate("document.getElementById('" + elementID + "').getAttribute('data-morvex-node')")
            .get<std::string>();
    }
    // Imports `payload` at (x, y) with the pointer there, and reads back
    // where the layer was placed in the answered document.
    nlohmann::json placed(const std::string& payload, double x, double y, bool rootOnly = false) {
        // The answered document is parsed apart from the live page, so its scripts do not run and
        // both can be inspected side by side: left_behind counts in the live page, the other
        // queries in the answer. The bracket after prepareImport belongs to the call and the next
        // one ends the raw string; the call is closed at the start of the following raw string.
        return evaluate(R"((() => {
  const result = window.__morvexDesignEditor.prepareImport()" +
                        payload + ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                        std::to_string(x) + ", " + std::to_string(y) + ", false, " +
                        (rootOnly ? "true" : "false") + R"();
  const doc = new DOMParser().parseFromString(result.html, "text/html");
  const el = doc.querySelector(`[data-morvex-node="${result.selectedID}"]`);
  const parent = el.parentElement;
  const sheet = el.previousElementSibling;
  return {
    parent: parent.hasAttribute("data-morvex-design-root") ? "root" : parent.id,
    position: el.style.position, left: el.style.left, top: el.style.top,
    width: el.style.width, height: el.style.height, flex: el.style.flex,
    name: el.getAttribute("data-morvex-name"), scripts: el.querySelectorAll("script").length,
    staleIDs: doc.querySelectorAll('[data-morvex-node="old"],[data-morvex-node="inner"]').length,
    scope: el.getAttribute("data-morvex-transfer-scope"),
    sheet: sheet && sheet.hasAttribute("data-morvex-transfer-style") ? sheet.textContent : null,
    left_behind: document.querySelectorAll("[data-morvex-transfer-scope],[data-morvex-transfer-style]").length,
    edits: result.edits,
  };
})())");
    }
};

TEST_F(LayerTransferTest, ALayerIsExportedWithItsInheritedLookAndTheSourceWithoutIt) {
    ASSERT_TRUE(open(kSourcePage));
    std::string id = layerID("text");
    auto transfer = evaluate("window.__morvexDesignEditor.exportLayer('" + id + "')");
    EXPECT_EQ(transfer["id"], id);
    EXPECT_EQ(transfer["kind"], "text");
    EXPECT_EQ(transfer["name"], "Hello");
    std::string html = transfer["html"];
    // None of these values is set on the paragraph itself. Colour and font come from the card, and
    // the width is the card's 300px, so the export has to write them into the layer.
    EXPECT_NE(html.find("color: rgb(0, 0, 255)"), std::string::npos) << html;
    EXPECT_NE(html.find("font-size: 22px"), std::string::npos) << html;
    EXPECT_NE(html.find("font-family: serif"), std::string::npos) << html;
    EXPECT_NE(html.find("width: 300px"), std::string::npos) << html;
    EXPECT_NE(transfer["styles"].get<std::string>().find(".badge{color:rgb(255, 0, 0);border-top:3px solid}"),
              std::string::npos);
    std::string source = transfer["sourceHTML"];
    // A search anchored at position 0 is a prefix test: the doctype must come first. After that
    // the moved text is gone from the source while its sibling badge remains.
    EXPECT_EQ(source.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(source.find(">Hello<"), std::string::npos);
    EXPECT_NE(source.find(">New<"), std::string::npos);
    // The position is measured in the page, not in the parent: the paragraph sits at 0, 0 inside a
    // card placed at 20, 20.
    EXPECT_EQ(transfer["x"], 20);
    EXPECT_EQ(transfer["y"], 20);
    EXPECT_FALSE(transfer.contains("sourceEdits"));
    // The page itself keeps the layer.
    EXPECT_EQ(evaluate("document.getElementById('text') !== null"), true);

    // With true the item is the whole page, without the root marker, so that it can become a layer
    // elsewhere. With false it is the page's first layer, here the card.
    auto whole = evaluate("window.__morvexDesignEditor.exportCanvasItem(true)");
    EXPECT_EQ(whole["kind"], "frame");
    EXPECT_EQ(whole["html"].get<std::string>().find("data-morvex-design-root"), std::string::npos);
    auto first = evaluate("window.__morvexDesignEditor.exportCanvasItem(false)");
    EXPECT_EQ(first["id"], layerID("card"));
    EXPECT_EQ(first["kind"], "frame") << "a layer holding layers";
}

TEST_F(LayerTransferTest, LayersThatCannotLeaveAreRefused) {
    struct Case {
        const char* name;
        bool composition;
        std::string element;
        std::string message;
    };
    // The last row uses a text that the test above exports without trouble, so it is the
    // composition setting alone that causes the refusal.
    const Case cases[] = {
        {"no such layer", false, "", "This layer cannot be moved"},
        {"the root", false, "root", "This layer cannot be moved"},
        {"a locked layer", false, "shape", "This layer cannot be moved"},
        {"live source", true, "text", "This layer belongs to live source and cannot be moved between frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorInstall install;
        install.composition = c.composition;
        ASSERT_TRUE(open(kSourcePage, install));
        // Two rows cannot go through layerID: one wants an id that no layer has, and the root has
        // no HTML id but a fixed layer id in the page's markup.
        std::string id = c.element.empty()     ? "missing"
                         : c.element == "root" ? "page-root"
                                               : layerID(c.element);
        auto answer = tryEvaluate("window.__morvexDesignEditor.exportLayer('" + id + "')");
        ASSERT_FALSE(answer.has_value());
        EXPECT_NE(answer.error().message.find(c.message), std::string::npos) << answer.error().message;
    }
}

TEST_F(LayerTransferTest, AnImportLandsInTheContainerUnderThePointerAndLeavesThePageAsItWas) {
    // The page is opened once for all rows, which works because an import leaves it unchanged; the
    // left_behind check below guards this.
    ASSERT_TRUE(open(kDestinationPage));
    struct Case {
        const char* name;
        double x;
        double y;
        bool rootOnly;
        const char* parent;
        const char* position;
        const char* left;
        const char* top;
    };
    // The offsets are the point minus the container's corner. The panel starts at 100, 100, so the
    // point 150, 250 gives 50px and 150px, and 120, 105 gives 20px and 5px. In the root, which
    // starts at 0, 0, the point is used as it is. The last row repeats the first point to show
    // that rootOnly passes over the panel.
    const Case cases[] = {
        {"a block container: absolute at the point", 150, 250, false, "panel", "absolute", "50px", "150px"},
        {"a flex container: in its flow", 500, 120, false, "row", "relative", "0px", "0px"},
        {"over a text layer: its container", 120, 105, false, "panel", "absolute", "20px", "5px"},
        {"over a locked container: the root", 150, 450, false, "root", "absolute", "150px", "450px"},
        {"root only", 150, 250, true, "root", "absolute", "150px", "250px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = placed(kPayload, c.x, c.y, c.rootOnly);
        EXPECT_EQ(layer["parent"], c.parent);
        EXPECT_EQ(layer["position"], c.position);
        EXPECT_EQ(layer["left"], c.left);
        EXPECT_EQ(layer["top"], c.top);
        EXPECT_EQ(layer["width"], "50px");
        EXPECT_EQ(layer["height"], "40px");
        // In a flex row the layer must neither grow nor shrink, or it would lose its 50px width.
        // An absolute layer is outside the flow and gets no flex value.
        EXPECT_EQ(layer["flex"], std::string(c.position) == "relative" ? "0 0 auto" : "");
        EXPECT_EQ(layer["name"], "Badge");
        EXPECT_EQ(layer["scripts"], 0);
        EXPECT_EQ(layer["staleIDs"], 0) << "the layer gets ids of this page";
        EXPECT_TRUE(layer["edits"].is_null());
        EXPECT_EQ(layer["left_behind"], 0) << "the page keeps nothing of the import";
        std::string scope = layer["scope"];
        // The scope name differs from import to import, so only its prefix is fixed here; the
        // sheet must then mention the very name found on the layer.
        EXPECT_EQ(scope.rfind("transfer-", 0), 0u);
        std::string sheet = layer["sheet"];
        EXPECT_NE(sheet.find("[data-morvex-transfer-scope=\"" + scope + "\"]"), std::string::npos) << sheet;
        // The source's rule is kept word for word, but inside an outer block, so it does not apply
        // to the page at large.
        EXPECT_NE(sheet.find("{.badge{font-weight:700}}"), std::string::npos) << sheet;
    }
}

TEST_F(LayerTransferTest, AutoSizedTextKeepsItsSizingAndAnEmptyLayerIsRefused) {
    ASSERT_TRUE(open(kDestinationPage));
    // The record leaves out the id, the kind and the position, and the import manages without
    // them. Auto width ignores the 80 by 20 of the record altogether, while auto height below
    // keeps the width of 80px and frees only the height.
    auto text = placed(R"({"name":"T","html":"<p data-morvex-text-sizing=\"auto-width\">Grow</p>","styles":"",
        "width":80,"height":20})",
                       150, 250);
    EXPECT_EQ(text["width"], "max-content");
    EXPECT_EQ(text["height"], "auto");
    EXPECT_TRUE(text["sheet"] == "") << "no styles, an empty sheet";
    auto tall =
        placed(R"({"name":"T","html":"<p data-morvex-text-sizing=\"auto-height\">Grow</p>","styles":"",
        "width":80,"height":20})",
               150, 250);
    EXPECT_EQ(tall["width"], "80px");
    EXPECT_EQ(tall["height"], "auto");

    // The HTML holds bare text and no element, so there is nothing that could become a layer.
    auto empty =
        tryEvaluate(R"(window.__morvexDesignEditor.prepareImport({"name":"x","html":"just text"}, 1, 1))");
    ASSERT_FALSE(empty.has_value());
    EXPECT_NE(empty.error().message.find("The dragged layer has no HTML"), std::string::npos);
}

TEST_F(LayerTransferTest, AMovedLayerKeepsItsLookWithoutRestylingItsNewPage) {
    ASSERT_TRUE(open(kSourcePage));
    // Both layers are exported before the next open replaces the source page. Stringifying in the
    // page gives text that can be pasted as an argument into a later script.
    auto text =
        evaluate("JSON.stringify(window.__morvexDesignEditor.exportLayer('" + layerID("text") + "'))");
    auto badge =
        evaluate("JSON.stringify(window.__morvexDesignEditor.exportLayer('" + layerID("badge") + "'))");

    ASSERT_TRUE(open(kDestinationPage));
    auto withText = evaluate("window.__morvexDesignEditor.prepareImport(" + text.get<std::string>() +
                             ", 150, 250, 150, 250).html");
    // The answer is opened as a page of its own, so the second import has to work in a document
    // that already holds an imported layer and its sheet.
    ASSERT_TRUE(open(withText.get<std::string>()));
    // At 350 the point is below the panel, which ends at 300, so the badge lands in the root and
    // not beside the text.
    auto withBoth = evaluate("window.__morvexDesignEditor.prepareImport(" + badge.get<std::string>() +
                             ", 150, 350, 150, 350).html");
    ASSERT_TRUE(open(withBoth.get<std::string>()));
    // The imported layers are found by name, because an import gives them new ids. The element
    // called other has the same badge class as the moved layer, which makes it the one to show a
    // rule leaking out of its scope.
    auto look = evaluate(R"((() => {
  const named = (name) => [...document.querySelectorAll("[data-morvex-name]")]
      .find(el => el.getAttribute("data-morvex-name") === name);
  const text = getComputedStyle(named("Hello"));
  return {textColor: text.color, textSize: text.fontSize,
          badgeBorder: getComputedStyle(named("New")).borderTopWidth,
          otherBorder: getComputedStyle(document.getElementById("other")).borderTopWidth,
          otherColor: getComputedStyle(document.getElementById("other")).color};
})())");
    EXPECT_EQ(look["textColor"], "rgb(0, 0, 255)") << "inherited colour travels with the layer";
    EXPECT_EQ(look["textSize"], "22px");
    EXPECT_EQ(look["badgeBorder"], "3px") << "the source's class rule still applies to it";
    EXPECT_EQ(look["otherBorder"], "0px") << "but not to the new page's own elements";
    // The green of the new page's root, still inherited: a leaked badge rule would have turned it
    // red.
    EXPECT_EQ(look["otherColor"], "rgb(0, 128, 0)");
}

} // namespace
} // namespace morvex::test
