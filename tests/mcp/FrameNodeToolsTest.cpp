/*
 * Checks the tools that add a layer and that move one inside a frame. Without a usable parent, a
 * new layer becomes an item of its own in the model; with one, the request goes as a command to
 * the parent's page editor and the model gains nothing. The tests therefore look at the model in
 * the first case and at the commands and selections recorded by the view in the second. They also
 * fix the defaults, the order of the checks and what happens to image sources.
 */
#include "platform/AtomicFile.h"
#include "platform/Sha256.h"
#include "store/AppStore.h"
#include "tests/mcp/FrameToolsFixture.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ImageFixtures.h"

namespace morvex::test {
namespace {

class FrameNodeToolsTest : public FrameToolsTest {
  protected:
    // The item canvas_add_node created, from its answer.
    std::optional<CanvasNode> created(const nlohmann::json& arguments) {
        // The answer is a plain JSON string here, not an object, so it is read as text and the id
        // is cut from its end.
        auto text = answer("canvas_add_node", arguments).get<std::string>();
        const std::string prefix = "Created canvas layer ";
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        // A UUID is written with 36 characters, so this length leaves no room for anything after
        // the id.
        EXPECT_EQ(text.size(), prefix.size() + 36) << "no full stop: " << text;
        auto id = Uuid::parse(text.substr(prefix.size()));
        // The result is empty when the id can't be parsed or the model has no such item. The tests
        // assert on it before they read a field.
        return id ? item(*id) : std::nullopt;
    }
    // Needs at least one recorded command, since `back` on an empty container is undefined. Tests
    // use it only after a call that has reached the page editor.
    const RecordingCanvasView::Command& lastCommand() { return document->view.commands.back(); }
};

TEST_F(FrameNodeToolsTest, ANewCanvasLayerTakesItsKindsDefaults) {
    auto text = created({{"kind", "text"}});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title, "Text");
    EXPECT_EQ((std::array{text->x, text->y, text->width, text->height}),
              (std::array{0.0, 0.0, 200.0, 100.0}));
    EXPECT_EQ(text->canvasKind, HTMLCanvasKind::text);
    EXPECT_NE(std::get<HTMLArtboardContent>(text->content).html.find(">Text<"), std::string::npos);

    auto frame = created({{"kind", "frame"}, {"fill", "#FF0000"}, {"x", 10}, {"y", 20}, {"title", "Hero"}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->title, "Hero");
    EXPECT_EQ(frame->canvasKind, HTMLCanvasKind::frame);
    EXPECT_EQ((std::array{frame->x, frame->y}), (std::array{10.0, 20.0}));
    EXPECT_NE(std::get<HTMLArtboardContent>(frame->content).html.find("#FF0000"), std::string::npos);

    struct Case {
        nlohmann::json width;
        double expected;
    };
    // Numbers below 1 are raised to 1, so 0, -50 and 0.5 all give a width of 1. A width sent as
    // text isn't converted but counts as left out: "300" gives the default of 200.
    for (const auto& c : {Case{0, 1}, Case{-50, 1}, Case{"300", 200}, Case{0.5, 1}, Case{640, 640}}) {
        SCOPED_TRACE(c.width.dump());
        auto shape = created({{"kind", "shape"}, {"width", c.width}});
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->width, c.expected);
        EXPECT_EQ(shape->title, "Shape");
    }

    // A parent that is no UUID is no parent.
    auto loose = created({{"kind", "image"}, {"parentId", "frame-1"}});
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->canvasKind, HTMLCanvasKind::image);
    // None of the calls above named a usable parent, so no page editor was given a command.
    EXPECT_TRUE(document->view.commands.empty());
}

// The kind is compared with its letter case, which makes "Frame" as unknown as "circle". An empty
// kind is treated like one left out.
TEST_F(FrameNodeToolsTest, KindsAreExactAndRequired) {
    EXPECT_EQ(failure("canvas_add_node", {{"kind", "Frame"}}), "Unknown node kind");
    EXPECT_EQ(failure("canvas_add_node", {{"kind", "circle"}}), "Unknown node kind");
    EXPECT_EQ(failure("canvas_add_node", {{"kind", ""}}), "Missing kind");
    EXPECT_EQ(failure("canvas_add_node", nlohmann::json::object()), "Missing kind");
    EXPECT_TRUE(model.items().empty());
}

TEST_F(FrameNodeToolsTest, ANewLayerIsUndoneByThePerson) {
    auto layer = created({{"kind", "shape"}});
    ASSERT_TRUE(layer);
    document->store().undo();
    // The item is looked up again by its id because `layer` is a copy taken before the undo and
    // would still hold the old values.
    EXPECT_FALSE(item(layer->id));
}

TEST_F(FrameNodeToolsTest, ALayerGoesIntoItsParentsPageThroughItsEditor) {
    // The parent is a story and not an HTML frame, which shows that both kinds take layers.
    auto story = *model.add(storyItem("Story"), false);
    struct Case {
        nlohmann::json arguments;
        StringMap values;
    };
    // The whole map is compared, so a key that shouldn't be there fails as well. Numbers travel as
    // text with a decimal part: 80 becomes "80.0". A layer inside a parent starts at 32, 32
    // instead of the canvas's 0, 0, and a text given just a width gets no height. The default text
    // and fill are sent for each kind, even for an image.
    const Case cases[] = {
        // A text sizes itself unless given a size.
        {{{"kind", "text"}},
         {{"kind", "text"},
          {"name", "Text"},
          {"text", "Text"},
          {"fill", "#FFFFFF"},
          {"src", ""},
          {"x", "32.0"},
          {"y", "32.0"}}},
        {{{"kind", "text"}, {"width", 80}, {"text", "Hello"}},
         {{"kind", "text"},
          {"name", "Text"},
          {"text", "Hello"},
          {"fill", "#FFFFFF"},
          {"src", ""},
          {"x", "32.0"},
          {"y", "32.0"},
          {"width", "80.0"}}},
        {{{"kind", "shape"}, {"x", 12.5}, {"y", 0}},
         {{"kind", "shape"},
          {"name", "Shape"},
          {"text", "Text"},
          {"fill", "#FFFFFF"},
          {"src", ""},
          {"x", "12.5"},
          {"y", "0.0"},
          {"width", "200.0"},
          {"height", "100.0"}}},
        // A source that is no URL is sent empty.
        {{{"kind", "image"}, {"imageURL", "/tmp/a.png"}, {"title", "Logo"}},
         {{"kind", "image"},
          {"name", "Logo"},
          {"text", "Text"},
          {"fill", "#FFFFFF"},
          {"src", ""},
          {"x", "32.0"},
          {"y", "32.0"},
          {"width", "200.0"},
          {"height", "100.0"}}},
        {{{"kind", "image"}, {"imageURL", "https://example.com/a.png"}},
         {{"kind", "image"},
          {"name", "Image"},
          {"text", "Text"},
          {"fill", "#FFFFFF"},
          {"src", "https://example.com/a.png"},
          {"x", "32.0"},
          {"y", "32.0"},
          {"width", "200.0"},
          {"height", "100.0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // The table is constant, so each turn adds the parent to a copy.
        auto arguments = c.arguments;
        arguments["parentId"] = story.toString();
        EXPECT_EQ(answer("canvas_add_node", arguments), "Inserted HTML layer in frame.");
        EXPECT_EQ(lastCommand().itemID, story);
        EXPECT_EQ(lastCommand().action, "insert");
        EXPECT_EQ(lastCommand().values, c.values);
        ASSERT_FALSE(document->view.selects.empty());
        EXPECT_EQ(document->view.selects.back().first, story) << "the parent is selected";
    }
    // The one item is the story itself.
    EXPECT_EQ(model.items().size(), 1u) << "no canvas item was made";
}

TEST_F(FrameNodeToolsTest, OnlyItemsWithAPageEditorTakeLayers) {
    auto web = *model.add(webItem("Site"), false);
    auto frame = document->addFrame("Elsewhere");
    // Switching to a new page takes both items off the current one, and the random id names
    // nothing. All three get the same refusal.
    model.selectPage(model.addPage());
    for (const auto& parent : {web, frame, Uuid::random()}) {
        SCOPED_TRACE(parent.toString());
        EXPECT_EQ(failure("canvas_add_node", {{"kind", "shape"}, {"parentId", parent.toString()}}),
                  "Parent must be an HTML frame");
        // A node id is given, so only the frame can be the reason for the refusal.
        EXPECT_EQ(failure("canvas_reparent_node", {{"frameId", parent.toString()}, {"nodeId", "n1"}}),
                  "frameId must identify an editable HTML frame");
    }
    EXPECT_TRUE(document->view.commands.empty());
    EXPECT_TRUE(document->view.selects.empty()) << "checks come before any selection";
}

TEST_F(FrameNodeToolsTest, LocalImageFilesAreStoredBeforeTheyAreShown) {
    auto png = encodedImage(5, 4, "png");
    // The random part of the name keeps this file apart from those of other runs in the same
    // temporary folder.
    auto file = temporaryFile("logo-" + Uuid::random().toString() + ".png");
    ASSERT_TRUE(writeFileAtomically(file, png));
    // The expected address is worked out from the bytes, so it doesn't depend on the random file
    // name.
    auto stored = "morvex-asset://stored/" + sha256Hex(png) + ".png";

    auto image = created({{"kind", "image"}, {"imageURL", "file://" + file.string()}});
    ASSERT_TRUE(image);
    const auto& html = std::get<HTMLArtboardContent>(image->content).html;
    EXPECT_NE(html.find(stored), std::string::npos) << html;
    EXPECT_EQ(html.find("file://"), std::string::npos);

    // A plain path is used as given.
    auto plain = created({{"kind", "image"}, {"imageURL", file.string()}});
    ASSERT_TRUE(plain);
    EXPECT_NE(std::get<HTMLArtboardContent>(plain->content).html.find(file.string()), std::string::npos);

    auto frame = document->addFrame("Card");
    EXPECT_EQ(
        answer("canvas_add_node",
               {{"kind", "image"}, {"parentId", frame.toString()}, {"imageURL", "file://" + file.string()}}),
        "Inserted HTML layer in frame.");
    // The editor gets the stored address too, so the page doesn't depend on the original file
    // staying where it is.
    EXPECT_EQ(lastCommand().values.at("src"), stored);

    auto before = model.items().size();
    // The test doesn't create this file, so an image layer fails to read it. The shape further
    // down is given the same address and succeeds, because its source isn't opened.
    auto missing = "file://" + temporaryFile("gone.png").string();
    EXPECT_FALSE(failure("canvas_add_node", {{"kind", "image"}, {"imageURL", missing}}).empty());
    EXPECT_EQ(model.items().size(), before) << "nothing is created when the image cannot be read";
    // Another kind of layer does not show its source: the URL stays.
    EXPECT_EQ(
        answer("canvas_add_node", {{"kind", "shape"}, {"parentId", frame.toString()}, {"imageURL", missing}}),
        "Inserted HTML layer in frame.");
    EXPECT_EQ(lastCommand().values.at("src"), missing);
}

TEST_F(FrameNodeToolsTest, ReparentingHandsTheMoveToTheFramesEditor) {
    auto frame = document->addFrame("Card");
    EXPECT_EQ(answer("canvas_reparent_node", {{"frameId", frame.toString()}, {"nodeId", "n4"}}),
              "Reparented HTML layer in frame.");
    EXPECT_EQ(lastCommand().itemID, frame);
    EXPECT_EQ(lastCommand().action, "reparent");
    // A parent left out is sent as an empty string instead of being dropped from the command.
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "n4"}, {"parentId", ""}}));
    EXPECT_EQ(document->view.selects.back().first, frame);

    answer("canvas_reparent_node", {{"frameId", frame.toString()}, {"nodeId", "n4"}, {"parentId", "n2"}});
    EXPECT_EQ(lastCommand().values, (StringMap{{"id", "n4"}, {"parentId", "n2"}}));

    // The frame is checked first, then the node.
    EXPECT_EQ(failure("canvas_reparent_node", {{"nodeId", "n4"}}), "Missing frameId");
    // Both arguments are wrong in this call, and the message speaks of the frame alone.
    EXPECT_EQ(failure("canvas_reparent_node", {{"frameId", "x"}}),
              "frameId must identify an editable HTML frame");
    EXPECT_EQ(failure("canvas_reparent_node", {{"frameId", frame.toString()}}), "Missing nodeId");
}

} // namespace
} // namespace morvex::test
