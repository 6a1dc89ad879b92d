/*
 * Checks the connection guide in two ways: as the JSON answered to a GET, and as programs that
 * have to work. The first tests read the guide's fields and the HTTP routes around it. The later
 * ones start a server in this process and run the guide's quick start and helper script with
 * Python against it. Two small tools on that server record the arguments they receive, which shows
 * what the scripts really sent. The tests that need Python are skipped where it isn't installed.
 */
#include "mcp/ConnectionGuide.h"

#include "platform/GLibMainQueue.h"
#include "platform/ProcessRunner.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/mcp/McpTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <ranges>
#include <sstream>

namespace morvex {
namespace {

using test::bodyOf;
using test::localRequest;

// Counts the last line even though no newline ends it: "a\nb" gives 2. A text that ended in a
// newline would count one more, and an empty one gives 1.
std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
}

// Searches the folders of PATH in order and takes the first hit, as a shell would. An unset PATH
// reads as empty and finds nothing. The test is for existence, not for the right to run it.
std::optional<std::filesystem::path> python3() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (auto candidate = std::filesystem::path(folder) / "python3"; std::filesystem::exists(candidate))
            return candidate;
    return std::nullopt;
}

TEST(ConnectionGuideTest, GetOnTheRootOrTheEndpointAnswersTheGuideAsJson) {
    test::EndpointFixture endpoint;
    // A query after the root path doesn't change the route.
    for (std::string path : {"/", "/?from=agent", "/mcp"}) {
        SCOPED_TRACE(path);
        auto response = endpoint.send(localRequest("GET", path));
        EXPECT_EQ(response.status, 200);
        // The line breaks on both sides make this match a whole header line and not a part of a
        // longer one.
        EXPECT_NE(response.serialize().find("\r\nContent-Type: application/json\r\n"), std::string::npos);
        // Converting to nlohmann::json sorts the keys, so the order of the fields doesn't matter
        // here; the next test checks that.
        EXPECT_EQ(bodyOf(response), nlohmann::json(connectionGuide()));
    }
    // Paths are matched exactly: /mcp answers, but /mcp/ with its trailing slash doesn't.
    for (std::string path : {"/guide", "/mcp/", "/morvex-connect.py"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(endpoint.send(localRequest("GET", path)).status, 404);
    }
}

TEST(ConnectionGuideTest, NamesTheEndpointTheHelperAndTheFirstRequests) {
    auto guide = connectionGuide();
    std::vector<std::string> keys;
    for (const auto& [key, value] : guide.items())
        keys.push_back(key);
    // These names aren't in alphabetical order, so the guide must keep its fields as they were
    // inserted. A plain nlohmann::json would sort them and fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "endpoint", "instructions", "quickStart", "usage",
                                              "reuse", "largeArguments", "bootstrapSchema", "discoverySchema",
                                              "initialize", "script"}));
    EXPECT_EQ(guide["name"], "morvex-desktop");
    EXPECT_EQ(guide["endpoint"], "http://127.0.0.1:7357/mcp");
    EXPECT_TRUE(guide["instructions"].get<std::string>().ends_with(
        "Only programs run by the user who runs Morvex on this computer are served: a connection from "
        "another account is answered 403. So that no web page can drive Morvex, a request whose Origin is "
        "not this endpoint's own, local pages included, is answered 403, and a POST whose Content-Type is "
        "not application/json is answered 415."));
    EXPECT_EQ(guide["usage"], "python3 /tmp/morvex-connect.py --url ENDPOINT --document TARGET_FILE_ID (omit "
                              "--document only when no target was supplied)");
    EXPECT_EQ(guide["reuse"],
              "python3 /tmp/morvex-connect.py --url ENDPOINT --document TARGET_FILE_ID --session "
              "SESSION_ID --tool TOOL_NAME --args '{...}'");
    // The conversion sorts the keys, which gives the dump one fixed text to compare with.
    EXPECT_EQ(nlohmann::json(guide["initialize"]).dump(),
              R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
              R"("clientInfo":{"name":"morvex-agent","version":"1"},"protocolVersion":"2025-06-18"}})");
    EXPECT_EQ(guide["bootstrapSchema"]["arguments"]["limit"], "optional integer, default 8, maximum 20");
    EXPECT_EQ(guide["discoverySchema"]["name"], "agent_discover_tools");

    std::string quickStart = guide["quickStart"];
    std::string script = guide["script"];
    // The line counts pin the size of both programs, so a change to either has to be matched here.
    EXPECT_EQ(lineCount(quickStart), 14u);
    EXPECT_EQ(lineCount(script), 53u);
    // The quotes around 'PY' stop the shell from expanding anything in the program, and the
    // here-document closes only at a line that is exactly PY. That's why the start and the end are
    // both checked.
    EXPECT_TRUE(quickStart.starts_with(R"(python3 - "http://127.0.0.1:7357/mcp" "TARGET_FILE_ID" <<'PY')"));
    EXPECT_TRUE(quickStart.ends_with("\nPY"));
    EXPECT_FALSE(script.ends_with("\n"));
}

// The guide's own programs, run by Python against an endpoint on a free port.
class ConnectionGuideClientTest : public ::testing::Test {
  protected:
    // Port 0 lets the system choose a free port, so the address is known only once the server has
    // started. One tool succeeds and the other fails, to give the scripts both kinds of answer.
    ConnectionGuideClientTest() : server(queue, host, McpServerOptions{.port = 0}) {
        document = host.open(queue, "Board");
        server.tools().add("agent_bootstrap", [this](const McpToolCall& call, McpToolCompletion done) {
            received.push_back(call.arguments);
            done(std::string(R"({"ready":true})"));
        });
        server.tools().add("canvas_clear", [this](const McpToolCall& call, McpToolCompletion done) {
            received.push_back(call.arguments);
            done(mcpFail("Nothing to clear"));
        });
        EXPECT_TRUE(server.start());
        std::filesystem::create_directories(temporaryFolder);
    }
    ~ConnectionGuideClientTest() override { std::filesystem::remove_all(temporaryFolder); }

    // Valid after the start in the constructor, when the server has its port.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/mcp"; }

    // Runs a program to its end and returns what it printed. The program talks to the server in
    // this very process, so the wait takes place inside serveWhile, where requests can still be
    // answered.
    ProcessOutput run(std::filesystem::path executable, std::vector<std::string> arguments) {
        Result<ProcessOutput> output = ProcessOutput{};
        // Python takes its temporary folder from TMPDIR, so the files the quick start leaves
        // behind land in the folder that the destructor removes. The time limit keeps a stuck
        // script from holding up the tests.
        ProcessRequest request{.executable = std::move(executable),
                               .arguments = std::move(arguments),
                               .workingDirectory = std::nullopt,
                               .environment = {{"TMPDIR", temporaryFolder.string()}},
                               .timeout = std::chrono::seconds(30)};
        test::serveWhile([&] { output = ProcessRunner::runBlocking(request); });
        // A program that could not be run is recorded as a failure, and an empty output is
        // returned so that the caller can go on.
        EXPECT_TRUE(output) << (output ? "" : output.error().message);
        return output.value_or(ProcessOutput{});
    }

    // The queue and the host are declared before the server because its constructor takes both.
    // Members are destroyed in reverse order, so the server goes before what it uses.
    GLibMainQueue queue;
    test::TestDocumentHost host;
    McpServer server;
    std::shared_ptr<test::TestDocument> document;
    // Arguments of the calls to both tools, in the order of arrival.
    std::vector<nlohmann::json> received;
    std::filesystem::path temporaryFolder = test::temporaryFile("guide-client");
};

TEST_F(ConnectionGuideClientTest, QuickStartFetchesTheGuideKeepsTheHelperAndSessionsAreReused) {
    auto python = python3();
    if (!python) GTEST_SKIP() << "python3 is not installed";
    std::string documentID = document->model().documentID().toString();
    std::string quickStart = connectionGuide()["quickStart"];
    // Points the guide's text at the test server and its document. The 14 is the length of
    // TARGET_FILE_ID, and just the first place is replaced, the one on the command line.
    quickStart.replace(quickStart.find(kMcpEndpointURL), kMcpEndpointURL.size(), url());
    quickStart.replace(quickStart.find("TARGET_FILE_ID"), 14, documentID);

    // Needs a real shell, since the quick start is a command with a here-document.
    auto first = run("/bin/sh", {"-c", quickStart});
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;
    auto printed = nlohmann::json::parse(first.standardOutput);
    EXPECT_EQ(printed["endpoint"], url());
    EXPECT_EQ(printed["result"], (nlohmann::json{{"ready", true}}));
    EXPECT_FALSE(printed["instructions"].get<std::string>().empty());
    std::string session = printed["Mcp-Session-Id"];
    ASSERT_EQ(received.size(), 1u);
    // The quick start sent the document's id and nothing else.
    EXPECT_EQ(received[0], (nlohmann::json{{"documentId", documentID}}));

    // The helper's path is printed to standard error after this marker. It's cut out from the end
    // of the marker up to the next newline.
    const std::string_view marker = "Reusable helper: ";
    auto at = first.standardError.find(marker);
    ASSERT_NE(at, std::string::npos) << first.standardError;
    std::filesystem::path helper = first.standardError.substr(at + marker.size());
    helper = helper.string().substr(0, helper.string().find('\n'));
    EXPECT_EQ(helper.filename(), "connect.py");
    EXPECT_TRUE(helper.parent_path().filename().string().starts_with("morvex-agent-"));
    EXPECT_TRUE(std::filesystem::exists(helper.parent_path() / "guide.json"));

    // A later call: the session is reused, so no initialize answer brings
    // instructions, and --document wins over the arguments' own id.
    auto second =
        run(*python, {helper.string(), "--url", url(), "--document", documentID, "--session", session,
                      "--tool", "canvas_clear", "--args", R"({"documentId":"other","all":true})"});
    // The failed tool gives exit status 1, yet the result is still printed as JSON and can be
    // parsed below.
    EXPECT_EQ(second.exitStatus, 1) << second.standardError;
    printed = nlohmann::json::parse(second.standardOutput);
    EXPECT_EQ(printed["Mcp-Session-Id"], session);
    EXPECT_FALSE(printed.contains("instructions"));
    EXPECT_EQ(printed["result"]["message"], "Nothing to clear");
    ASSERT_EQ(received.size(), 2u);
    // The "other" from the arguments is replaced by the id given with --document, while "all"
    // passes through untouched.
    EXPECT_EQ(received[1], (nlohmann::json{{"documentId", documentID}, {"all", true}}));
}

// Bad arguments must stop the helper with a usage error before it reaches a tool.
TEST_F(ConnectionGuideClientTest, HelperRefusesArgumentsThatAreNoObjectBeforeAnyRequest) {
    auto python = python3();
    if (!python) GTEST_SKIP() << "python3 is not installed";
    auto script = temporaryFolder / "connect.py";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before Python opens it.
    std::ofstream(script) << connectionGuide()["script"].get<std::string>();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Covers JSON that isn't an object, JSON that can't be parsed, a missing file, and two options
    // that exclude each other. The messages are looked for as parts of the error output, because
    // Python adds text of its own around them.
    const Case cases[] = {
        {{"--args", "[1]"}, "Tool arguments must be a JSON object"},
        {{"--args", "{"}, "error: Expecting property name"},
        {{"--args-file", (temporaryFolder / "missing.json").string()}, "No such file"},
        {{"--args", "{}", "--args-file", "-"}, "not allowed with argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto arguments = c.arguments;
        // The script's path must come first for Python, so the common arguments go in front of
        // those of the case.
        arguments.insert(arguments.begin(), {script.string(), "--url", url()});
        auto output = run(*python, arguments);
        // Status 2 is what argparse uses for wrong usage, and it differs from the 1 of a failed
        // tool call.
        EXPECT_EQ(output.exitStatus, 2);
        EXPECT_NE(output.standardError.find(c.message), std::string::npos) << output.standardError;
    }
    // Checked once after the loop: no case got as far as either tool.
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace morvex
