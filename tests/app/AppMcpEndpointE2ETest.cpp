#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "tests/app/RunningMorvex.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
const fs::path kMcpClientPeer = morvex::test::sourcePath("tests/peers/mcp-client");

TEST(AppMcpEndpointE2ETest, AnAgentChangesAndSavesTheOpenDocumentOfTheRunningApplication) {
    ASSERT_TRUE(fs::exists(kMcpClientPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "The MCP client peer is not installed: run tests/peers/install.sh";
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial()};
    document.items = {CanvasNode::make("Hero", 300, 300, 400, 200, HTMLArtboardContent{"<p>Hero</p>"}),
                      CanvasNode::make("Site", 900, 300, 640, 480, WebPageContent{"https://example.com"})};
    auto file = home.root() / "Board.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    auto saved = home.root() / "Saved.morvex";

    test::RunningMorvex app(home.root(), file);
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!test::loopbackPortAccepts() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::loopbackPortAccepts()) << "the application's endpoint never listened on 127.0.0.1:7357";

    int status = -1;
    auto output =
        test::commandOutput("node '" + (kMcpClientPeer / "check-endpoint.mjs").string() +
                                "' http://127.0.0.1:7357/mcp canvas_get_screenshot '" + saved.string() + "'",
                            status);
    ASSERT_EQ(status, 0) << output;
    auto report = parseJson(output);
    ASSERT_TRUE(report) << output;
    EXPECT_EQ((*report)["tools"].size(), 52u);
    EXPECT_TRUE((*report)["unbuilt"].value("isError", false));
    EXPECT_FALSE((*report)["frame"].value("isError", false)) << (*report)["frame"].dump();
    EXPECT_FALSE((*report)["save"].value("isError", false)) << (*report)["save"].dump();

    // The saved file holds the open document after the agent's edits: the
    // move undone, then the page laid out in a column.
    auto bytes = readFile(saved);
    ASSERT_TRUE(bytes);
    auto result = decodeMorvexDocument(*bytes);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, document.id);
    ASSERT_EQ(result->items.size(), 2u);
    EXPECT_EQ(result->items[0].title, "Hero");
    EXPECT_EQ(result->items[0].x, result->items[1].x) << "a vertical layout lines the items up";
    EXPECT_NE(result->items[0].y, result->items[1].y);
}

} // namespace
} // namespace morvex
