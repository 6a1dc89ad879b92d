/*
 * Drives an in-process McpServer over HTTP with Node scripts that use the MCP client SDK, then
 * checks the JSON report each script prints. A test finds node, opens a document, registers the
 * core canvas tools, starts the server on a port of the system's choosing, and runs the script
 * inside serveWhile so that the server can answer while the command blocks. The script's exit
 * status must be 0 before its output is parsed. The first test follows one board from handshake to
 * the saved file; the second follows a Storybook start that never completes.
 */
#include "document/DocumentCoding.h"
#include "mcp/CoreCanvasTools.h"
#include "mcp/ToolCatalog.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// The client project that tests/peers/install.sh installs.
const fs::path kMcpSdkPeer = morvex::test::sourcePath("tests/peers/mcp-client");

// A status still at -1 with empty output means the pipe could not be opened. Otherwise the status
// is what pclose returned, which is 0 only when the command exited with 0.
struct CommandRun {
    int status = -1;
    std::string output;
};

// Standard output and exit status of a command line; standard error passes through.
CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 65536> buffer{};
    std::size_t count = 0;
    // Reads to the end of the stream before closing: a report longer than one buffer arrives in
    // several rounds, and a child with output left to write would block on a full pipe. Zero ends
    // the loop at end of file and on a read error alike.
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), count);
    // Waits for the child and gives its wait status, not the bare exit code: on Linux an exit code
    // of 1 reads as 256. Tests should therefore compare with 0 only, or unpack the value first.
    run.status = ::pclose(pipe);
    return run;
}

// The peer's node, or a failure saying what is missing.
std::string peerNode() {
    // ASSERT macros return without a value, so a function that returns a string can only use
    // EXPECT. The caller has to stop by itself, which the tests do by asserting that the path is
    // not empty.
    EXPECT_TRUE(fs::exists(kMcpSdkPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "The MCP client peer is not installed: run tests/peers/install.sh";
    // GLib returns a newly allocated string, or null if the program is not found. The path is
    // copied before the release, and g_free accepts null.
    gchar* node = g_find_program_in_path("node");
    EXPECT_TRUE(node) << "node is not on PATH";
    std::string nodePath = node ? node : "";
    g_free(node);
    return nodePath;
}

TEST(McpSdkClientE2ETest, OfficialClientInitializesListsAndCallsTools) {
    auto nodePath = peerNode();
    ASSERT_FALSE(nodePath.empty());

    // The queue and the host are declared ahead of the server built on them, so they are destroyed
    // after it.
    GLibMainQueue queue;
    test::TestDocumentHost host;
    auto document = host.open(queue, "E2E Board");
    auto& model = document->model();
    auto first = *model.add(
        CanvasNode::make("E2E frame", 300, 300, 400, 200, HTMLArtboardContent{"<p>One</p>"}), false);
    auto second = *model.add(test::storyItem("E2E story", 900, 300, 250, 150), false);
    // Port 0 lets the system pick a free port, so the endpoint can only be composed after start(),
    // from server.port(). The odd version is there to be recognised in serverInfo below.
    McpServer server(queue, host, McpServerOptions{.port = 0, .version = "9.8.7"});
    registerCoreCanvasTools(server);
    ASSERT_TRUE(server.start());

    auto endpoint = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
    auto savePath = test::temporaryFile("e2e-board-" + Uuid::random().toString());
    CommandRun run;
    test::serveWhile([&] {
        run = runCommand("'" + nodePath + "' '" + (kMcpSdkPeer / "check-endpoint.mjs").string() + "' '" +
                         endpoint + "' canvas_get_screenshot '" + savePath.string() + "'");
    });
    // Stops here on failure, since output from a failed script may not parse as JSON; the raw
    // output goes into the message instead.
    ASSERT_EQ(run.status, 0) << run.output;
    auto report = nlohmann::json::parse(run.output);

    EXPECT_EQ(report["serverInfo"], (nlohmann::json{{"name", "morvex-desktop"},
                                                    {"title", "Morvex Desktop (local Linux app)"},
                                                    {"version", "9.8.7"}}));
    // This is a length in bytes. Any edit to the instructions that changes it must also change the
    // number in the JSON-RPC tests.
    EXPECT_EQ(report["instructions"].get<std::string>().size(), 896u);
    EXPECT_EQ(report["protocolVersion"], "2025-06-18");
    EXPECT_TRUE(Uuid::parse(report["sessionId"].get<std::string>()));
    EXPECT_EQ(report["ping"], nlohmann::json::object());

    const auto& tools = report["tools"];
    // Must hold before the loop, which uses the same index for the reported tools and the
    // catalogue. Comparing by index also fixes the order of the list.
    ASSERT_EQ(tools.size(), 52u);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const auto expected = nlohmann::json(toolCatalog()[i]);
        SCOPED_TRACE(expected["name"].get<std::string>());
        EXPECT_EQ(tools[i]["name"], expected["name"]);
        EXPECT_EQ(tools[i]["description"], expected["description"]);
        EXPECT_EQ(tools[i]["inputSchema"], expected["inputSchema"]);
        // Annotations are optional: a tool without them reads as null on both sides and matches,
        // while annotations present on one side only fail.
        EXPECT_EQ(tools[i].value("annotations", nlohmann::json()),
                  expected.value("annotations", nlohmann::json()));
    }

    // The tool's answer is JSON carried as text inside the report, so it needs a second parse.
    auto documents = nlohmann::json::parse(report["documents"]["content"][0]["text"].get<std::string>());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["name"], "E2E Board");
    EXPECT_EQ(documents[0]["isSessionDefault"], true);

    const auto& unbuilt = report["unbuilt"];
    EXPECT_EQ(unbuilt["isError"], true);
    const auto& payload = unbuilt["structuredContent"];
    EXPECT_EQ(payload["code"], "TOOL_NOT_AVAILABLE");
    EXPECT_EQ(payload["tool"], "canvas_get_screenshot");
    EXPECT_EQ(payload["itemId"], "A1");
    EXPECT_EQ(payload["documentId"], document->model().documentID().toString());
    EXPECT_EQ(payload["retryable"], false);
    // The failure is given twice, as structured content and as text, and the two must agree.
    EXPECT_EQ(nlohmann::json::parse(unbuilt["content"][0]["text"].get<std::string>()), payload);

    // Reads the text of one named step of the report. A result without isError counts as a
    // success.
    auto textOf = [&](const char* step) {
        const auto& result = report[step];
        EXPECT_FALSE(result.value("isError", false)) << step << ": " << result.dump();
        return result["content"][0]["text"].get<std::string>();
    };
    auto state = nlohmann::json::parse(textOf("state"));
    ASSERT_EQ(state["items"].size(), 2u);
    EXPECT_EQ(state["items"][0]["id"], first.toString());
    EXPECT_EQ(nlohmann::json::parse(textOf("frame")), (nlohmann::json{{"itemId", first.toString()},
                                                                      {"title", "Moved"},
                                                                      {"x", 500},
                                                                      {"y", 600},
                                                                      {"width", 320},
                                                                      {"height", 240},
                                                                      {"canUndo", true}}));
    // One undo leaves nothing more to undo, so the two items added during setup are not in the
    // undo history, only the move is.
    EXPECT_EQ(nlohmann::json::parse(textOf("undo")), (nlohmann::json{{"canUndo", false}, {"canRedo", true}}));
    auto restored = nlohmann::json::parse(textOf("stateAfterUndo"))["items"];
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]["title"], "E2E frame");
    EXPECT_EQ(restored[0]["x"], 300);
    EXPECT_EQ(textOf("layout"), "Laid out 2 items.");
    // The path was passed without an extension and the tool appended one. The += operator on a
    // path adds the characters as they are, with no separator.
    auto written = savePath;
    written += ".morvex";
    EXPECT_EQ(textOf("save"), "Saved canvas to " + written.string() + ".");

    // What reached the disk: the undone move, then the vertical layout.
    auto saved = decodeMorvexDocument(readFile(written).value_or(""));
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->id, model.documentID());
    ASSERT_EQ(saved->items.size(), 2u);
    struct Frame {
        Uuid id;
        std::string title;
        std::array<double, 4> frame;
    };
    // Both items share x = 80. The second starts at y = 300, which is the first one's top of 80
    // plus its height of 200 and a gap of 20. The first keeps its 400 by 200 size, not the 320 by
    // 240 of the undone move.
    const Frame expected[] = {{first, "E2E frame", {80, 80, 400, 200}},
                              {second, "E2E story", {80, 300, 250, 150}}};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& item = saved->items[k];
        EXPECT_EQ(item.id, expected[k].id);
        EXPECT_EQ(item.title, expected[k].title);
        EXPECT_EQ((std::array{item.x, item.y, item.width, item.height}), expected[k].frame);
    }
}

// A managed Storybook start on a real project took longer than the client's
// request limit, and the client gave up without an answer.
TEST(McpSdkClientE2ETest, AStartLongerThanTheClientWaitsIsAnsweredAndCanBeFollowed) {
    auto nodePath = peerNode();
    ASSERT_FALSE(nodePath.empty());
    auto project = test::makeTempFolder("slow-storybook");
    test::makeRepository(project);
    test::makeStorybookHost(project);
    // The command stays alive for 300 seconds without serving anything, so the start neither
    // succeeds nor fails while the test runs. With exec, the sleep takes the shell's place instead
    // of running as its child.
    test::makeExecutable(project / "serve.sh", "#!/bin/sh\nexec sleep 300\n");

    GLibMainQueue queue;
    test::TestDocumentHost host;
    host.indexProbe = std::make_shared<test::SilentStorybook>(queue);
    auto document = host.open(queue, "Slow Storybook");
    // Nothing serves there: the probe says so, however often it is asked.
    WorkspaceConnection connection{"slow-storybook",     project.string(), std::nullopt, ".",
                                   "http://127.0.0.1:9", {"./serve.sh"}};
    document->model().connectWorkspace(connection);
    ASSERT_TRUE(document->store().workspaceService()->confirmStartCommand(connection));
    // The server waits one second for the start, far less than the script sleeps, so its answer
    // has to be that Storybook is still starting.
    McpServer server(queue, host, McpServerOptions{.port = 0, .storybookStartWait = std::chrono::seconds(1)});
    registerCoreCanvasTools(server);
    ASSERT_TRUE(server.start());

    CommandRun run;
    test::serveWhile([&] {
        run = runCommand("'" + nodePath + "' '" + (kMcpSdkPeer / "agent-starts-storybook.mjs").string() +
                         "' 'http://127.0.0.1:" + std::to_string(server.port()) + "/mcp' 8000");
    });
    // Comes before the ASSERT lines, which leave the test on failure, so it runs even when the
    // client script failed.
    document->store().workspaceService()->releaseStorybook(true);
    ASSERT_EQ(run.status, 0) << run.output;
    auto report = nlohmann::json::parse(run.output);
    // The streamed part is evaluated only on failure, when the key is known to exist.
    ASSERT_FALSE(report.contains("startFailure")) << report["startFailure"];
    EXPECT_TRUE(report["start"]["content"][0]
                    .value("text", "")
                    .starts_with("Storybook is starting for slow-storybook at " + connection.storybookURL))
        << report["start"].dump();
    // A missing text becomes an empty object, so the state check below fails normally instead of
    // the parse throwing.
    auto status = nlohmann::json::parse(report["status"]["content"][0].value("text", "{}"));
    EXPECT_EQ(status["storybookState"], "starting");
}

} // namespace
} // namespace morvex
