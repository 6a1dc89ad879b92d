/*
 * Drives the tools that add story and web page artboards, update a story and replace the canvas
 * globals, then reads the outcome back from the model. A call goes through the fixture's text or,
 * where a refusal is expected, through failure; newest, story and frame then pick apart the item
 * it left. Undo and redo are called as tools too, so the tests also cover how changes are grouped
 * into steps of the document's history. Refused calls must leave both the model and that history
 * untouched.
 */
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <array>

namespace morvex {
namespace {

using test::indexJson;
using test::storyItem;
using test::webItem;

constexpr std::string_view kStorybook = "http://127.0.0.1:6006";

class StoryToolsTest : public test::CanvasToolsTest {
  protected:
    const UndoManager& history() { return document->store().history(); }
    // The item added last to the current page.
    CanvasNode newest() {
        auto items = model.items();
        EXPECT_FALSE(items.empty());
        // An empty page has already been recorded as a failure above, and the default node lets
        // the test go on without calling back() on an empty vector.
        return items.empty() ? CanvasNode{} : items.back();
    }
    static StoryArtboardContent story(const CanvasNode& item) {
        // get_if gives null for an item of another kind; that counts as a failure, and the empty
        // content returned keeps the null from being dereferenced.
        auto content = std::get_if<StoryArtboardContent>(&item.content);
        EXPECT_TRUE(content);
        return content ? *content : StoryArtboardContent{};
    }
    static std::array<double, 4> frame(const CanvasNode& item) {
        return {item.x, item.y, item.width, item.height};
    }
    bool sizesToStory(const Uuid& id) { return model.pendingStorySizes().contains(id); }
    void undo() { text("canvas_history", {{"action", "undo"}}); }
    void redo() { text("canvas_history", {{"action", "redo"}}); }
};

TEST_F(StoryToolsTest, AddStorySizesTheArtboardAsTheArgumentsSay) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::array<double, 4> frame;
        bool sizesToStory;
        std::optional<std::string> viewport;
    };
    // With nothing sized the artboard starts at 800 by 600 and waits for the story's own size.
    // Once a viewport, width or height key is present that wait is off, whatever its value: the
    // text 300 is not used as a number, yet the size becomes the fallback 560 by 420. A preset
    // supplies both sides and an explicit width replaces just its own, so mobile with 500 gives
    // 500 by 812. A height of 90000 is cut to 32768, while a width of 0 stays.
    const Case cases[] = {
        {"nothing sized: the story reports its size", {}, {80, 80, 800, 600}, true, std::nullopt},
        {"preset", {{"viewport", "mobile"}}, {80, 80, 375, 812}, false, "mobile"},
        {"preset with a width",
         {{"viewport", "mobile"}, {"width", 500}},
         {80, 80, 500, 812},
         false,
         "mobile"},
        {"viewport naming no preset", {{"viewport", "watch"}}, {80, 80, 560, 420}, false, "watch"},
        {"empty viewport", {{"viewport", ""}}, {80, 80, 560, 420}, false, ""},
        {"width as text still counts as sized", {{"width", "300"}}, {80, 80, 560, 420}, false, std::nullopt},
        {"height alone", {{"height", 300}}, {80, 80, 560, 300}, false, std::nullopt},
        {"frame taken as given, within what an item may have",
         {{"x", -12.5}, {"y", 3}, {"width", 0}, {"height", 90000}},
         {-12.5, 3, 0, 32768},
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case holds a null JSON value; assigning by key turns it into an object, so the
        // two required arguments can be added to all cases alike.
        auto arguments = c.arguments;
        arguments["baseUrl"] = kStorybook;
        arguments["storyId"] = "button--primary";
        auto answer = text("canvas_add_story", arguments);
        auto item = newest();
        EXPECT_EQ(answer, "Added story with item id " + item.id.toString() + " to documentId " +
                              model.documentID().toString() + ".");
        EXPECT_EQ(frame(item), c.frame);
        EXPECT_EQ(sizesToStory(item.id), c.sizesToStory);
        EXPECT_EQ(story(item).viewport, c.viewport);
        EXPECT_EQ(item.title, "button--primary");
    }
}

TEST_F(StoryToolsTest, AddStoryKeepsTheAgentsAddressArgsAndGlobalsWhetherTheCatalogListsTheStoryOrNot) {
    document->store().applyCatalog(indexJson({{"button--primary", "Forms/Button", "Primary"}}));
    // Numbers and booleans are kept as text, so 3 becomes "3" and true becomes "true". The list
    // under items and the null under extra are dropped.
    text("canvas_add_story",
         {{"baseUrl", "http://localhost:7000/"},
          {"storyId", "button--primary"},
          {"title", "Checkout button"},
          {"args", {{"label", "Pay"}, {"count", 3}, {"disabled", true}, {"items", {1, 2}}}},
          {"globals", {{"theme", "dark"}, {"extra", nullptr}}}});
    auto listed = newest();
    EXPECT_EQ(listed.title, "Checkout button");
    EXPECT_EQ(story(listed), (StoryArtboardContent{"http://localhost:7000/",
                                                   "button--primary",
                                                   {{"label", "Pay"}, {"count", "3"}, {"disabled", "true"}},
                                                   {{"theme", "dark"}},
                                                   std::nullopt}));

    // The address is stored without being checked, and args that are not an object count as empty.
    text("canvas_add_story", {{"baseUrl", "not checked"}, {"storyId", "unlisted--story"}, {"args", "none"}});
    auto unlisted = newest();
    EXPECT_NE(unlisted.id, listed.id);
    EXPECT_EQ(story(unlisted),
              (StoryArtboardContent{"not checked", "unlisted--story", {}, {}, std::nullopt}));

    // Each addition is a step of its own, taken back newest first.
    EXPECT_EQ(history().undoCount(), 2u);
    EXPECT_EQ(history().undoActionName(), "Add Story");
    undo();
    EXPECT_TRUE(item(listed.id));
    EXPECT_FALSE(item(unlisted.id));
    undo();
    EXPECT_TRUE(model.items().empty());
    redo();
    EXPECT_EQ(story(*item(listed.id)).args.at("label"), "Pay");
    EXPECT_TRUE(model.isDirty());
}

TEST_F(StoryToolsTest, AddWebPageKeepsItsWebAddressAsSentAsOneUndoStep) {
    // A space in front and an upper-case scheme are accepted, and the address is stored and used
    // as the title without being tidied. Giving x alone leaves y at 80 and the size at 560 by 420.
    auto answer = text("canvas_add_webpage", {{"url", " HTTPS://example.com/docs"}, {"x", 10}});
    auto page = newest();
    EXPECT_EQ(answer, "Added webpage with item id " + page.id.toString() + ".");
    EXPECT_EQ(page.title, " HTTPS://example.com/docs");
    EXPECT_EQ(frame(page), (std::array<double, 4>{10, 80, 560, 420}));
    ASSERT_TRUE(std::holds_alternative<WebPageContent>(page.content));
    EXPECT_EQ(std::get<WebPageContent>(page.content).url, " HTTPS://example.com/docs");
    EXPECT_FALSE(sizesToStory(page.id));

    text("canvas_add_webpage", {{"url", "http://example.com"}, {"title", "Example"}});
    EXPECT_EQ(newest().title, "Example");
    EXPECT_EQ(history().undoActionName(), "Add Web Page");
    undo();
    undo();
    EXPECT_TRUE(model.items().empty());
}

TEST_F(StoryToolsTest, UpdateStoryReplacesWhatItIsGivenAsOneUndoStep) {
    auto original = storyItem("Card", 0, 0, 300, 200);
    std::get<StoryArtboardContent>(original.content).args = {{"label", "Old"}, {"tone", "quiet"}};
    std::get<StoryArtboardContent>(original.content).globals = {{"locale", "fr"}};
    auto id = add(original);

    // Args and globals are replaced whole, not merged: tone and locale, which the call leaves out,
    // are gone afterwards. The tablet preset also resizes the artboard to 768 by 1024 and leaves
    // its position alone. All of this forms one step, so a single undo brings back content and
    // frame together.
    EXPECT_EQ(text("canvas_update_story", {{"itemId", id.toString()},
                                           {"args", {{"label", "New"}, {"size", 2}}},
                                           {"globals", {{"theme", "dark"}}},
                                           {"viewport", "tablet"}}),
              "Updated story artboard " + id.toString() + ".");
    auto updated = *item(id);
    EXPECT_EQ(story(updated).args, (StringMap{{"label", "New"}, {"size", "2"}}));
    EXPECT_EQ(story(updated).globals, (StringMap{{"theme", "dark"}}));
    EXPECT_EQ(story(updated).viewport, "tablet");
    EXPECT_EQ(frame(updated), (std::array<double, 4>{0, 0, 768, 1024}));
    // The count is 1 because placing the item through the fixture's add records no step.
    EXPECT_EQ(history().undoCount(), 1u);
    EXPECT_EQ(history().undoActionName(), "Update Story");

    undo();
    EXPECT_EQ(story(*item(id)), story(original));
    EXPECT_EQ(frame(*item(id)), frame(original));
    redo();

    // Left out: kept. A viewport naming no preset is kept as it is, the size too.
    text("canvas_update_story", {{"itemId", id.toString()}, {"viewport", "watch"}});
    EXPECT_EQ(story(*item(id)).args.at("label"), "New");
    EXPECT_EQ(story(*item(id)).viewport, "watch");
    EXPECT_EQ(item(id)->width, 768);
    // Present but not an object: emptied. An empty viewport clears it, size kept.
    text("canvas_update_story",
         {{"itemId", id.toString()}, {"args", "none"}, {"globals", {}}, {"viewport", ""}});
    EXPECT_TRUE(story(*item(id)).args.empty());
    EXPECT_TRUE(story(*item(id)).globals.empty());
    EXPECT_EQ(story(*item(id)).viewport, std::nullopt);
    EXPECT_EQ(item(id)->height, 1024);
    // The lower-case form of an id names the same item; a viewport of another type is ignored.
    auto steps = history().undoCount();
    text("canvas_update_story", {{"itemId", lowercased(id.toString())}, {"viewport", 5}});
    EXPECT_EQ(history().undoCount(), steps);
}

TEST_F(StoryToolsTest, SetGlobalsReplacesTheCanvasGlobalsAsOneUndoStep) {
    model.setCanvasGlobals({{"locale", "fr"}});
    // As with story args, 2 is stored as text and the list is dropped. The earlier locale goes
    // too, as the new set replaces the old one.
    EXPECT_EQ(text("canvas_set_globals", {{"globals", {{"theme", "dark"}, {"density", 2}, {"list", {1}}}}}),
              "Updated canvas globals.");
    EXPECT_EQ(model.globals(), (StringMap{{"theme", "dark"}, {"density", "2"}}));
    EXPECT_EQ(history().undoActionName(), "Change Globals");
    undo();
    EXPECT_EQ(model.globals(), (StringMap{{"locale", "fr"}}));

    text("canvas_set_globals");
    EXPECT_TRUE(model.globals().empty());
    // The same globals again change nothing, so nothing is left to undo.
    auto steps = history().undoCount();
    text("canvas_set_globals", {{"globals", "dark"}});
    EXPECT_EQ(history().undoCount(), steps);
}

TEST_F(StoryToolsTest, RefusesMissingOrWrongArgumentsAndChangesNothing) {
    auto storyID = add(storyItem("Card"));
    auto webID = add(webItem("Site"));
    model.addPage();
    auto elsewhere = add(storyItem("Elsewhere"));
    // Going back to the first page leaves one story on a page that is not shown; updating it is
    // refused with the same message as for an id no item has.
    model.selectPage(model.pages().front().id);
    auto before = model.snapshot();

    struct Case {
        std::string tool;
        nlohmann::json arguments;
        std::string message;
    };
    // The address is checked before the story id, so a call with a numeric address and no id
    // reports the address. Empty text, null and values of another type count as missing. An itemId
    // that does not parse is told apart from a well-formed one that names no story on the current
    // page. For web pages the message quotes the scheme as far as the first colon, so view-source:
    // is named and not the file: behind it.
    const Case cases[] = {
        {"canvas_add_story", {{"storyId", "a--b"}}, "Missing baseUrl"},
        {"canvas_add_story", {{"baseUrl", ""}, {"storyId", "a--b"}}, "Missing baseUrl"},
        {"canvas_add_story", {{"baseUrl", 6006}}, "Missing baseUrl"},
        {"canvas_add_story", {{"baseUrl", kStorybook}}, "Missing storyId"},
        {"canvas_add_story", {{"baseUrl", kStorybook}, {"storyId", nullptr}}, "Missing storyId"},
        {"canvas_update_story", {{"args", nlohmann::json::object()}}, "Missing itemId"},
        {"canvas_update_story", {{"itemId", ""}}, "Missing itemId"},
        {"canvas_update_story", {{"itemId", "card"}}, "Invalid itemId"},
        {"canvas_update_story", {{"itemId", webID.toString()}}, "No story artboard with that itemId"},
        {"canvas_update_story", {{"itemId", elsewhere.toString()}}, "No story artboard with that itemId"},
        {"canvas_update_story",
         {{"itemId", Uuid::random().toString()}},
         "No story artboard with that itemId"},
        {"canvas_add_webpage", {{"title", "Site"}}, "Missing url"},
        {"canvas_add_webpage", {{"url", {"https://example.com"}}}, "Missing url"},
        {"canvas_add_webpage",
         {{"url", "file:///etc/passwd"}},
         "Web pages load only http and https addresses, not “file:” ones."},
        {"canvas_add_webpage",
         {{"url", "view-source:file:///etc/passwd"}},
         "Web pages load only http and https addresses, not “view-source:” ones."},
        {"canvas_add_webpage",
         {{"url", "javascript:while(true){}"}},
         "Web pages load only http and https addresses, not “javascript:” ones."},
        {"canvas_add_webpage",
         {{"url", "just some words"}},
         "Web pages load only http and https addresses, and this one names no scheme. Write it in full, "
         "like https://example.com."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments.dump());
        EXPECT_EQ(failure(c.tool, c.arguments), c.message);
        EXPECT_EQ(model.snapshot(), before);
        EXPECT_FALSE(history().canUndo());
    }
    EXPECT_TRUE(item(storyID));
}

} // namespace
} // namespace morvex
