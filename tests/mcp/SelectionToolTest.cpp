/*
 * Checks what canvas_get_selection answers as three sources change: the canvas selection, the
 * store's selected item, and the snapshot the page editor last reported. The tests add items
 * through the fixture, set those sources directly, and compare the JSON that comes back.
 * selectedItems follows the canvas selection, primaryItemId follows the store's item, and
 * domSelection needs both the selection and the editor to point at the same single item.
 * editInPage brings selection and editor snapshot together for the tests that need layers.
 */
#include "tests/mcp/CanvasToolsFixture.h"

namespace morvex {
namespace {

using test::htmlItem;
using test::storyItem;

class SelectionToolTest : public test::CanvasToolsTest {
  protected:
    // The item becomes the inspector's item, and its page editor reports
    // these layers with these of them selected.
    void editInPage(const Uuid& id, std::vector<DesignEditorLayer> layers,
                    std::vector<std::string> selectedIDs,
                    std::optional<DesignEditorSelection> selection = std::nullopt) {
        // The item is selected before its snapshot is delivered, and the store's session must then
        // name it. The ASSERT ends this helper alone, so after a failure the calling test still
        // goes on to its own expectations.
        document->view.select(id, false);
        DesignEditorSnapshot snapshot;
        snapshot.layers = std::move(layers);
        snapshot.selectedIDs = std::move(selectedIDs);
        snapshot.selection = std::move(selection);
        document->view.hooks.onDesignEditorSnapshot(id, snapshot);
        ASSERT_EQ(document->store().designEditorSession().itemID(), id);
    }

    static DesignEditorLayer layer(const std::string& id, bool locked = false) {
        return {.id = id, .name = "Layer " + id, .tag = "div", .effectiveLocked = locked};
    }

    static DesignEditorSelection selectionWithText(const std::string& id, const std::string& text) {
        return {.id = id, .name = "Layer " + id, .tag = "div", .text = text};
    }
};

TEST_F(SelectionToolTest, NothingSelected) {
    add(htmlItem("Unselected"));
    EXPECT_EQ(answer("canvas_get_selection"), (nlohmann::json{{"documentId", model.documentID().toString()},
                                                              {"selectedItems", nlohmann::json::array()},
                                                              {"primaryItemId", nullptr},
                                                              {"domSelection", nullptr}}));
}

TEST_F(SelectionToolTest, SelectedItemsInPageOrderWithTheirReferences) {
    auto first = add(htmlItem("First"));
    add(htmlItem("Between"));
    auto story = add(storyItem("Button"));
    model.addPage();
    auto elsewhere = add(htmlItem("Elsewhere"));
    model.selectPage(CanvasPage::firstID);
    model.updateDesignEdits(story, R"({"nodes":[{"id":"a"}],"removed":[]})");

    // Four ids go in, with the story ahead of the frame that was added before it. The answer lists
    // the frame first and drops two ids: the item on the other page and the random one that
    // belongs to no item.
    document->view.setCanvasSelection({story, first, elsewhere, Uuid::random()});
    auto payload = answer("canvas_get_selection");
    auto doc = model.documentID().toString();
    EXPECT_EQ(payload["selectedItems"],
              (nlohmann::json{{{"id", first.toString()},
                               {"title", "First"},
                               {"type", "Frame"},
                               {"hasVisualOverrides", false},
                               {"reference", "Morvex artboard: \"First\"\nReference: morvex://document/" +
                                                 doc + "/artboard/" + first.toString()}},
                              {{"id", story.toString()},
                               {"title", "Button"},
                               {"type", "Storybook component"},
                               {"hasVisualOverrides", true},
                               {"reference", "Morvex artboard: \"Button\"\nReference: morvex://document/" +
                                                 doc + "/artboard/" + story.toString()}}}));
    EXPECT_EQ(payload["domSelection"], nullptr) << "two items are selected";

    // The inspector's item counts only when it is among the canvas selection.
    auto primary = document->store().selectedItemID();
    ASSERT_TRUE(primary);
    EXPECT_EQ(payload["primaryItemId"], *primary == first || *primary == story
                                            ? nlohmann::json(primary->toString())
                                            : nlohmann::json());
    // Elsewhere lies on the second page and so is not among the listed items; naming it in the
    // store gives a null primary id.
    document->store().setSelectedItemID(elsewhere);
    EXPECT_EQ(answer("canvas_get_selection")["primaryItemId"], nullptr);
    document->store().setSelectedItemID(story);
    EXPECT_EQ(answer("canvas_get_selection")["primaryItemId"], story.toString());
}

TEST_F(SelectionToolTest, ElementsSelectedInTheEditedPage) {
    auto frame = add(htmlItem("Frame"));
    std::string longText(250, 'x');
    // Each é takes two bytes in UTF-8, so 3 of the 250 bytes become 5 and the text is 252 bytes
    // but still 250 characters long. Its first 200 characters are these 5 bytes plus 197 of x,
    // hence the 202 bytes expected below.
    longText.replace(0, 3, "\xC3\xA9t\xC3\xA9");
    struct Case {
        std::string name;
        std::vector<std::string> selected;
        std::optional<DesignEditorSelection> selection;
        nlohmann::json elements;
    };
    std::vector<DesignEditorLayer> layers{layer("root"), layer("title", true), layer("body"),
                                          layer("button")};
    // Elements follow the order of the layers, not of the selected ids: button, title, root comes
    // back as root, title, button. Text is added when one layer is selected and the editor's own
    // selection is that same layer; otherwise the key is absent.
    const Case cases[] = {
        {"three layers, in layer order, no text",
         {"button", "title", "root"},
         selectionWithText("title", "Hello"),
         {{{"nodeId", "root"}, {"name", "Layer root"}, {"tag", "div"}, {"locked", false}},
          {{"nodeId", "title"}, {"name", "Layer title"}, {"tag", "div"}, {"locked", true}},
          {{"nodeId", "button"}, {"name", "Layer button"}, {"tag", "div"}, {"locked", false}}}},
        {"one layer with its text cut to 200 characters",
         {"body"},
         selectionWithText("body", longText),
         {{{"nodeId", "body"},
           {"name", "Layer body"},
           {"tag", "div"},
           {"locked", false},
           {"text", longText.substr(0, 202)}}}},
        {"the editor's selection is another layer",
         {"body"},
         selectionWithText("title", "Hello"),
         {{{"nodeId", "body"}, {"name", "Layer body"}, {"tag", "div"}, {"locked", false}}}},
        {"selected id matching no layer", {"gone"}, std::nullopt, nlohmann::json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editInPage(frame, layers, c.selected, c.selection);
        EXPECT_EQ(answer("canvas_get_selection")["domSelection"],
                  (nlohmann::json{{"itemId", frame.toString()}, {"elements", c.elements}}));
    }
}

TEST_F(SelectionToolTest, NoElementsUnlessTheOneSelectedItemIsTheOneBeingEdited) {
    auto web = add(test::webItem("Site"));
    auto frame = add(htmlItem("Frame"));
    auto other = add(htmlItem("Other"));

    // The session names the web item and reports a selected layer, so the null answer here comes
    // from the kind of item, not from a lack of editor data.
    editInPage(web, {layer("a")}, {"a"});
    EXPECT_EQ(answer("canvas_get_selection")["domSelection"], nullptr) << "a web page has no page editor";

    editInPage(frame, {layer("a")}, {"a"});
    document->view.setCanvasSelection({other});
    document->store().setSelectedItemID(other);
    EXPECT_EQ(answer("canvas_get_selection")["domSelection"], nullptr) << "the editor shows another item";
}

} // namespace
} // namespace morvex
