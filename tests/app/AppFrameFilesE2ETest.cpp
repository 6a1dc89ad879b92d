/*
 * Starts the application on a saved board and lets an agent script import an image file and export
 * a frame as HTML through the endpoint on port 7357. The frame's HTML names the image by the hash
 * of its bytes and links a photo served from this process, so a complete export needs both the
 * stored asset and the web server. The board is written before the application starts, the
 * endpoint must accept connections before the script runs, and the web server has to be served
 * until the script ends. The script's JSON report and the exported file are then compared with the
 * bytes made here.
 */
#include "document/DocumentCoding.h"
#include "document/ImageImport.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/JsonWriter.h"
#include "platform/Sha256.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;
const fs::path kFilesAgentPeer = morvex::test::sourcePath("tests/peers/mcp-client");

TEST(AppFrameFilesE2ETest, AnAgentImportsAnImageAndExportsASelfContainedFrame) {
    ASSERT_TRUE(fs::exists(kFilesAgentPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "The MCP client peer is not installed: run tests/peers/install.sh";
    // The port is fixed, so a listener that was there before would end the wait below at once and
    // the script would talk to another program.
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;

    // The image the agent imports, and a photo on a web server the frame links to.
    auto image = test::encodedImage(48, 32, "png");
    auto imageFile = home.root() / "logo.png";
    ASSERT_TRUE(writeFileAtomically(imageFile, image));
    // Computed here apart from the application, so that the name in the import's receipt can be
    // checked against the bytes themselves.
    auto assetName = sha256Hex(image) + ".png";
    test::LoopbackHttpServer web;
    auto photo = test::encodedImage(8, 8, "jpeg");
    web.route("/photo.jpg", {.contentType = "image/jpeg", .body = photo});

    // The frame already names the image by its content address: until the
    // import, the asset store does not hold it.
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial()};
    document.items = {
        CanvasNode::make("Hero", 300, 300, 400, 200,
                         HTMLArtboardContent{"<img src=\"morvex-asset://stored/" + assetName +
                                             "\"><img src=\"" + web.baseURL() + "/photo.jpg\">"})};
    auto file = home.root() / "Board.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    auto exported = home.root() / "hero.html";

    test::RunningMorvex app(home.root(), file);
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop ends either when the port accepts or after 60 seconds; the assertion after it tells
    // the two apart.
    while (!test::loopbackPortAccepts() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::loopbackPortAccepts()) << "the application's endpoint never listened on 127.0.0.1:7357";

    // Starts at a failing value, so a run that never sets it cannot pass for a success.
    int status = -1;
    std::string output;
    // The web server answers on this thread's loop while the agent runs.
    test::serveWhile([&] {
        output = test::commandOutput("node '" + (kFilesAgentPeer / "agent-imports-and-exports.mjs").string() +
                                         "' http://127.0.0.1:7357/mcp '" + imageFile.string() + "' '" +
                                         exported.string() + "'",
                                     status);
    });
    ASSERT_EQ(status, 0) << output;
    auto report = parseJson(output);
    ASSERT_TRUE(report) << output;
    // Expects the step to have answered with at least one content block, and reads the first.
    auto textOf = [&](const char* step) {
        const auto& result = (*report)[step];
        return result["content"][0].value("text", "");
    };

    EXPECT_FALSE((*report)["import"].value("isError", false)) << (*report)["import"].dump();
    // An answer that is not JSON becomes null here and compares unequal. The width and height are
    // the 48 by 32 the image was encoded with, while bytes is the size of the encoded PNG, not of
    // its pixels.
    EXPECT_EQ(parseJson(textOf("import")).value_or(nlohmann::json()),
              (nlohmann::json{{"imageURL", "morvex-asset://stored/" + assetName},
                              {"assetName", assetName},
                              {"width", 48},
                              {"height", 32},
                              {"bytes", image.size()}}));
    EXPECT_TRUE((*report)["notAnImage"].value("isError", false));
    EXPECT_EQ((*report)["notAnImage"]["structuredContent"].value("message", ""),
              ImageImport::kUnreadableMessage);

    EXPECT_FALSE((*report)["export"].value("isError", false)) << (*report)["export"].dump();
    auto html = readFile(exported);
    ASSERT_TRUE(html) << html.error().message;
    // Compared whole, so the markup around the two addresses must come through unchanged and both
    // pictures must be embedded byte for byte; an image encoded anew would not match.
    EXPECT_EQ(*html, "<img src=\"data:image/png;base64," + base64Encode(image) +
                         "\"><img src=\"data:image/jpeg;base64," + base64Encode(photo) + "\">");
    // Here bytes counts the written HTML with its embedded pictures, which Base64 makes longer:
    // every 3 bytes become 4 characters.
    EXPECT_EQ(parseJson(textOf("export")).value_or(nlohmann::json()),
              (nlohmann::json{{"path", exported.string()}, {"bytes", html->size()}}));
    EXPECT_TRUE((*report)["exportWithoutPath"].value("isError", false));
    EXPECT_EQ((*report)["exportWithoutPath"]["structuredContent"].value("message", ""), "Missing path");
}

} // namespace
} // namespace morvex
