#include "mcp/ToolCatalog.h"
#include "platform/GLibMainQueue.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

// The client project that tests/peers/install.sh installs.
const fs::path kPeer = MORVEX_MCP_CLIENT_PEER_DIR;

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
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), count);
    run.status = ::pclose(pipe);
    return run;
}

TEST(McpSdkClientE2ETest, OfficialClientInitializesListsAndCallsTools) {
    ASSERT_TRUE(fs::exists(kPeer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "The MCP client peer is not installed: run tests/peers/install.sh";
    gchar* node = g_find_program_in_path("node");
    ASSERT_TRUE(node) << "node is not on PATH";
    std::string nodePath = node;
    g_free(node);

    GLibMainQueue queue;
    test::TestDocumentHost host;
    auto document = host.open(queue, "E2E Board");
    McpServer server(queue, host, McpServerOptions{.port = 0, .version = "9.8.7"});
    ASSERT_TRUE(server.start());

    auto endpoint = "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp";
    CommandRun run;
    test::serveWhile([&] {
        run = runCommand("'" + nodePath + "' '" + (kPeer / "check-endpoint.mjs").string() + "' '" + endpoint +
                         "' canvas_get_screenshot");
    });
    ASSERT_EQ(run.status, 0) << run.output;
    auto report = nlohmann::json::parse(run.output);

    EXPECT_EQ(report["serverInfo"], (nlohmann::json{{"name", "morvex-desktop"},
                                                    {"title", "Morvex Desktop (local Linux app)"},
                                                    {"version", "9.8.7"}}));
    EXPECT_EQ(report["instructions"].get<std::string>().size(), 896u);
    EXPECT_EQ(report["protocolVersion"], "2025-06-18");
    EXPECT_TRUE(Uuid::parse(report["sessionId"].get<std::string>()));
    EXPECT_EQ(report["ping"], nlohmann::json::object());

    const auto& tools = report["tools"];
    ASSERT_EQ(tools.size(), 52u);
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const auto expected = nlohmann::json(toolCatalog()[i]);
        SCOPED_TRACE(expected["name"].get<std::string>());
        EXPECT_EQ(tools[i]["name"], expected["name"]);
        EXPECT_EQ(tools[i]["description"], expected["description"]);
        EXPECT_EQ(tools[i]["inputSchema"], expected["inputSchema"]);
        EXPECT_EQ(tools[i].value("annotations", nlohmann::json()),
                  expected.value("annotations", nlohmann::json()));
    }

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
    EXPECT_EQ(nlohmann::json::parse(unbuilt["content"][0]["text"].get<std::string>()), payload);
}

} // namespace
} // namespace morvex
