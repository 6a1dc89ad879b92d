#include "document/FrameAssets.h"
#include "mcp/McpError.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/Sha256.h"
#include "store/AppStore.h"
#include "tests/mcp/FrameToolsFixture.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ImageFixtures.h"

namespace morvex::test {
namespace {

using HtmlFrameToolsTest = FrameToolsTest;

// The name is the hash of the bytes, so a test can work out the expected address from the image it
// supplied. The extension comes without its dot.
std::string storedURL(const std::string& bytes, const std::string& extension) {
    return std::string(FrameAssetHandler::kStoredPrefix) + sha256Hex(bytes) + "." + extension;
}

TEST_F(HtmlFrameToolsTest, NewFramesTakeTheirDefaultsAndPlaceThemselvesBesideTheOthers) {
    auto first = answer("canvas_add_html", {{"html", "<p>One</p>"}});
    // With nothing on the canvas to stand beside, the first frame lands at 80, 80 in the default
    // size.
    EXPECT_EQ(first["geometry"], (nlohmann::json{{"x", 80}, {"y", 80}, {"width", 900}, {"height", 700}}));
    auto frame = item(*Uuid::parse(first["itemId"].get<std::string>()));
    ASSERT_TRUE(frame);
    // Refers into `frame`, the test's own copy of the item, so later calls do not change what is
    // read here.
    const auto& content = std::get<HTMLArtboardContent>(frame->content);
    EXPECT_EQ(content.html, "<p>One</p>");
    EXPECT_FALSE(content.useDesignSystem);
    EXPECT_EQ(content.stylesheetPath, "src/styles.css");
    EXPECT_FALSE(frame->canvasKind) << "an ordinary frame";

    struct Case {
        nlohmann::json arguments;
        nlohmann::json geometry;
    };
    // The rows run in order on one growing canvas. The first frame spans x from 80 to 980, so the
    // first row expects 980 + 48 = 1028. The other two give a coordinate, so their result does not
    // depend on what was added before them.
    const Case cases[] = {
        // Right of the rightmost item, 48 points away, at its height.
        {{{"width", 300}}, {{"x", 1028}, {"y", 80}, {"width", 300}, {"height", 700}}},
        // One coordinate given: the other is 80, and nothing is placed automatically.
        {{{"x", 5}}, {{"x", 5}, {"y", 80}, {"width", 900}, {"height", 700}}},
        {{{"y", -20}, {"height", 50}}, {{"x", 80}, {"y", -20}, {"width", 900}, {"height", 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // The table is const and each call needs its html, so that is added to a copy.
        auto arguments = c.arguments;
        arguments["html"] = "<p>Next</p>";
        EXPECT_EQ(answer("canvas_add_html", arguments)["geometry"], c.geometry);
    }

    auto styled = answer("canvas_add_html", {{"html", "<p/>"},
                                             {"title", "Pricing"},
                                             {"useDesignSystem", true},
                                             {"stylesheetPath", "app/theme.css"}});
    EXPECT_EQ(styled["title"], "Pricing");
    auto styledFrame = item(*Uuid::parse(styled["itemId"].get<std::string>()));
    ASSERT_TRUE(styledFrame);
    auto styledContent = std::get<HTMLArtboardContent>(styledFrame->content);
    // Both values differ from the defaults checked on the first frame, so a tool that dropped an
    // argument would fail here.
    EXPECT_TRUE(styledContent.useDesignSystem);
    EXPECT_EQ(styledContent.stylesheetPath, "app/theme.css");

    // An empty text and a value that is no text both count as no html; the 3 is not turned into
    // "3".
    EXPECT_EQ(failure("canvas_add_html", {{"html", ""}}), "Missing html");
    EXPECT_EQ(failure("canvas_add_html", {{"html", 3}}), "Missing html");
    // The newline is spelled out as \x0A in the message, so the agent can see which character was
    // refused.
    EXPECT_EQ(failure("canvas_add_html", {{"html", "<p/>"}, {"stylesheetPath", "src/styles.css\n"}}),
              "The stylesheetPath “src/styles.css\\x0A” holds a control character; paths with control "
              "characters are refused.");
    // The frame's page would never read such a stylesheet, so a frame that
    // took it would silently go without.
    auto frames = model.items().size();
    // The design system is on in this call and left at its default, off, in the next: the path is
    // checked either way.
    EXPECT_EQ(failure("canvas_add_html",
                      {{"html", "<p/>"}, {"useDesignSystem", true}, {"stylesheetPath", ".git/x.css"}}),
              "The stylesheetPath “.git/x.css” names a hidden file or folder of the project.");
    EXPECT_EQ(failure("canvas_add_html", {{"html", "<p/>"}, {"stylesheetPath", "../theme.css"}}),
              "The stylesheetPath “../theme.css” leads out of the project.");
    // The path has to be checked before the item is added, or a refused call would still leave a
    // frame on the canvas.
    EXPECT_EQ(model.items().size(), frames);
}

TEST_F(HtmlFrameToolsTest, ThePersonCanUndoAnAgentsNewFrame) {
    auto id = *Uuid::parse(answer("canvas_add_html", {{"html", "<p>One</p>"}})["itemId"].get<std::string>());
    ASSERT_TRUE(item(id));
    // Asserted on its own, so a missing undo step is reported as such and not as a frame that
    // survived the undo.
    ASSERT_TRUE(document->store().canUndo());
    document->store().undo();
    EXPECT_FALSE(item(id));
}

TEST_F(HtmlFrameToolsTest, NodeEditsSendTheWholeRequestAndAnswerAReceiptOnThePagesResult) {
    auto id = document->addFrame("Card");
    // One key here is new to the receipt and one clashes with it, so a single answer shows both
    // that the page's keys are merged in and which side wins.
    pageAnswer = [](const nlohmann::json&) {
        return Result<std::string>(R"({"updated":true,"createdCount":2,"title":"from the page"})");
    };
    nlohmann::json edit{{"itemId", id.toString()},
                        {"operation", "styles"},
                        {"nodeId", "n3"},
                        {"styles", {{"color", "red"}}},
                        {"extra", 1}};
    auto receipt = answer("canvas_edit_node", edit);
    // Stops the test here if nothing was sent, since the next lines index into the list.
    ASSERT_EQ(pageRequests.size(), 1u);
    EXPECT_EQ(pageRequests[0].itemID, id);
    EXPECT_EQ(pageRequests[0].request, edit) << "unknown keys travel too; the page ignores them";
    EXPECT_EQ(receipt["createdCount"], 2);
    EXPECT_EQ(receipt["title"], "Card") << "the receipt's own keys win";
    EXPECT_EQ(receipt["updated"], true);

    // The operation is deliberately wrong for a batch: the tool has to overwrite "delete" with
    // "batch" and leave the other keys as they came.
    nlohmann::json batch{{"itemId", id.toString()},
                         {"operation", "delete"},
                         {"updates", {{{"operation", "text"}, {"nodeId", "n1"}, {"text", "A"}}}}};
    answer("canvas_edit_nodes", batch);
    // The list still holds the single edit from before, so the batch is the second entry.
    ASSERT_EQ(pageRequests.size(), 2u);
    auto expected = batch;
    expected["operation"] = "batch";
    EXPECT_EQ(pageRequests[1].request, expected);

    // An answer that is no object adds nothing, and is no error.
    pageAnswer = [](const nlohmann::json&) { return Result<std::string>("[1,2]"); };
    // The array is valid JSON but has no keys to merge, so the receipt stands with its own keys
    // alone.
    auto plain = answer("canvas_edit_node", edit);
    EXPECT_FALSE(plain.contains("createdCount"));
    EXPECT_EQ(plain["itemId"], id.toString());
}

TEST_F(HtmlFrameToolsTest, EditsRefuseAnythingButAnHTMLFrameOfTheCurrentPage) {
    auto story = *model.add(storyItem("Story"), false);
    auto frame = document->addFrame("Elsewhere");
    // Moves to a new page, which leaves both items above on a page that is no longer the current
    // one.
    model.selectPage(model.addPage());
    struct Case {
        nlohmann::json itemID;
        std::string message;
    };
    // An absent or empty id is reported as missing. A malformed id, an unknown one and one from
    // another page share a single message; the last row is a real HTML frame, refused only for the
    // page it is on.
    const Case cases[] = {
        {nullptr, "Missing itemId"},
        {"", "Missing itemId"},
        {"not-a-uuid", "itemId must identify an HTML frame"},
        {Uuid::random().toString(), "itemId must identify an HTML frame"},
        {frame.toString(), "itemId must identify an HTML frame"},
    };
    for (const char* tool : {"canvas_edit_node", "canvas_edit_nodes"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tool) + " " + c.itemID.dump());
            nlohmann::json arguments{{"operation", "delete"}};
            // The null row stands for an argument that is left out, not for a JSON null that is
            // sent.
            if (!c.itemID.is_null()) arguments["itemId"] = c.itemID;
            EXPECT_EQ(failure(tool, arguments), c.message);
        }
    }
    // The story is on the current page again, so what refuses it now is its kind of content.
    model.selectPage(model.pages().front().id);
    EXPECT_EQ(failure("canvas_edit_node", {{"itemId", story.toString()}, {"operation", "delete"}}),
              "itemId must identify an HTML frame");
    // Nothing was cleared since the start, so this covers all the calls above: none of them got as
    // far as the page.
    EXPECT_TRUE(pageRequests.empty());
}

TEST_F(HtmlFrameToolsTest, ThePagesRefusalReachesTheAgentAsAnInvalidRequest) {
    auto id = document->addFrame("Card");
    pageAnswer = [](const nlohmann::json&) {
        return Result<std::string>(
            std::unexpected(Error{"Supply 1–100 updates", std::string(kNodeEditErrorCode)}));
    };
    // `failure` gives back the message alone; this call is made through `callError` because the
    // code matters here too.
    auto payload = endpoint.callError("canvas_edit_nodes",
                                      {{"itemId", id.toString()}, {"updates", nlohmann::json::array()}});
    EXPECT_EQ(payload["message"], "Supply 1–100 updates");
    // An error that the page marks with `kNodeEditErrorCode` reaches the agent under this code,
    // with its message unchanged.
    EXPECT_EQ(payload["code"], "invalid_request");
}

TEST_F(HtmlFrameToolsTest, ImageSourcesBecomeStoredAssetsBeforeThePageSeesThem) {
    auto id = document->addFrame("Card");
    auto png = encodedImage(3, 2, "png");
    // The random part keeps repeated or parallel runs from sharing a file.
    auto file = temporaryFile("photo-" + Uuid::random().toString() + ".png");
    ASSERT_TRUE(writeFileAtomically(file, png));
    auto gif = std::string("GIF89a") + std::string(20, '\0');
    // Holds the same bytes as the file, so both sources must end at the same stored address.
    auto dataURL = "data:image/png;base64," + base64Encode(png);

    struct Case {
        std::string name;
        nlohmann::json edit;
        nlohmann::json imageURL;
    };
    const Case cases[] = {
        {"file URL",
         {{"operation", "image"}, {"imageURL", "file://" + file.string()}},
         storedURL(png, "png")},
        {"inline image", {{"operation", "image"}, {"imageURL", dataURL}}, storedURL(png, "png")},
        {"web address",
         {{"operation", "image"}, {"imageURL", "https://example.com/a.png"}},
         "https://example.com/a.png"},
        {"plain path", {{"operation", "image"}, {"imageURL", file.string()}}, file.string()},
        {"not an image edit", {{"operation", "text"}, {"imageURL", dataURL}}, dataURL},
        {"no text source", {{"operation", "image"}, {"imageURL", 5}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so entry 0 is the request of this row.
        pageRequests.clear();
        auto edit = c.edit;
        edit["itemId"] = id.toString();
        answer("canvas_edit_node", edit);
        ASSERT_EQ(pageRequests.size(), 1u);
        EXPECT_EQ(pageRequests[0].request["imageURL"], c.imageURL);
    }

    // Each update of a batch is imported on its own.
    pageRequests.clear();
    answer("canvas_edit_nodes",
           {{"itemId", id.toString()},
            {"updates",
             {{{"operation", "image"}, {"nodeId", "n1"}, {"imageURL", "file://" + file.string()}},
              {{"operation", "text"}, {"nodeId", "n2"}, {"text", "Hi"}},
              {{"operation", "image"}, {"nodeId", "n3"}, {"imageURL", "https://example.com/b.png"}}}}});
    // The whole batch travels as one request, sent once its images have been stored.
    ASSERT_EQ(pageRequests.size(), 1u);
    // Refers into `pageRequests`, so it must not be used after the list is cleared further down.
    const auto& updates = pageRequests[0].request["updates"];
    EXPECT_EQ(updates[0]["imageURL"], storedURL(png, "png"));
    // Compares the whole object, which also shows that the import added no key to an update
    // without an image.
    EXPECT_EQ(updates[1], (nlohmann::json{{"operation", "text"}, {"nodeId", "n2"}, {"text", "Hi"}}));
    EXPECT_EQ(updates[2]["imageURL"], "https://example.com/b.png");

    // A file that is no image fails the call before the page is asked.
    auto text = temporaryFile("notes-" + Uuid::random().toString() + ".png");
    // The name ends in .png but the bytes are words, so the refusal has to come from the content.
    ASSERT_TRUE(writeFileAtomically(text, "just words"));
    pageRequests.clear();
    EXPECT_EQ(
        failure("canvas_edit_nodes",
                {{"itemId", id.toString()},
                 {"updates",
                  {{{"operation", "image"}, {"nodeId", "n1"}, {"imageURL", "file://" + text.string()}}}}}),
        std::string(ImageImport::kUnreadableMessage));
    EXPECT_TRUE(pageRequests.empty());
}

TEST_F(HtmlFrameToolsTest, UpdatingAFrameRewritesOnlyWhatIsGivenAsOneUndoStep) {
    // Starts from values that differ from the defaults, so an update that reset a field it was not
    // given would show.
    auto id = *model.add(
        CanvasNode::make("Card", 0, 0, 100, 100, HTMLArtboardContent{"<p>Old</p>", true, "a.css"}), false);
    // Looks the item up again on each use, so it shows the model after the latest call or undo.
    auto content = [&] { return std::get<HTMLArtboardContent>(item(id)->content); };

    // This tool answers a plain sentence; `answer` hands back text that is not JSON as a JSON
    // string.
    EXPECT_EQ(answer("canvas_update_html", {{"itemId", id.toString()}, {"title", "Renamed"}}),
              "Updated HTML wireframe " + id.toString() + ".");
    EXPECT_EQ(item(id)->title, "Renamed");
    EXPECT_EQ(content().html, "<p>Old</p>");

    // The number 0 is taken as false here, and the stylesheet, which the call leaves out, keeps
    // its value.
    answer("canvas_update_html", {{"itemId", id.toString()}, {"html", ""}, {"useDesignSystem", 0}});
    EXPECT_EQ(content().html, "") << "an empty source is a source";
    EXPECT_FALSE(content().useDesignSystem);
    EXPECT_EQ(content().stylesheetPath, "a.css");

    answer("canvas_update_html", {{"itemId", id.toString()}, {"stylesheetPath", "b.css"}, {"title", "Both"}});
    EXPECT_EQ(content().stylesheetPath, "b.css");
    // The call before changed the source and the title. Had it made two steps, one undo would
    // leave one of the new values standing. The title goes back to "Renamed" and not to "Card",
    // because the first update is a step of its own.
    document->store().undo();
    EXPECT_EQ(content().stylesheetPath, "a.css");
    EXPECT_EQ(item(id)->title, "Renamed") << "one step holds the source and the title";

    auto story = *model.add(storyItem("Story"), false);
    // The story exists, but it is no HTML frame, and that gives the same message as an item that
    // is not there.
    EXPECT_EQ(failure("canvas_update_html", {{"itemId", story.toString()}, {"html", "<p/>"}}),
              "No design page with that itemId");
    EXPECT_EQ(failure("canvas_update_html", {{"itemId", "nope"}}), "Invalid itemId");
    EXPECT_EQ(failure("canvas_update_html", nlohmann::json::object()), "Missing itemId");
    // The length 6 is given because a string built from the bare literal would end at the zero
    // byte and hold just "a".
    EXPECT_NE(failure("canvas_update_html",
                      {{"itemId", id.toString()}, {"stylesheetPath", std::string("a\0.css", 6)}})
                  .find("holds a control character"),
              std::string::npos);
    // The folder is an ordinary one and the file is hidden, so the check has to look beyond the
    // first part of the path.
    EXPECT_EQ(failure("canvas_update_html", {{"itemId", id.toString()}, {"stylesheetPath", "src/.env.css"}}),
              "The stylesheetPath “src/.env.css” names a hidden file or folder of the project.");
    // Still the value the undo brought back: the refused updates changed nothing.
    EXPECT_EQ(content().stylesheetPath, "a.css");
}

} // namespace
} // namespace morvex::test
