#include "tests/agent/AgentConversationFixture.h"

#include <cstdlib>

namespace morvex {
namespace {

using nlohmann::json;
using test::AgentConversationFixture;

class AgentConversationLifecycleTest : public AgentConversationFixture {
  protected:
    static json endTurn(json send = json::array()) {
        return {{"on", "session/prompt"}, {"send", std::move(send)}, {"reply", {{"stopReason", "end_turn"}}}};
    }
    static json resumable() {
        return {{"mcpCapabilities", {{"http", true}}}, {"sessionCapabilities", {{"resume", json::object()}}}};
    }

    // Runs one turn, then ends the run as a closed tab would, keeping the session to resume.
    void finishOneTurnAndDisconnect() {
        ASSERT_TRUE(send("First"));
        ASSERT_TRUE(waitUntilIdle());
        conversation->disconnect(true);
    }

    // Each line of the dump is cut at its first equals sign, so `A=b=c` gives the value `b=c`, and
    // a line without one is passed over. Tests use `count` to check that a variable is absent,
    // since indexing the map would add an empty entry.
    std::map<std::string, std::string> adapterEnvironment() {
        std::map<std::string, std::string> variables;
        std::istringstream lines(test::readText(home.root() / "adapter-environment"));
        for (std::string line; std::getline(lines, line);)
            if (auto equals = line.find('='); equals != std::string::npos)
                variables[line.substr(0, equals)] = line.substr(equals + 1);
        return variables;
    }
};

// A launch that lacks a program is refused inside send: it returns false, the issue is set without
// pumping the queue, and the chosen provider is kept all the same. Claude needs its adapter, node
// and the claude program, hence its three cases.
TEST_F(AgentConversationLifecycleTest, AMissingProgramStopsTheLaunchWithItsSentence) {
    struct Case {
        std::string name;
        std::string removed;
        AgentProvider provider;
        std::string issue;
    };
    const std::vector<Case> cases = {
        {"no Claude Code adapter", "claude-agent-acp", AgentProvider::claude,
         "Install the Claude Code adapter from Setup, then try again."},
        {"no Codex adapter", "codex-acp", AgentProvider::codex,
         "Install the Codex adapter from Setup, then try again."},
        {"no node", "node", AgentProvider::claude, "Install Node.js, then try again."},
        {"no claude program", "claude", AgentProvider::claude,
         "Install Claude Code and sign in with Claude Code, then try again."},
    };
    script(handshake());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = home.root() / "kept";
        // The search list is the one folder `bin`, so moving a program out of it hides the
        // program. It goes back at the end of the case, which keeps exactly one program missing at
        // a time.
        std::filesystem::rename(bin / c.removed, kept);
        EXPECT_FALSE(send("Hi", std::nullopt, c.provider));
        EXPECT_FALSE(conversation->busy());
        EXPECT_EQ(conversation->issue(), c.issue);
        EXPECT_EQ(conversation->provider(), c.provider);
        std::filesystem::rename(kept, bin / c.removed);
    }
    EXPECT_TRUE(received("initialize").empty());
}

TEST_F(AgentConversationLifecycleTest, AProjectFolderThatIsGoneFailsTheLaunch) {
    script(handshake());
    std::filesystem::remove(project);
    EXPECT_FALSE(send("Hi"));
    ASSERT_TRUE(conversation->issue().has_value());
    EXPECT_NE(conversation->issue()->find(project.string()), std::string::npos);
}

TEST_F(AgentConversationLifecycleTest, TheAdapterGetsTheSearchListAndNoForeignKeys) {
    // The adapter's environment derives from that of the test process, so the variables are set
    // before the launch. MORVEX_KEPT is the control: its arrival shows that single keys are taken
    // out, not the whole environment.
    setenv("OPENAI_API_KEY", "sk-test", 1);
    setenv("CODEX_API_KEY", "codex-test", 1);
    setenv("CLAUDECODE", "1", 1);
    setenv("MORVEX_KEPT", "yes", 1);
    auto rules = json::array({
        {{"on", "initialize"}, {"reply", {{"protocolVersion", 1}}}},
        {{"on", "authentication/status"}, {"reply", {{"type", "chat-gpt"}}}},
        {{"on", "session/new"}, {"reply", {{"sessionId", "S1"}}}},
    });
    script(rules);

    conversation->prepare(AgentProvider::codex, project.string(), target);
    ASSERT_TRUE(waitForReceived("session/new"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(conversation->account(), "ChatGPT sign-in");
    auto codex = adapterEnvironment();
    EXPECT_EQ(codex["PATH"], bin.string());
    EXPECT_EQ(codex["MORVEX_KEPT"], "yes");
    EXPECT_EQ(codex.count("OPENAI_API_KEY"), 0u);
    EXPECT_EQ(codex.count("CODEX_API_KEY"), 0u);
    EXPECT_EQ(codex.count("CLAUDE_CODE_EXECUTABLE"), 0u);

    conversation->clearThread();
    conversation->prepare(AgentProvider::claude, project.string(), target);
    // The log still holds the first run's session/new, so a count of 2 waits for the second
    // adapter. Reading earlier could find the Codex run's environment.
    ASSERT_TRUE(waitForReceived("session/new", 2));
    auto claude = adapterEnvironment();
    EXPECT_EQ(claude["CLAUDE_CODE_EXECUTABLE"], (bin / "claude").string());
    // The filter depends on the provider: the Claude adapter loses CLAUDECODE but still gets the
    // OpenAI key that was withheld from Codex.
    EXPECT_EQ(claude.count("CLAUDECODE"), 0u);
    EXPECT_EQ(claude["OPENAI_API_KEY"], "sk-test");

    // The environment belongs to the whole test process, so variables left set would reach tests
    // that run later in it.
    for (auto name : {"OPENAI_API_KEY", "CODEX_API_KEY", "CLAUDECODE", "MORVEX_KEPT"})
        unsetenv(name);
}

// These launches succeed, so send returns true; the failure comes later as a reply and is seen
// only once the queue is pumped. The cases break off at different answers: the version, the
// sign-in type, a session id that is a number instead of a string, and an error to session/new.
TEST_F(AgentConversationLifecycleTest, HandshakeFailuresEndTheRunWithTheirSentence) {
    struct Case {
        std::string name;
        json rules;
        AgentProvider provider;
        std::string issue;
    };
    const std::vector<Case> cases = {
        {"another protocol version",
         {{{"on", "initialize"}, {"reply", {{"protocolVersion", 2}}}}},
         AgentProvider::claude,
         "This adapter uses an unsupported agent protocol version."},
        {"Codex signed in another way",
         {{{"on", "initialize"}, {"reply", {{"protocolVersion", 1}}}},
          {{"on", "authentication/status"}, {"reply", {{"type", "api-key"}}}}},
         AgentProvider::codex,
         "Sign in with ChatGPT using codex login, then try again."},
        {"no session id",
         {{{"on", "initialize"}, {"reply", {{"protocolVersion", 1}}}},
          {{"on", "session/new"}, {"reply", {{"sessionId", 5}}}}},
         AgentProvider::claude,
         "The agent did not return a session."},
        {"Claude Code asks for sign-in",
         {{{"on", "initialize"}, {"reply", {{"protocolVersion", 1}}}},
          {{"on", "session/new"}, {"error", {{"code", -32000}, {"message", "Authentication required"}}}}},
         AgentProvider::claude,
         "Authentication required\nUse Agent setup to copy the Claude Code sign-in command."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.rules);
        EXPECT_TRUE(send("Hi", std::nullopt, c.provider));
        ASSERT_TRUE(waitUntil([&] { return conversation->issue().has_value(); }));
        EXPECT_EQ(conversation->issue(), c.issue);
        EXPECT_FALSE(conversation->busy());
        conversation->clearThread();
    }
}

TEST_F(AgentConversationLifecycleTest, AnErrorReplyEndsTheTurnButKeepsTheSession) {
    auto rules = handshake();
    // The first prompt uses up this rule, which is limited to one use, so the second prompt falls
    // through to endTurn. The issue joins the error's message and its `data.details` with a line
    // break.
    rules.push_back(
        {{"on", "session/prompt"},
         {"times", 1},
         {"error",
          {{"code", -32603}, {"message", "Model overloaded"}, {"data", {{"details", "Retry later"}}}}}});
    rules.push_back(endTurn());
    script(rules);
    ASSERT_TRUE(send("One"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(conversation->issue(), "Model overloaded\nRetry later");
    ASSERT_TRUE(send("Two"));
    // Checked before the queue is pumped again: accepting a new message clears the old issue at
    // once.
    EXPECT_EQ(conversation->issue(), std::nullopt);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(received("initialize").size(), 1u);
    EXPECT_EQ(received("session/prompt").size(), 2u);
}

TEST_F(AgentConversationLifecycleTest, StoppingWhileConnectingWritesNoCancel) {
    script(json::array());
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitForReceived("initialize"));
    conversation->stop();
    EXPECT_EQ(conversation->issue(), "Connection stopped.");
    EXPECT_FALSE(conversation->busy());
    queue.runPending();
    EXPECT_TRUE(received("session/cancel").empty());
}

TEST_F(AgentConversationLifecycleTest, StoppingCancelsTheTurnAndEveryWaitingApproval) {
    auto permission = [](int id) {
        return json{{"id", id},
                    {"method", "session/request_permission"},
                    {"params",
                     {{"sessionId", "S1"},
                      {"toolCall", json::object()},
                      {"options", {{{"optionId", "ok"}, {"name", "OK"}}}}}}};
    };
    auto rules = handshake();
    // The prompt gets two permission requests but no reply, so the turn stays open until the
    // cancel rule answers it. `$id:session/prompt` stands for the id of the prompt request, which
    // the late result has to carry to end that turn.
    rules.push_back({{"on", "session/prompt"}, {"send", {permission(11), permission(12)}}});
    rules.push_back({{"on", "session/cancel"},
                     {"send", {{{"id", "$id:session/prompt"}, {"result", {{"stopReason", "cancelled"}}}}}}});
    script(rules);
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitUntil([&] { return conversation->approvals().size() == 2; }));

    // Stop works in two steps: the approvals are emptied immediately, while `stopping` stays true
    // until the agent's result for the prompt arrives.
    conversation->stop();
    EXPECT_TRUE(conversation->stopping());
    EXPECT_TRUE(conversation->approvals().empty());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(conversation->issue(), "Turn stopped.");
    EXPECT_FALSE(conversation->stopping());

    // The stand-in logs what it reads on its own schedule: wait for the last reply.
    ASSERT_TRUE(waitUntil([&] {
        auto logged = test::readJsonLines(log);
        return !logged.empty() && logged.back().value("id", json()) == json(12);
    }));
    auto lines = test::readJsonLines(log);
    // The last three lines are the cancel and then the answers to 11 and 12. The cancel is a
    // notification, so it has no id.
    std::vector<json> afterPrompt(lines.end() - 3, lines.end());
    EXPECT_EQ(afterPrompt[0]["method"], "session/cancel");
    EXPECT_EQ(afterPrompt[0]["params"], json({{"sessionId", "S1"}}));
    EXPECT_FALSE(afterPrompt[0].contains("id"));
    EXPECT_EQ(afterPrompt[1]["id"], 11);
    EXPECT_EQ(afterPrompt[1]["result"]["outcome"]["outcome"], "cancelled");
    EXPECT_EQ(afterPrompt[2]["id"], 12);
}

// Both limits are tested to the millisecond by moving the queue's clock: at the limit minus 1 ms
// the run is still busy, and the last millisecond ends it.
TEST_F(AgentConversationLifecycleTest, TimersEndARunThatHangs) {
    struct Case {
        std::string name;
        json rules;
        std::function<void(AgentConversation&)> act;
        std::chrono::milliseconds wait;
        std::string issue;
    };
    // One running tool call and then silence: the prompt has no reply and the script no rule for
    // the cancel, so only the timer can end the turn.
    auto silentPrompt = handshake();
    silentPrompt.push_back(
        {{"on", "session/prompt"},
         {"send",
          {update({{"sessionUpdate", "tool_call"}, {"toolCallId", "t"}, {"status", "in_progress"}})}}});
    const std::vector<Case> cases = {
        {"no answer to initialize", json::array(), [](AgentConversation&) {},
         AgentConversation::kConnectLimit, "The agent did not finish connecting. Try again."},
        {"no answer after Stop", silentPrompt, [](AgentConversation& c) { c.stop(); },
         AgentConversation::kStopGrace, "The agent session ended after Stop. Send a message to reconnect."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.rules);
        ASSERT_TRUE(send("Hi"));
        ASSERT_TRUE(waitForReceived(c.rules.empty() ? "initialize" : "session/prompt", 1));
        if (!c.rules.empty()) {
            // The transcript is published with a delay, so the clock is moved until the tool call
            // shows. This happens before Stop, so none of that time counts toward the grace
            // period; the connecting case skips it to keep its whole limit.
            ASSERT_TRUE(waitUntil([&] {
                queue.advance(AgentConversation::kTranscriptDelay);
                return !lastTurn().empty();
            }));
        }
        c.act(*conversation);
        queue.advance(c.wait - std::chrono::milliseconds(1));
        EXPECT_TRUE(conversation->busy());
        queue.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(conversation->busy());
        EXPECT_EQ(conversation->issue(), c.issue);
        if (!c.rules.empty()) {
            EXPECT_EQ(lastTurn(), (std::vector<std::string>{"tool: Tool |  | interrupted"}));
        }
        conversation->clearThread();
        std::filesystem::remove(log);
    }
}

TEST_F(AgentConversationLifecycleTest, AnAdapterThatExitsExplainsItselfIfItCan) {
    struct Case {
        std::string name;
        json exit;
        std::string issue;
    };
    // 5 + 2000 + 3 = 2008 characters, of which the issue keeps the last 1500: 1497 times `e` and
    // then `end`.
    const std::string longError = "start" + std::string(2000, 'e') + "end";
    const std::vector<Case> cases = {
        {"silent", {{"exit", 0}}, "The agent exited. Send a message to reconnect."},
        {"with an error", {{"stderr", "fatal: quota exceeded\n"}, {"exit", 1}}, "fatal: quota exceeded\n"},
        {"with a long error", {{"stderr", longError}, {"exit", 1}}, std::string(1497, 'e') + "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = handshake();
        json exitRule = c.exit;
        exitRule["on"] = "session/prompt";
        rules.push_back(exitRule);
        script(rules);
        ASSERT_TRUE(send("Hi"));
        ASSERT_TRUE(waitUntil([&] { return conversation->issue().has_value(); }));
        EXPECT_EQ(conversation->issue(), c.issue);
        EXPECT_FALSE(conversation->busy());
        conversation->clearThread();
    }
}

TEST_F(AgentConversationLifecycleTest, WhatAnEndedRunSaysAfterwardsChangesNothing) {
    auto rules = handshake();
    rules.push_back({{"on", "session/prompt"}, {"send", {chunk("late")}}});
    script(rules);
    // Connecting first gets the handshake's deliveries out of the queue, so the count taken below
    // grows only by what the prompt causes.
    conversation->prepare(AgentProvider::claude, project.string(), target);
    ASSERT_TRUE(waitForReceived("session/new"));
    ASSERT_TRUE(waitUntilIdle());
    // From here nothing runs the queue: the prompt's write completion and
    // the chunk are posted, not delivered, when the run ends.
    std::size_t before = queue.pendingCount();
    ASSERT_TRUE(send("Hi"));
    // The helper waits for more than its baseline, so `before + 1` requires two new items.
    // Starting from 0, a count of 1 could be the write completion alone; the chunk makes it 2.
    ASSERT_TRUE(waitForPostedDelivery(before + 1));
    conversation->disconnect(false);
    queue.advance(AgentConversation::kTranscriptDelay);
    EXPECT_TRUE(lastTurn().empty());
}

TEST_F(AgentConversationLifecycleTest, RequestIdsKeepRisingAcrossRuns) {
    auto rules = handshake();
    rules.push_back(endTurn());
    script(rules);
    finishOneTurnAndDisconnect();
    conversation->clearThread();
    std::filesystem::remove(log);
    ASSERT_TRUE(send("Again"));
    ASSERT_TRUE(waitForReceived("initialize"));
    // The first run used ids 1 to 3 for initialize, session/new and session/prompt, so the next
    // process starts at 4. With ids reused, a late reply to an ended run could be matched with a
    // new request.
    EXPECT_EQ(received("initialize").at(0)["id"], 4);
}

TEST_F(AgentConversationLifecycleTest, AnAgentThatCanResumeGetsItsSessionBack) {
    auto rules = handshake(resumable());
    // The id in this reply is a decoy: the conversation must go on using S1, the one it asked to
    // resume.
    rules.push_back({{"on", "session/resume"}, {"reply", {{"sessionId", "IGNORED"}}}});
    rules.push_back(endTurn());
    script(rules);
    finishOneTurnAndDisconnect();

    auto elsewhere = home.root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_TRUE(conversation->send("Second", AgentProvider::claude, elsewhere.string(), target));
    ASSERT_TRUE(waitForReceived("session/prompt", 2));
    ASSERT_TRUE(waitUntilIdle());
    auto resume = received("session/resume");
    ASSERT_EQ(resume.size(), 1u);
    // The resumed thread goes on in its own folder.
    EXPECT_EQ(resume[0]["params"]["cwd"], project.string());
    EXPECT_EQ(resume[0]["params"]["sessionId"], "S1");
    EXPECT_EQ(resume[0]["params"]["mcpServers"].size(), 1u);
    auto second = received("session/prompt").at(1)["params"];
    EXPECT_EQ(second["sessionId"], "S1");
    // A resumed session already has the context from its first prompt, so only the new text is
    // sent.
    EXPECT_EQ(second["prompt"][0]["text"], "Second");
    EXPECT_EQ(received("session/new").size(), 1u);
}

TEST_F(AgentConversationLifecycleTest, ASessionThatCannotBeResumedIsReplacedByANewOne) {
    struct Case {
        std::string name;
        json capabilities;
        json resumeRule;
        std::size_t resumesAsked;
    };
    const std::vector<Case> cases = {
        {"the agent cannot resume", {{"mcpCapabilities", {{"http", true}}}}, json::object(), 0},
        {"the agent no longer knows the session",
         resumable(),
         {{"on", "session/resume"}, {"error", {{"code", -32002}, {"message", "Session not found"}}}},
         1},
    };
    // threads() is read below, so the conversation is attached and its history loaded before the
    // first case.
    conversation->attach(Uuid::random());
    ASSERT_TRUE(waitUntil([&] { return !conversation->historyLoading(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run is a new adapter process, with the session id its script gives.
        auto run = [&](const std::string& session) {
            auto rules = handshake(c.capabilities, {{"sessionId", session}});
            if (!c.resumeRule.empty()) rules.push_back(c.resumeRule);
            rules.push_back(endTurn());
            script(rules);
        };
        run("S1");
        finishOneTurnAndDisconnect();
        EXPECT_EQ(conversation->threads().at(0).sessionID, "S1");
        // Rules apply to the next launch, so these serve the reconnect that the following send
        // causes.
        run("S2");

        ASSERT_TRUE(send("Second"));
        ASSERT_TRUE(waitForReceived("session/prompt", 2));
        ASSERT_TRUE(waitUntilIdle());
        // A refused resume is not shown to the user: the conversation falls back to session/new
        // for the same message and reports no issue.
        EXPECT_EQ(conversation->issue(), std::nullopt);
        EXPECT_EQ(received("session/resume").size(), c.resumesAsked);
        auto second = received("session/prompt").at(1)["params"];
        EXPECT_EQ(second["sessionId"], "S2");
        // A new session needs its context again, and what the thread said so far.
        EXPECT_EQ(
            second["prompt"][0]["text"],
            "Use the configured morvex_canvas MCP tools for canvas work. " + target +
                "\n\nThis conversation continues an earlier session that could not be resumed. What was "
                "said so far:\nPerson: First\n\nSecond");
        // What is saved now is the session that can be resumed.
        EXPECT_EQ(conversation->threads().at(0).sessionID, "S2");
        // The prompt and resume counts above are per case, so the thread and the log both start
        // afresh.
        conversation->clearThread();
        std::filesystem::remove(log);
    }
}

} // namespace
} // namespace morvex
