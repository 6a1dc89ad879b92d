/*
 * Launches the application on a document file and drives it from outside through its MCP endpoint
 * on port 7357. Both tests keep the same order: make sure the port is free, write a document into
 * a temporary home, start the application on it, poll until the endpoint answers, and only then
 * make tool calls. The first leaves the conversation to a Node client and checks the client's JSON
 * report and the file that was saved; the second sends its own JSON-RPC requests. Because the port
 * is fixed, the two cannot run at the same time.
 */
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"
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
    // Another listener on the port would end the wait below at once, and the checks would then be
    // talking to the wrong process.
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;

    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial()};
    // Both items start in one row, with x at 300 and 900 and y at 300, so the checks at the end,
    // equal x and different y, cannot pass on an unchanged document.
    document.items = {CanvasNode::make("Hero", 300, 300, 400, 200, HTMLArtboardContent{"<p>Hero</p>"}),
                      CanvasNode::make("Site", 900, 300, 640, 480, WebPageContent{"https://example.com"})};
    auto file = home.root() / "Board.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    // The test only names this path and writes nothing there, so a readable file at the end has to
    // come from the save.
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
    // A missing isError reads as false here, so this entry has to carry the flag set to true,
    // while the two below also pass without one.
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

// The endpoint answers the handshake while the application is still
// building its window. An agent started with it and a large file, calling a
// tool as soon as its handshake was answered, was told the file was still
// being read: its calls now wait until the file is in its tab.
TEST(AppMcpEndpointE2ETest, AnAgentStartedWithALargeFileFindsItInItsTabAtItsFirstCall) {
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    test::TempHome home;
    constexpr std::size_t kItems = 5000;
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Large";
    document.pages = {CanvasPage::initial()};
    // Fills a grid of 50 columns and 100 rows. Steps of 500 and 400 leave 100 between frames of
    // 400 by 300; item 4999 falls in column 49, row 99, at x 24500 and y 39600.
    for (std::size_t i = 0; i < kItems; ++i)
        document.items.push_back(CanvasNode::make("Frame " + std::to_string(i), double(i % 50) * 500,
                                                  double(i / 50) * 400, 400, 300,
                                                  HTMLArtboardContent{"<p>" + std::to_string(i) + "</p>"}));
    auto file = home.root() / "Large.morvex";
    ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));

    test::RunningMorvex app(home.root(), file);
    ASSERT_FALSE(app.display().empty()) << "the application's X server did not start";
    // Makes one request and parses its answer. The session is left out for the handshake, whose
    // response is what supplies it, and the limit leaves a held call time to finish.
    auto exchange = [](const std::string& body, const std::optional<std::string>& session = std::nullopt) {
        return test::parseResponse(
            test::exchangeBytes(7357, {.pieces = {test::mcpPostRequest(7357, body, session)},
                                       .limit = std::chrono::seconds(60)}));
    };
    std::optional<test::ParsedResponse> initialized;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // An exchange that yields no response is tried again until the deadline. The pause is only 2
    // ms so that the handshake lands soon after the port opens; a long pause could let the file
    // finish loading first and leave nothing to test.
    while (!initialized && std::chrono::steady_clock::now() < deadline) {
        if (test::loopbackPortAccepts())
            initialized = exchange(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
        if (!initialized) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(initialized) << "the application's endpoint never answered on 127.0.0.1:7357";
    ASSERT_EQ(initialized->status, 200);
    std::optional<std::string> session;
    for (const auto& [name, value] : initialized->headers)
        if (name == "Mcp-Session-Id") session = value;
    ASSERT_TRUE(session);

    // Nothing waits or retries between the handshake and this call, since the first call itself
    // has to find the file.
    auto state = exchange(
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"canvas_get_state"}})", session);
    ASSERT_TRUE(state);
    auto body = parseJson(state->body);
    ASSERT_TRUE(body && body->contains("result")) << state->body;
    const auto& result = (*body)["result"];
    ASSERT_FALSE(result.value("isError", false)) << result.dump().substr(0, 2000);
    // The tool's answer is JSON carried as text inside the JSON-RPC result, so it takes a second
    // parse.
    auto shown = parseJson(result["content"][0].value("text", std::string()));
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["items"].size(), kItems);
}

} // namespace
} // namespace morvex
