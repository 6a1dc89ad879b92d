/*
 * Runs whole conversations against a separate agent process that speaks ACP, started by a launcher
 * in the place of the Claude Code adapter. SetUp prepares a temporary home and names, in the
 * environment, the log in which the peer records what it receives. The tests drive the
 * conversation on a GLib queue and compare both its state and that log. The agent answers in its
 * own time, so a test waits for a condition before it checks the results. A turn that asks for
 * approval goes on only after the test has decided.
 */
#include "agent/AgentConnectionPrompt.h"
#include "agent/AgentConversation.h"
#include "agent/AgentHistory.h"
#include "platform/GLibMainQueue.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvex {
namespace {

using nlohmann::json;
using test::spinUntilWithin;

// The agent that tests/peers/install.sh installs: built on the official ACP
// SDK and started as the Claude Code adapter.
const std::filesystem::path kAgentPeer = morvex::test::sourcePath("tests/peers/acp-agent");

// The conversation is declared last and so would be destroyed before the queue and the home it
// works with; TearDown lets go of it earlier still.
class AgentConversationE2ETest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing peer is
        // reported once with its remedy.
        ASSERT_TRUE(std::filesystem::exists(kAgentPeer / "node_modules/@agentclientprotocol/sdk"))
            << "The ACP peer is not installed: run tests/peers/install.sh";
        bin = home.root() / "bin";
        project = home.root() / "project";
        log = home.root() / "peer.jsonl";
        std::filesystem::create_directories(project);
        // With exec, Node.js takes the place of the shell, so the process that was started is the
        // agent itself and not a parent of it.
        test::writeExecutable(bin / "claude-agent-acp",
                              "#!/bin/sh\nexec node \"" + (kAgentPeer / "agent.js").string() + "\"\n");
        // Only its presence matters: the peer needs no account.
        test::writeExecutable(bin / "claude", "#!/bin/sh\nexit 0\n");
        // A process gets its environment when it starts, so this has to be set before the first
        // prompt launches the peer.
        setenv("MORVEX_PEER_LOG", log.c_str(), 1);
        searchPaths =
            AgentConversation::executablePaths({{"PATH", bin.string()}, {"HOME", home.root().string()}});
        // The bin folder holds only the two launchers, so Node.js has to be found in another of
        // the search paths.
        ASSERT_TRUE(AgentConversation::resolve("node", searchPaths).has_value()) << "the peer needs Node.js";
    }

    void TearDown() override {
        // The conversation goes first so that it can add no more work, then the history work is
        // waited for while the temporary home still exists. The variables belong to the whole test
        // process and would otherwise reach the next test.
        conversation.reset();
        AgentHistory::waitForPendingWork();
        for (auto name : {"MORVEX_PEER_LOG", "MORVEX_PEER_HTTP_MCP", "MORVEX_PEER_RESUME"})
            unsetenv(name);
    }

    // A conversation as a tab builds it, bound to the document.
    void open() {
        // Attaching starts loading the saved thread. The wait makes sure that title and turns show
        // what was on disk before the test goes on.
        conversation =
            AgentConversation::create(queue, searchPaths, AgentConversation::defaultHistoryDirectory());
        conversation->attach(document);
        ASSERT_TRUE(spinUntilWithin([&] { return !conversation->historyLoading(); }));
    }

    bool send(const std::string& text, const std::optional<AgentCanvasSelection>& selection = std::nullopt) {
        return conversation->send(text, AgentProvider::claude, project.string(),
                                  agentConnectionPrompt(document, true), selection);
    }

    // Reads the whole log anew on each call and returns only the params, in the order of arrival.
    // A line without a method, such as an answer, matches no name.
    std::vector<json> received(const std::string& method) {
        std::vector<json> found;
        for (auto& line : test::readJsonLines(log))
            if (line["method"] == method) found.push_back(line["params"]);
        return found;
    }

    // Flattens each entry to "kind: title | text | status" so that a turn can be compared as plain
    // strings. An empty status leaves the line ending in "| ". The prompt is kept apart from the
    // entries and does not appear.
    std::vector<std::string> lastTurn() {
        std::vector<std::string> lines;
        if (conversation->turns().empty()) return lines;
        for (const auto& entry : conversation->turns().back().entries)
            lines.push_back(std::string(rawValue(entry.kind)) + ": " + entry.title + " | " + entry.text +
                            " | " + entry.status);
        return lines;
    }

    // What opens the first prompt of a session when the agent accepts the canvas endpoint over
    // HTTP. Without that endpoint only the connection prompt is sent, as the second test checks.
    std::string context() const {
        return "Use the configured morvex_canvas MCP tools for canvas work. " +
               agentConnectionPrompt(document, true);
    }

    test::TempHome home;
    GLibMainQueue queue;
    Uuid document = Uuid::random();
    std::filesystem::path bin;
    std::filesystem::path project;
    std::filesystem::path log;
    std::vector<std::string> searchPaths;
    std::shared_ptr<AgentConversation> conversation;
};

// One thread goes through handshake, approval, configuration, stop, saving and resuming. The log
// is never cleared on the way, so at(0), at(1) and at(2) are the first, second and third prompt of
// the whole test, and a prompt added in between shifts the later ones.
TEST_F(AgentConversationE2ETest, AWholeTurnWithTheRealAgent) {
    open();
    AgentCanvasSelection button{Uuid::random(), "Button"};
    ASSERT_TRUE(send("Make the button blue", button));

    // Handshake: the canvas endpoint is handed over, the context goes first.
    ASSERT_TRUE(spinUntilWithin([&] { return !conversation->approvals().empty(); }));
    auto initialize = received("initialize");
    ASSERT_EQ(initialize.size(), 1u);
    EXPECT_EQ(initialize[0]["clientInfo"], json({{"name", "morvex"}, {"version", "1"}}));
    auto session = received("session/new").at(0);
    EXPECT_EQ(session["cwd"], project.string());
    EXPECT_EQ(session["mcpServers"], json::parse(R"([{"type":"http","name":"morvex_canvas",
        "url":"http://127.0.0.1:7357/mcp","headers":[]}])"));
    EXPECT_EQ(received("session/prompt").at(0)["prompt"][0]["text"],
              context() + "\n\nCanvas selection: Button (ID " + button.id.toString() +
                  ").\n\nMake the button blue");

    // Streamed chunks and the tool call reach the transcript within a batch.
    ASSERT_TRUE(spinUntilWithin([&] { return lastTurn().size() == 2; }));
    EXPECT_EQ(lastTurn(), (std::vector<std::string>{"reply: Claude Code | Hello from the agent. | ",
                                                    "tool: Read file | README.md | pending"}));
    auto approval = conversation->approvals().at(0);
    EXPECT_EQ(approval.title, "Read file");
    EXPECT_EQ(approval.detail, "cat README.md");
    ASSERT_EQ(approval.options.size(), 2u);

    // The first option allows and the second rejects; the peer names the choice in its closing
    // reply.
    conversation->decide(approval, approval.options[0]);
    ASSERT_TRUE(spinUntilWithin([&] { return !conversation->busy(); }));
    EXPECT_EQ(conversation->issue(), std::nullopt);
    EXPECT_EQ(lastTurn(), (std::vector<std::string>{"reply: Claude Code | Hello from the agent. | ",
                                                    "tool: Read file | README.md | completed",
                                                    "reply: Claude Code | Done: allow. | "}));
    EXPECT_TRUE(conversation->turns().back().prompt.elapsed.has_value());

    // The session's options, groups flattened; a change waits for the agent.
    ASSERT_EQ(conversation->configuration().size(), 2u);
    // This is a copy, so it keeps the old value after the change; the wait below therefore asks
    // the conversation again.
    auto model = conversation->configuration()[0];
    EXPECT_EQ(model.selectionTitle(), "Fast");
    auto effort = conversation->configuration()[1];
    EXPECT_EQ(effort.category, "thought_level");
    EXPECT_EQ(effort.options,
              (std::vector<InspectorOption>{{"low", "Low"}, {"medium", "Medium"}, {"high", "High"}}));
    conversation->setConfiguration(model, "deep");
    ASSERT_TRUE(spinUntilWithin([&] { return conversation->configuration().at(0).value == "deep"; }));

    // Stop: the agent is told, ends its turn as cancelled, the session stays.
    ASSERT_TRUE(send("please wait for me"));
    // The stop has to meet a running turn, so the test first waits until the peer has the prompt.
    ASSERT_TRUE(spinUntilWithin([&] { return received("session/prompt").size() == 2; }));
    conversation->stop();
    EXPECT_TRUE(conversation->stopping());
    ASSERT_TRUE(spinUntilWithin([&] { return !conversation->busy(); }));
    EXPECT_EQ(conversation->issue(), "Turn stopped.");
    EXPECT_EQ(received("session/cancel").size(), 1u);
    // The context went out with the first prompt of the session, so this one carries the text
    // alone.
    EXPECT_EQ(received("session/prompt").at(1)["prompt"][0]["text"], "please wait for me");

    // The thread is on disk, private, and reads back as it is.
    AgentHistory::waitForPendingWork();
    auto file = AgentConversation::defaultHistoryDirectory() / document.toString() /
                (conversation->threadID().toString() + ".json");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto saved = AgentHistory::read(*conversation->historyURL()).value();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "Make the button blue");
    EXPECT_EQ(saved[0].provider, AgentProvider::claude);
    // Two prompts, plus the two replies and the tool call of the first turn. The stopped turn
    // added nothing but its prompt.
    EXPECT_EQ(saved[0].entries.size(), 5u);
    const std::string sessionID = saved[0].sessionID.value();
    EXPECT_EQ(sessionID, received("session/prompt").at(0)["sessionId"]);

    // Reopening the document brings the thread back; its next prompt resumes.
    conversation.reset();
    // A new object has nothing in memory, so what it shows must come from the saved file.
    open();
    EXPECT_EQ(conversation->title(), "Make the button blue");
    EXPECT_EQ(conversation->turns().size(), 2u);
    ASSERT_TRUE(send("And the border"));
    ASSERT_TRUE(spinUntilWithin([&] { return !conversation->approvals().empty(); }));
    auto resumed = received("session/resume");
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0]["sessionId"], sessionID);
    EXPECT_EQ(received("session/prompt").at(2)["sessionId"], sessionID);
    // A resumed session still knows the context, so neither that nor a recap is sent again.
    EXPECT_EQ(received("session/prompt").at(2)["prompt"][0]["text"], "And the border");
    conversation->decide(conversation->approvals()[0], conversation->approvals()[0].options[1]);
    ASSERT_TRUE(spinUntilWithin([&] { return !conversation->busy(); }));
    EXPECT_EQ(lastTurn().back(), "reply: Claude Code | Done: reject. | ");
}

TEST_F(AgentConversationE2ETest, ASessionTheAgentCannotResumeGoesOnInANewOne) {
    struct Case {
        std::string name;
        std::string resume;
        std::size_t resumesAsked;
    };
    // An agent that does not offer resuming is never asked, hence 0 requests; one that offers it
    // and then refuses has been asked once. Both must end in a new session.
    const std::vector<Case> cases = {
        {"the agent does not resume", "unsupported", 0},
        {"the agent refuses to resume", "reject", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document keeps the thread of the previous case from being loaded, and removing the
        // log lets the indexes below count from this case.
        document = Uuid::random();
        std::filesystem::remove(log);
        setenv("MORVEX_PEER_RESUME", c.resume.c_str(), 1);
        // The peer now declines MCP over HTTP, so the server list is empty and the prompt does not
        // mention the canvas tools.
        setenv("MORVEX_PEER_HTTP_MCP", "0", 1);
        open();
        ASSERT_TRUE(send("First"));
        ASSERT_TRUE(spinUntilWithin([&] { return !conversation->approvals().empty(); }));
        EXPECT_EQ(received("session/new").at(0)["mcpServers"], json::array());
        EXPECT_EQ(received("session/prompt").at(0)["prompt"][0]["text"],
                  agentConnectionPrompt(document, true) + "\n\nFirst");
        conversation->decide(conversation->approvals()[0], conversation->approvals()[0].options[0]);
        ASSERT_TRUE(spinUntilWithin([&] { return !conversation->busy(); }));

        conversation.reset();
        open();
        ASSERT_TRUE(send("Second"));
        ASSERT_TRUE(spinUntilWithin([&] { return !conversation->approvals().empty(); }));
        // Falling back to a new session is not reported as an issue.
        EXPECT_EQ(conversation->issue(), std::nullopt);
        EXPECT_EQ(received("session/resume").size(), c.resumesAsked);
        // One session for the first prompt and one after the resume did not work; the log spans
        // both conversations.
        EXPECT_EQ(received("session/new").size(), 2u);
        // The new session is told what the thread said before.
        const std::string second = received("session/prompt").at(1)["prompt"][0]["text"];
        EXPECT_TRUE(second.starts_with(agentConnectionPrompt(document, true) +
                                       "\n\nThis conversation continues an earlier session"))
            << second;
        // The earlier prompt is retold on a line of its own, and the new prompt closes the text
        // after a blank line.
        EXPECT_NE(second.find("\nPerson: First\n"), std::string::npos) << second;
        EXPECT_TRUE(second.ends_with("\n\nSecond")) << second;
        conversation->decide(conversation->approvals()[0], conversation->approvals()[0].options[0]);
        ASSERT_TRUE(spinUntilWithin([&] { return !conversation->busy(); }));
        // Ends this conversation before the next case removes the log and changes the environment.
        conversation.reset();
    }
}

} // namespace
} // namespace morvex
