/*
 * Runs the workspace tools, and the path checks of canvas_open and canvas_save, against a
 * temporary Git repository into which each test writes its Storybook hosts. A call goes in through
 * the endpoint, the loop turns until the answer arrives, and the await helpers unwrap it as text,
 * JSON or error details. Tests then compare the answer with the document's model and with the
 * files on disk. Hosts must be written before connecting, and committed first where a test expects
 * a clean status.
 */
#include "storybook/WorkspaceService.h"
#include "tests/mcp/CanvasToolsFixture.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace morvex::test {

namespace {

namespace fs = std::filesystem;

// Nothing listens here, so a probe of it is refused at once.
const std::string kSilentAddress = "http://127.0.0.1:59613";

class WorkspaceToolsTest : public CanvasToolsTest {
  protected:
    // The repository starts without any Storybook host; tests add the hosts they need, and one
    // relies on there being none.
    WorkspaceToolsTest() : project(makeTempFolder("project")) { makeRepository(project); }

    // The "result" of a call whose answer needs Git, the file system or the
    // network: the main loop runs until it comes.
    nlohmann::json awaitCall(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        nlohmann::json message = {{"jsonrpc", "2.0"},
                                  {"id", 7},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        std::optional<McpHttpResponse> response;
        // The answer may come long after processHttp returns, so the callback only stores it and
        // the loop below watches for it.
        endpoint.server.processHttp(localRequest("POST", "/mcp", message.dump()),
                                    [&](McpHttpResponse answer) { response = std::move(answer); });
        runLoopUntil([&] { return response.has_value(); });
        return response ? bodyOf(*response).value("result", nlohmann::json()) : nlohmann::json();
    }
    std::string awaitText(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        auto result = awaitCall(tool, std::move(arguments));
        EXPECT_FALSE(result.value("isError", false)) << tool << ": " << result.dump();
        return result.contains("content") ? result["content"][0].value("text", "") : std::string();
    }
    nlohmann::json awaitAnswer(const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
        // Malformed text gives a discarded value instead of an exception, so the comparisons in
        // the test report it.
        return nlohmann::json::parse(awaitText(tool, std::move(arguments)), nullptr, false);
    }
    nlohmann::json awaitFailure(const std::string& tool, nlohmann::json arguments) {
        auto result = awaitCall(tool, std::move(arguments));
        EXPECT_TRUE(result.value("isError", false)) << tool << ": " << result.dump();
        // The error's message, code and retryable flag are in structuredContent; without it the
        // caller gets an empty object and its lookups fall back to their defaults.
        return result.value("structuredContent", nlohmann::json::object());
    }

    // Runs the process's main context and the tab's queue until `done` holds.
    void runLoopUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The deadline is part of the condition, so the loop ends after 30 seconds even when the
        // awaited state never comes.
        spinUntil([&] {
            endpoint.queue.runPending();
            return done() || std::chrono::steady_clock::now() > deadline;
        });
        // The condition is evaluated once more to tell success from a timeout, so it must give the
        // same result when asked again.
        EXPECT_TRUE(done()) << "timed out";
    }

    // A Storybook host whose "storybook" script serves on `port`.
    void addHost(const fs::path& folder, int port = 59613) {
        makeStorybookHost(folder);
        // The port is spliced between two raw strings: 6006 gives {"scripts": {"storybook":
        // "storybook dev -p 6006"}}. Discovery has no other source for it here, and the default is
        // the port of kSilentAddress.
        writeText(folder / "package.json",
                  R"({"scripts": {"storybook": "storybook dev -p )" + std::to_string(port) + R"("}})");
    }
    void commitAll() {
        // Leaves a clean work tree, so a later status shows only what the test itself changes.
        git(project, {"add", "-A"});
        git(project, {"commit", "-q", "-m", "Hosts"});
    }

    fs::path project;
};

// The bare "--" makes npm hand --no-open on to the script instead of reading it as its own option.
// Yarn needs no such separator, as the candidates further down show.
const std::vector<std::string> kNpmStart{"npm", "run", "storybook", "--", "--no-open"};

TEST_F(WorkspaceToolsTest, SoleDiscoveredHostConnectsWithItsAddressAndCommand) {
    addHost(project / "packages" / "ui");
    // A host inside node_modules must not count. If it did, there would be two candidates and the
    // call below, which names no storybookPath, would connect nothing.
    addHost(project / "node_modules" / "lib");

    auto answer = awaitAnswer("workspace_connect", {{"rootPath", project.string()}});

    ASSERT_TRUE(model.workspace().has_value());
    EXPECT_EQ(model.workspace()->storybookRelativePath, "packages/ui");
    // The call passed no command and no address; both were worked out from the host's
    // package.json.
    EXPECT_EQ(model.workspace()->startCommand, kNpmStart);
    EXPECT_EQ(answer["connected"], true);
    EXPECT_EQ(answer["storybookUrl"], kSilentAddress);
    // An unreachable Storybook does not stop the connection: the repository is linked, and "next"
    // sends the agent to start the server.
    EXPECT_EQ(answer["storybookReachable"], false);
    EXPECT_EQ(answer["designPagesReady"], false);
    EXPECT_EQ(answer["startCommandConfigured"], true);
    EXPECT_EQ(answer["next"],
              "Repository linked; call workspace_start_storybook before adding component frames.");
    // Fields that do not apply are left out of the answer altogether, not sent as null or false.
    EXPECT_FALSE(answer.contains("previewWarning"));
    EXPECT_FALSE(answer.contains("relocatedFrom"));
    EXPECT_EQ(answer["repositoryRoot"], project.string());
    EXPECT_EQ(answer["storybookRoot"], (project / "packages" / "ui").string());
    EXPECT_EQ(answer["projectConfigPath"], (project / "packages" / "ui" / ".storybook" / "main.js").string());
    // The expected harness path starts from the model's design page root, not from the project
    // folder, and the answer reports the repository as unmodified.
    EXPECT_EQ(answer["harnessPath"],
              (model.designPageRoot() / ".morvex/design-pages/MorvexDesignPages.stories.tsx").string());
    EXPECT_EQ(answer["verificationTool"], "workspace_prepare_design_pages");
    EXPECT_EQ(answer["documentId"], model.documentID().toString());
    EXPECT_EQ(answer["repositoryModified"], false);
    EXPECT_EQ(answer["designStorage"], "local");
    EXPECT_EQ(answer["server"], "morvex-desktop (local app)");
}

TEST_F(WorkspaceToolsTest, NoneOrSeveralHostsAnswerCandidatesAndConnectNothing) {
    // Finding no host is an ordinary answer, not an error. Comparing the whole object also rules
    // out further fields.
    EXPECT_EQ(awaitAnswer("workspace_connect", {{"rootPath", project.string()}}),
              nlohmann::json({{"connected", false}, {"candidates", nlohmann::json::array()}}));

    addHost(project, 6006);
    addHost(project / "packages" / "ui", 6010);
    addHost(project / "apps" / "web", 7000);
    // An empty lock file beside the host is enough to turn its start command from npm to yarn.
    writeText(project / "apps" / "web" / "yarn.lock", "");
    // Hosts in hidden folders and in dist are passed over, although they hold the same files as
    // the others.
    addHost(project / ".hidden" / "tool");
    addHost(project / "dist" / "copy");

    auto answer = awaitAnswer("workspace_connect", {{"rootPath", project.string()}});

    EXPECT_EQ(answer["connected"], false);
    // The order counts in this comparison: candidates are sorted by path, not by the order in
    // which they were written. The host at the repository root has the empty path and comes first.
    EXPECT_EQ(answer["candidates"], nlohmann::json::parse(R"([
                  {"storybookPath": "", "storybookUrl": "http://127.0.0.1:6006",
                   "startCommand": ["npm", "run", "storybook", "--", "--no-open"]},
                  {"storybookPath": "apps/web", "storybookUrl": "http://127.0.0.1:7000",
                   "startCommand": ["yarn", "storybook", "--no-open"]},
                  {"storybookPath": "packages/ui", "storybookUrl": "http://127.0.0.1:6010",
                   "startCommand": ["npm", "run", "storybook", "--", "--no-open"]}])"));
    EXPECT_FALSE(model.workspace().has_value());
    // Looking for hosts must not mark the canvas as changed.
    EXPECT_FALSE(model.isDirty());
}

TEST_F(WorkspaceToolsTest, AgentStartCommandIsRecordedButWaitsForThePersonsConfirmation) {
    addHost(project);
    // The script creates this file as its only action, so the file's absence at the end proves
    // that the command never ran.
    auto marker = project / "started";
    auto script = project / "start-storybook.sh";
    makeExecutable(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");

    auto answer =
        awaitAnswer("workspace_connect", {{"rootPath", project.string()},
                                          {"storybookPath", ""},
                                          {"storybookUrl", kSilentAddress},
                                          {"startCommand", nlohmann::json::array({script.string()})}});

    ASSERT_TRUE(model.workspace().has_value());
    EXPECT_EQ(model.workspace()->startCommand, std::vector<std::string>{script.string()});
    EXPECT_EQ(answer["startCommandConfigured"], true);
    // Configured and confirmed are separate states: the agent's command is kept in the model, but
    // that alone does not allow it to run.
    EXPECT_EQ(answer["startCommandConfirmed"], false);
    auto notice = answer.value("startCommandNotice", "");
    EXPECT_NE(notice.find("has not run it"), std::string::npos) << notice;
    EXPECT_NE(notice.find("confirms it on this computer"), std::string::npos) << notice;
    // The question must show the exact command and the folder it concerns, so the person can judge
    // what they confirm.
    EXPECT_NE(notice.find("Run “" + script.string() + "” in “" + project.string() + "”?"), std::string::npos)
        << notice;

    // The store tries to start the Storybook; nobody on this computer
    // confirms the command, so it never runs.
    AppStore& store = document->store();
    // The marker is checked only after the store has settled, offline and with no catalog load
    // under way. Checked earlier, it could be absent merely because no start had been tried yet.
    runLoopUntil([&] {
        return store.previewHealth() == PreviewHealth::offline &&
               store.catalogLoadPhase() == AppStore::CatalogLoadPhase::idle;
    });
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(document->store().workspaceService()->isManagedStorybookRunning());
}

TEST_F(WorkspaceToolsTest, MissingOrWrongArgumentsAndNoConnectionFail) {
    auto plainFolder = makeTempFolder("plain");
    // This folder has a valid Storybook host but no repository, so the missing host cannot be what
    // makes its case fail.
    addHost(plainFolder);
    struct Case {
        std::string tool;
        nlohmann::json arguments;
        std::string messageStart;
        std::string code;
    };
    // Missing or mistyped arguments and a missing connection give invalid_request; what only turns
    // up on looking at the folder gives tool_failed. The empty message start matches any text, so
    // the case that depends on Git's wording checks just the code.
    const Case cases[] = {
        {"workspace_connect", nlohmann::json::object(), "Missing rootPath", "invalid_request"},
        {"workspace_connect", {{"rootPath", 42}}, "Missing rootPath", "invalid_request"},
        {"workspace_connect",
         {{"rootPath", ""}, {"storybookPath", ""}},
         "Missing rootPath",
         "invalid_request"},
        {"workspace_connect",
         {{"rootPath", (project / "gone").string()}, {"storybookPath", ""}},
         "Workspace root does not exist: " + (project / "gone").string(),
         "tool_failed"},
        {"workspace_connect",
         {{"rootPath", project.string()}, {"storybookPath", "docs"}},
         "No Storybook main config found at " + (project / "docs").string() + "/.storybook/main.{ts,",
         "tool_failed"},
        // Git refuses a folder outside any repository.
        {"workspace_connect", {{"rootPath", plainFolder.string()}, {"storybookPath", ""}}, "", "tool_failed"},
        {"workspace_status", nlohmann::json::object(), "No workspace is connected", "invalid_request"},
        {"workspace_diff", nlohmann::json::object(), "No workspace is connected", "invalid_request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments.dump());
        auto error = awaitFailure(c.tool, c.arguments);
        EXPECT_TRUE(error.value("message", "").starts_with(c.messageStart)) << error.dump();
        EXPECT_EQ(error.value("code", ""), c.code);
        // The fallback is true, so an answer without the flag fails here too.
        EXPECT_EQ(error.value("retryable", true), false);
        // No failed connect may leave a link behind; the last two cases also depend on that, as
        // they expect no workspace.
        EXPECT_FALSE(model.workspace().has_value());
    }
}

// Paths reach the system as C strings, which end at a NUL: "a\0b" would name
// "a". Every tool refuses a path holding a control character before using it.
TEST_F(WorkspaceToolsTest, PathsHoldingControlCharactersAreRefusedByEveryTool) {
    addHost(project);
    commitAll();
    // A real document is saved at this path, so a path cut at its NUL would open it instead of
    // failing for want of a file.
    auto saved = project / "saved.morvex";
    ASSERT_TRUE(model.save(saved));
    // The replaced canvas has its own ID, which would change if canvas_open loaded the saved
    // document after all.
    model.replace("Scratch");
    auto scratchID = model.documentID();
    // The length is given because a string built from the literal alone would stop at the NUL and
    // be empty.
    const std::string nul("\0", 1);
    struct Case {
        std::string tool;
        nlohmann::json arguments;
        std::string shown;
    };
    // Refused bytes are shown as \x and two hex digits: a newline as \x0A, an escape as \x1B.
    // U+0085 takes two bytes in UTF-8 and so appears as \xC2\x85.
    const Case cases[] = {
        {"workspace_connect",
         {{"rootPath", project.string() + nul + "/elsewhere"}},
         "The rootPath “" + project.string() + "\\x00/elsewhere”"},
        {"workspace_connect",
         {{"rootPath", project.string()}, {"storybookPath", "web\n"}},
         "The storybookPath “web\\x0A”"},
        {"canvas_open",
         {{"path", saved.string() + nul + ".png"}},
         "The path “" + saved.string() + "\\x00.png”"},
        {"canvas_save",
         {{"path", (project / "copy\x1b[2J.morvex").string()}},
         "The path “" + (project / "copy\\x1B[2J.morvex").string() + "”"},
        {"canvas_save",
         {{"path", (project / "copy\u0085.morvex").string()}},
         "The path “" + (project / "copy\\xC2\\x85.morvex").string() + "”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments.dump());
        auto error = awaitFailure(c.tool, c.arguments);
        EXPECT_EQ(error.value("message", ""),
                  c.shown + " holds a control character; paths with control characters are refused.");
        EXPECT_EQ(error.value("code", ""), "invalid_request");
    }
    EXPECT_EQ(model.documentID(), scratchID) << "nothing was opened";
    EXPECT_FALSE(model.workspace().has_value());
    // Both refused saves had names starting with "copy", so the prefix also finds a file saved
    // under a shortened or altered name.
    for (const auto& entry : fs::directory_iterator(project))
        EXPECT_FALSE(entry.path().filename().string().starts_with("copy")) << "saved as " << entry.path();
}

TEST_F(WorkspaceToolsTest, StatusOutdatedAndDiffFollowTheRepositorysChanges) {
    addHost(project);
    // Without this commit the host's own files would show up as untracked and the first status
    // would not be clean.
    commitAll();
    awaitAnswer("workspace_connect",
                {{"rootPath", project.string()}, {"storybookPath", ""}, {"storybookUrl", kSilentAddress}});

    auto clean = awaitAnswer("workspace_status");
    EXPECT_EQ(clean["isDirty"], false);
    EXPECT_EQ(clean["status"], nlohmann::json::array());
    EXPECT_EQ(clean["branch"], "main");
    EXPECT_EQ(awaitText("workspace_diff"), "");

    // One tracked file is changed and one new file is added, because status and diff treat them
    // differently.
    writeText(project / "README.md", "hello\nchanged\n");
    writeText(project / "notes.txt", "new\n");

    auto statusText = awaitText("workspace_status");
    // The escaped slash can be seen only in the raw text, since parsing turns "\/" back into "/".
    EXPECT_NE(statusText.find(R"(\/)"), std::string::npos) << "paths are written as peers write them";
    auto status = nlohmann::json::parse(statusText);
    EXPECT_EQ(status["isDirty"], true);
    ASSERT_EQ(status["status"].size(), 2u);
    // Git's short status has two columns and an unstaged change leaves the first one blank, so
    // only the end of the entry is compared.
    EXPECT_TRUE(status["status"][0].get<std::string>().ends_with("M README.md"));
    EXPECT_EQ(status["status"][1], "?? notes.txt");
    EXPECT_EQ(status["storybookRunning"], false);
    EXPECT_EQ(status["workspace"]["repositoryRoot"], project.string());
    EXPECT_EQ(status["workspace"]["storybookURL"], kSilentAddress);
    EXPECT_FALSE(status["workspace"].contains("repositoryRemote"));
    auto outdated = awaitAnswer("workspace_outdated");
    // Status embeds the same report that workspace_outdated gives by itself, and the two must
    // agree.
    EXPECT_EQ(status["outdated"], outdated);
    // The recovery hint is present even when nothing is outdated.
    EXPECT_EQ(outdated,
              nlohmann::json({{"outdatedCount", 0},
                              {"catalogIsStale", false},
                              {"staleComponentIds", nlohmann::json::array()},
                              {"orphanedStoryIds", nlohmann::json::array()},
                              {"staleDesignPageIds", nlohmann::json::array()},
                              {"designPageRecovery", "Call workspace_prepare_design_pages; follow its "
                                                     "configuration instructions if preview registration "
                                                     "fails."}}));

    auto diff = awaitText("workspace_diff");
    EXPECT_NE(diff.find("diff --git a/README.md b/README.md"), std::string::npos) << diff;
    EXPECT_NE(diff.find("\n+changed\n"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("notes.txt"), std::string::npos) << "untracked files are not in the diff";
}

TEST_F(WorkspaceToolsTest, DisconnectKeepsTheCanvasWithOrWithoutAConnection) {
    const std::string disconnected = "Disconnected this canvas from its repository and Storybook. Canvas "
                                     "contents are preserved; external servers are untouched.";
    // Disconnecting without a connection succeeds with the same words, so an agent may repeat the
    // call.
    EXPECT_EQ(awaitText("workspace_disconnect"), disconnected);

    addHost(project);
    // The frame is added before connecting, so it has to survive both the connection and its
    // removal.
    auto frame = document->addFrame("Kept");
    awaitAnswer("workspace_connect",
                {{"rootPath", project.string()}, {"storybookPath", ""}, {"storybookUrl", kSilentAddress}});
    ASSERT_TRUE(model.workspace().has_value());

    EXPECT_EQ(awaitText("workspace_disconnect"), disconnected);
    EXPECT_FALSE(model.workspace().has_value());
    EXPECT_TRUE(item(frame).has_value());
    // Unlike workspace_status and workspace_diff, this tool still answers without a connection and
    // counts zero.
    EXPECT_EQ(awaitAnswer("workspace_outdated")["outdatedCount"], 0);
}

} // namespace

} // namespace morvex::test
