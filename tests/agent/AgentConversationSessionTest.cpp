#include "tests/agent/AgentConversationFixture.h"

namespace morvex {
namespace {

using nlohmann::json;
using test::AgentConversationFixture;

class AgentConversationSessionTest : public AgentConversationFixture {
  protected:
    // A handshake whose prompts the rules after it answer.
    void scriptWithPrompt(const json& promptRule,
                          const json& capabilities = {{"mcpCapabilities", {{"http", true}}}},
                          const json& session = json::object()) {
        auto rules = handshake(capabilities, session);
        rules.push_back(promptRule);
        script(rules);
    }
    static json endTurn(json send = json::array()) {
        return {{"on", "session/prompt"}, {"send", std::move(send)}, {"reply", {{"stopReason", "end_turn"}}}};
    }
};

TEST_F(AgentConversationSessionTest, TheFirstPromptCarriesTheContextThenTheSelectionThenTheText) {
    scriptWithPrompt(endTurn());
    AgentCanvasSelection button{*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Button"};
    ASSERT_TRUE(send("Make it blue", button));
    EXPECT_TRUE(conversation->busy());
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(send("Make it red"));
    ASSERT_TRUE(waitForReceived("session/prompt", 2));
    ASSERT_TRUE(waitUntilIdle());

    auto initialize = received("initialize").at(0);
    // Request ids count up over the connection: initialize 1, session/new 2, the two prompts 3 and
    // 4. The whole message is compared, so an added member would fail the test.
    EXPECT_EQ(initialize, json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{
        "protocolVersion":1,"clientCapabilities":{},"clientInfo":{"name":"morvex","version":"1"}}})"));
    auto session = received("session/new").at(0);
    EXPECT_EQ(session["id"], 2);
    EXPECT_EQ(session["params"], json({{"cwd", project.string()},
                                       {"mcpServers", json::parse(R"([{"type":"http","name":"morvex_canvas",
                                            "url":"http://127.0.0.1:7357/mcp","headers":[]}])")}}));
    auto prompts = received("session/prompt");
    EXPECT_EQ(prompts[0]["params"]["sessionId"], "S1");
    // In the raw string `\n` is a JSON escape that the parser turns into a line break. The target
    // is spliced in unescaped, which works as long as it holds no quotes, backslashes or control
    // characters.
    EXPECT_EQ(
        prompts[0]["params"]["prompt"],
        json::parse(
            R"([{"type":"text","text":"Use the configured morvex_canvas MCP tools for canvas work. )" +
            target +
            R"(\n\nCanvas selection: Button (ID 0F8FAD5B-D9CB-469F-A165-70867728950E).\n\nMake it blue"}])"));
    // The session already has the context and this message has no selection, so the prompt is the
    // bare text.
    EXPECT_EQ(prompts[1]["params"]["prompt"][0]["text"], "Make it red");
    EXPECT_EQ(prompts[1]["id"], 4);

    // The transcript keeps the typed text apart from what was sent: the context block is left out,
    // and the selection is held as a name and an item id.
    const auto& first = conversation->turns().at(0).prompt;
    EXPECT_EQ(first.title, "You");
    EXPECT_EQ(first.text, "Make it blue");
    EXPECT_EQ(first.context, "Button");
    EXPECT_EQ(first.canvasItemID, button.id);
    EXPECT_TRUE(first.elapsed.has_value());
    EXPECT_EQ(conversation->account(), "Local sign-in");
    EXPECT_EQ(conversation->issue(), std::nullopt);
}

TEST_F(AgentConversationSessionTest, AnAgentWithoutHttpMcpGetsNoServersAndOnlyTheTarget) {
    // Empty capabilities mean no HTTP support for MCP. The server list is then an empty array
    // instead of a missing member, and the sentence about the canvas tools is left out of the
    // context, since the agent has none to use.
    scriptWithPrompt(endTurn(), json::object());
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitForReceived("session/prompt"));
    EXPECT_EQ(received("session/new").at(0)["params"]["mcpServers"], json::array());
    EXPECT_EQ(received("session/prompt").at(0)["params"]["prompt"][0]["text"], target + "\n\nHi");
}

TEST_F(AgentConversationSessionTest, AnEndpointThatCouldNotListenIsNotHandedToTheAgentAndTheNoticeSaysWhy) {
    // Set before the launch, because the answer decides what session/new offers. The script does
    // announce HTTP support, so the empty server list below can only come from this problem.
    conversation->setMcpEndpointProblem([] { return std::optional<std::string>("Port 7357 is taken."); });
    scriptWithPrompt(endTurn());
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitForReceived("session/prompt"));
    EXPECT_EQ(received("session/new").at(0)["params"]["mcpServers"], json::array());
    EXPECT_EQ(received("session/prompt").at(0)["params"]["prompt"][0]["text"], target + "\n\nHi")
        << "no advice to use tools it was not given";
    EXPECT_EQ(conversation->mcpNotice(), "Port 7357 is taken.");
}

TEST_F(AgentConversationSessionTest, StreamedUpdatesBecomeRepliesAndTools) {
    auto toolCall = update({{"sessionUpdate", "tool_call"},
                            {"toolCallId", "t1"},
                            {"title", "Edit file"},
                            {"kind", "edit"},
                            {"status", "in_progress"},
                            {"content", {{{"type", "diff"}, {"path", "/src/App.tsx"}}}}});
    // The chunks a, b and c join into one reply; a tool entry closes it, so d and e start replies
    // of their own. The update for t1 changes its entry in place, and its empty content leaves the
    // path as it was. t2 was never announced, so its update creates an entry with the default
    // title and status.
    scriptWithPrompt(endTurn({
        chunk("a"),
        chunk("b"),
        chunk("c"),
        toolCall,
        chunk("d"),
        update({{"sessionUpdate", "tool_call_update"},
                {"toolCallId", "t1"},
                {"status", "completed"},
                {"content", json::array()}}),
        update({{"sessionUpdate", "tool_call_update"}, {"toolCallId", "t2"}}),
        chunk("e"),
        update({{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", "other"}}}},
               "S2"),
        update({{"sessionUpdate", "plan"}, {"entries", json::array()}}),
        update({{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "image"}}}}),
        update({{"content", "no kind"}}),
    }));
    ASSERT_TRUE(send("Edit the app"));
    ASSERT_TRUE(waitUntilIdle());
    // The last four updates leave no trace here: a chunk of another session, a plan, an image and
    // an update without a kind.
    EXPECT_EQ(lastTurn(), (std::vector<std::string>{
                              "reply: Claude Code | abc | ",
                              "tool: Edit file | /src/App.tsx | completed",
                              "reply: Claude Code | d | ",
                              "tool: Tool |  | pending",
                              "reply: Claude Code | e | ",
                          }));
    EXPECT_EQ(conversation->turns().back().entries[1].toolKind, "edit");
    EXPECT_EQ(conversation->issue(), std::nullopt);
}

TEST_F(AgentConversationSessionTest, TranscriptUpdatesArePublishedAtMostEveryFiftyMilliseconds) {
    json burst = json::array();
    for (int i = 0; i < 10; ++i)
        burst.push_back(chunk(std::to_string(i)));
    // The permission request marks the end of the burst.
    burst.push_back({{"id", 1},
                     {"method", "session/request_permission"},
                     {"params",
                      {{"sessionId", "S1"},
                       {"toolCall", json::object()},
                       {"options", {{{"optionId", "ok"}, {"name", "OK"}}}}}}});
    scriptWithPrompt({{"on", "session/prompt"}, {"send", burst}});
    ASSERT_TRUE(send("Count"));
    // The subscription starts once the turn exists, so the publication that added it is not
    // counted.
    ASSERT_TRUE(waitUntil([&] { return conversation->turns().size() == 1; }));

    int published = 0;
    auto subscription = conversation->observe([&](auto change) {
        if (change == AgentConversation::Published::turns) ++published;
    });
    // Messages are handled in the order they arrive, so a visible approval means that all ten
    // chunks were taken in. Approvals do not wait for the transcript delay.
    ASSERT_TRUE(waitUntil([&] { return !conversation->approvals().empty(); }));
    EXPECT_EQ(published, 0);
    // Nothing was published while the clock stood still; one step of the delay yields a single
    // publication with all ten digits.
    queue.advance(AgentConversation::kTranscriptDelay);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(lastTurn(), (std::vector<std::string>{"reply: Claude Code | 0123456789 | "}));
}

TEST_F(AgentConversationSessionTest, PermissionRequestsWaitForTheUsersAnswer) {
    auto request = [](json id, json params) {
        return json{
            {"id", std::move(id)}, {"method", "session/request_permission"}, {"params", std::move(params)}};
    };
    json options = {{{"optionId", "allow"}, {"name", "Allow"}}, {{"optionId", "deny"}, {"name", "Deny"}}};
    // Two of the eight messages become approvals, ids 0 and `p-2`. Four are answered at once: 3
    // offers no options, 4 names another session, and 7 and `t-1` ask for methods the client does
    // not support. The two without an id are notifications in JSON-RPC, so they get no answer.
    scriptWithPrompt(
        {{"on", "session/prompt"},
         {"send",
          {
              request(0, {{"sessionId", "S1"},
                          {"toolCall", {{"title", "Run npm test"}, {"rawInput", {{"command", "npm test"}}}}},
                          {"options", options}}),
              request("p-2", {{"sessionId", "S1"}, {"toolCall", json::object()}, {"options", options}}),
              request(3, {{"sessionId", "S1"}, {"toolCall", json::object()}, {"options", json::array()}}),
              request(4, {{"sessionId", "S9"}, {"toolCall", json::object()}, {"options", options}}),
              {{"method", "session/request_permission"}, {"params", {{"sessionId", "S1"}}}},
              {{"id", 7}, {"method", "fs/read_text_file"}, {"params", {{"path", "/etc/passwd"}}}},
              {{"id", "t-1"}, {"method", "terminal/create"}, {"params", json::object()}},
              {{"method", "fs/read_text_file"}, {"params", json::object()}},
          }}});
    ASSERT_TRUE(send("Test it"));
    ASSERT_TRUE(waitUntil([&] { return conversation->approvals().size() == 2; }));
    ASSERT_TRUE(waitForReceived("answer", 4));

    auto approvals = conversation->approvals();
    // Zero is a valid id and must not be taken for a missing one. Ids also keep their type, number
    // or string, because the answer has to repeat them exactly.
    EXPECT_EQ(approvals[0].id, JsonRpcId(std::int64_t{0}));
    EXPECT_EQ(approvals[0].title, "Run npm test");
    EXPECT_EQ(approvals[0].detail, "npm test");
    EXPECT_EQ(approvals[0].options,
              (std::vector<AgentConversation::Approval::Option>{{"allow", "Allow"}, {"deny", "Deny"}}));
    EXPECT_EQ(approvals[1].id, JsonRpcId(std::string("p-2")));
    EXPECT_EQ(approvals[1].title, "Allow tool use?");

    // The second decision on the same approval has no effect: the first one removed it, and only
    // `deny` is among the answers below. Taking the later request first shows that approvals can
    // be settled out of order.
    conversation->decide(approvals[1], approvals[1].options[1]);
    conversation->decide(approvals[1], approvals[1].options[0]);
    conversation->decide(conversation->approvals().at(0), conversation->approvals().at(0).options[0]);
    EXPECT_TRUE(conversation->approvals().empty());
    ASSERT_TRUE(waitForReceived("answer", 6));

    std::vector<json> answers;
    for (auto answer : received("answer")) {
        answer.erase("jsonrpc");
        answers.push_back(answer);
    }
    // The order is that of answering, not of asking: the four automatic answers, then `p-2` and
    // last 0, as decided above.
    EXPECT_EQ(
        answers,
        (std::vector<json>{
            json::parse(R"({"id":3,"result":{"outcome":{"outcome":"cancelled"}}})"),
            json::parse(R"({"id":4,"result":{"outcome":{"outcome":"cancelled"}}})"),
            json::parse(R"({"id":7,"error":{"code":-32601,"message":"Unsupported client request"}})"),
            json::parse(R"({"id":"t-1","error":{"code":-32601,"message":"Unsupported client request"}})"),
            json::parse(R"({"id":"p-2","result":{"outcome":{"outcome":"selected","optionId":"deny"}}})"),
            json::parse(R"({"id":0,"result":{"outcome":{"outcome":"selected","optionId":"allow"}}})"),
        }));
}

TEST_F(AgentConversationSessionTest, StopReasonsOtherThanTheEndOfATurnAreShown) {
    struct Case {
        json reason;
        std::optional<std::string> issue;
    };
    const std::vector<Case> cases = {
        {"end_turn", std::nullopt},
        {"max_turn_requests", "Turn ended (max turn requests)."},
        {"refusal", "Turn ended (refusal)."},
        {"cancelled", "Turn stopped."},
        {nullptr, std::nullopt},
    };
    json rules = handshake();
    // Each rule works once, so the turns use them up in order: the third message, for example,
    // gets `refusal`.
    for (const auto& c : cases)
        rules.push_back({{"on", "session/prompt"}, {"times", 1}, {"reply", {{"stopReason", c.reason}}}});
    script(rules);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.dump());
        ASSERT_TRUE(send("Go"));
        ASSERT_TRUE(waitUntilIdle());
        // A reason without a sentence of its own is shown with its underscores as spaces:
        // `max_turn_requests` gives `max turn requests`. A null reason counts as a normal end. An
        // issue from the turn before does not linger, since send clears it.
        EXPECT_EQ(conversation->issue(), c.issue);
    }
}

TEST_F(AgentConversationSessionTest, OptionsComeWithTheSessionAndStayDuringATurn) {
    json options = json::array(
        {{{"id", "model"},
          {"name", "Model"},
          {"category", "model"},
          {"currentValue", "fast"},
          {"options", {{{"value", "fast"}, {"name", "Fast"}}, {{"value", "deep"}, {"name", "Deep"}}}}}});
    scriptWithPrompt({{"on", "session/prompt"}}, {{"mcpCapabilities", {{"http", true}}}},
                     {{"configOptions", options}});
    conversation->prepare(AgentProvider::claude, project.string(), target);
    ASSERT_TRUE(waitUntil([&] { return !conversation->configuration().empty() && !conversation->busy(); }));
    EXPECT_TRUE(conversation->turns().empty());
    EXPECT_EQ(conversation->configuration().at(0).value, "fast");

    ASSERT_TRUE(send("A turn that never ends"));
    // Asked for during a turn, the change is dropped and not put off: even after the run has
    // ended, the log shows no such request.
    conversation->setConfiguration(conversation->configuration().at(0), "deep");
    ASSERT_TRUE(waitForReceived("session/prompt"));
    conversation->stop();
    // The script has no rule for the cancel, so the turn ends only when the grace period has
    // passed.
    queue.advance(AgentConversation::kStopGrace);
    EXPECT_TRUE(received("session/set_config_option").empty());
}

TEST_F(AgentConversationSessionTest, ChangingAnOptionWaitsForTheAgentsAnswer) {
    auto options = [](const std::string& model) {
        return json::array(
            {{{"id", "model"},
              {"name", "Model"},
              {"category", "model"},
              {"currentValue", model},
              {"options", {{{"value", "fast"}, {"name", "Fast"}}, {{"value", "deep"}, {"name", "Deep"}}}}}});
    };
    auto rules = handshake({{"mcpCapabilities", {{"http", true}}}}, {{"configOptions", options("fast")}});
    rules.push_back({{"on", "session/set_config_option"}, {"reply", {{"configOptions", options("deep")}}}});
    rules.push_back(
        {{"on", "session/prompt"},
         {"send",
          {update({{"sessionUpdate", "config_option_update"},
                   {"configOptions", json::array({options("fast")[0],
                                                  {{"id", "x"},
                                                   {"name", "X"},
                                                   {"category", "other"},
                                                   {"currentValue", "a"},
                                                   {"options", {{{"value", "a"}, {"name", "A"}}}}}})}})}},
         {"reply", {{"stopReason", "end_turn"}}}});
    script(rules);
    conversation->prepare(AgentProvider::claude, project.string(), target);
    ASSERT_TRUE(waitUntil([&] { return !conversation->configuration().empty() && !conversation->busy(); }));

    auto model = conversation->configuration().at(0);
    // Choosing the value already set sends nothing, so only the change to `deep` is logged. The
    // shown value does not move until the agent's reply brings the new list.
    conversation->setConfiguration(model, "fast");
    conversation->setConfiguration(model, "deep");
    EXPECT_EQ(conversation->configuration().at(0).value, "fast");
    ASSERT_TRUE(waitUntil([&] { return conversation->configuration().at(0).value == "deep"; }));
    auto changes = received("session/set_config_option");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["params"], json({{"sessionId", "S1"}, {"configId", "model"}, {"value", "deep"}}));

    ASSERT_TRUE(send("Go"));
    ASSERT_TRUE(waitUntilIdle());
    // The update sent during the turn replaced the list: the model is back at `Fast`, and the
    // option of category `other` is not taken over.
    ASSERT_EQ(conversation->configuration().size(), 1u);
    EXPECT_EQ(conversation->configuration()[0].selectionTitle(), "Fast");
}

TEST_F(AgentConversationSessionTest, ABlankPromptOrOneDuringATurnIsRefused) {
    scriptWithPrompt({{"on", "session/prompt"}});
    // Whitespace alone is refused before anything starts, so no adapter is launched for it.
    EXPECT_FALSE(send(" \n\t "));
    EXPECT_FALSE(conversation->busy());
    ASSERT_TRUE(send("First"));
    // The queue has not been pumped since the first send, so that run is still connecting; it
    // counts as busy from the moment send accepts the message.
    EXPECT_FALSE(send("Second"));
    ASSERT_TRUE(waitForReceived("session/prompt"));
    EXPECT_EQ(received("session/prompt").size(), 1u);
    EXPECT_EQ(received("initialize").size(), 1u);
}

TEST_F(AgentConversationSessionTest, AnEmptyThreadFollowsANewProjectFolder) {
    scriptWithPrompt(endTurn());
    conversation->prepare(AgentProvider::claude, project.string(), target);
    ASSERT_TRUE(waitForReceived("session/new"));
    ASSERT_TRUE(waitUntilIdle());

    auto other = home.root() / "other";
    std::filesystem::create_directories(other);
    // The thread has a session but no turn yet, so it is not bound to its folder: a second
    // session/new with the other path replaces the prepared session.
    ASSERT_TRUE(conversation->send("Here", AgentProvider::claude, other.string(), target));
    ASSERT_TRUE(waitForReceived("session/prompt"));
    auto sessions = received("session/new");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1]["params"]["cwd"], other.string());
    // A new session, not a resumed one: the context goes again.
    EXPECT_EQ(received("session/prompt")[0]["params"]["prompt"][0]["text"],
              "Use the configured morvex_canvas MCP tools for canvas work. " + target + "\n\nHere");
}

TEST_F(AgentConversationSessionTest, APromptOverTheInputLimitEndsTheSession) {
    scriptWithPrompt(endTurn());
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitUntilIdle());
    // 9 MiB exceeds the limit on queued input. send still returns true, yet the run has already
    // ended when it does: the session is connected, so the prompt is queued for writing within the
    // call.
    ASSERT_TRUE(send(std::string(9 * 1024 * 1024, 'x')));
    EXPECT_FALSE(conversation->busy());
    EXPECT_EQ(conversation->issue(),
              "The agent input queue exceeds 8 MB. Shorten the message and try again.");
}

TEST_F(AgentConversationSessionTest, AnOversizedMessageFromTheAgentEndsTheSession) {
    // Valid JSON of 8 + 8,388,608 + 2 bytes, which is 10 over 8 MiB, so it is the size and not the
    // form that ends the session.
    scriptWithPrompt(
        {{"on", "session/prompt"}, {"raw", {"{\"pad\":\"" + std::string(8 * 1024 * 1024, 'x') + "\"}"}}});
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitUntil([&] { return conversation->issue().has_value(); }));
    EXPECT_EQ(conversation->issue(),
              "The agent sent a message larger than 8 MB. Send a message to reconnect.");
    EXPECT_FALSE(conversation->busy());
}

TEST_F(AgentConversationSessionTest, LinesThatAreNotObjectsAreSkipped) {
    // Four lines that lead to nothing: text that is not JSON, an array, an empty line, and a reply
    // to id 99, which matches no request, since this run used ids 1 to 3. None of them ends the
    // run, so the chunk and the prompt's reply are still handled.
    scriptWithPrompt({{"on", "session/prompt"},
                      {"raw", {"not json", "[1,2]", "", "{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{}}"}},
                      {"send", {chunk("still here")}},
                      {"reply", {{"stopReason", "end_turn"}}}});
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(lastTurn(), (std::vector<std::string>{"reply: Claude Code | still here | "}));
    EXPECT_EQ(conversation->issue(), std::nullopt);
}

} // namespace
} // namespace morvex
