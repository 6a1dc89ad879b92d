#include "tests/agent/AgentConversationFixture.h"

#include "agent/AgentHistory.h"

#include <cstdlib>
#include <iostream>
#include <thread>

namespace morvex::test {

using nlohmann::json;

void AgentConversationFixture::SetUp() {
    bin = home.root() / "bin";
    project = home.root() / "project";
    scriptFile = home.root() / "script.json";
    log = home.root() / "received.jsonl";
    std::filesystem::create_directories(project);
    // Node.js is looked up in the real environment and linked into bin, because bin is the only
    // search path the conversation gets.
    auto node = AgentConversation::resolve("node", AgentConversation::executablePaths(currentEnvironment()));
    ASSERT_TRUE(node.has_value()) << "the tests need Node.js";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(*node, bin / "node");
    // The environment the adapter was given, for the tests that check it.
    const std::string adapter = "#!/bin/sh\n/usr/bin/env > \"" +
                                (home.root() / "adapter-environment").string() + "\"\nexec node \"" +
                                (standInsFolder() / "scripted-agent.mjs").string() + "\"\n";
    writeExecutable(bin / "claude-agent-acp", adapter);
    writeExecutable(bin / "codex-acp", adapter);
    writeExecutable(bin / "claude", "#!/bin/sh\nexit 0\n");
    setenv("MORVEX_SCRIPT", scriptFile.c_str(), 1);
    setenv("MORVEX_LOG", log.c_str(), 1);
    conversation = AgentConversation::create(queue, {bin.string()}, home.root() / "AgentThreads");
}

void AgentConversationFixture::TearDown() {
    if (HasFailure()) {
        std::cerr << "The stand-in received:\n"
                  << readText(log) << "The conversation's issue: " << conversation->issue().value_or("(none)")
                  << "\n";
    }
    // The conversation goes first so that it adds no more work. Running the queue last clears the
    // deliveries that were still waiting, before the queue itself is destroyed.
    conversation.reset();
    AgentHistory::waitForPendingWork();
    queue.runPending();
    unsetenv("MORVEX_SCRIPT");
    unsetenv("MORVEX_LOG");
}

void AgentConversationFixture::script(const json& rules, const json& start) {
    writeText(scriptFile, json{{"rules", rules}, {"start", start}}.dump());
}

json AgentConversationFixture::handshake(const json& capabilities, const json& session) {
    json result = {{"sessionId", "S1"}};
    // Keys given by the test win over the default: a "sessionId" of "S2" replaces "S1", and other
    // keys are added to the reply.
    result.update(session);
    return json::array({
        {{"on", "initialize"}, {"reply", {{"protocolVersion", 1}, {"agentCapabilities", capabilities}}}},
        {{"on", "session/new"}, {"reply", result}},
    });
}

json AgentConversationFixture::update(const json& update, const std::string& session) {
    return {{"method", "session/update"}, {"params", {{"sessionId", session}, {"update", update}}}};
}

json AgentConversationFixture::chunk(const std::string& text) {
    return update(
        {{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", text}}}});
}

bool AgentConversationFixture::send(const std::string& text,
                                    const std::optional<AgentCanvasSelection>& selection,
                                    AgentProvider provider) {
    return conversation->send(text, provider, project.string(), target, selection);
}

std::vector<json> AgentConversationFixture::received(const std::string& method) {
    std::vector<json> messages;
    for (auto& message : readJsonLines(log)) {
        // A message without a method answers a request of the agent. The made-up name "answer"
        // selects these, and each message is returned whole, with its id and params.
        bool isAnswer = !message.contains("method");
        if (method == "answer" ? isAnswer : message.value("method", "") == method)
            messages.push_back(message);
    }
    return messages;
}

bool AgentConversationFixture::waitForReceived(const std::string& method, std::size_t count) {
    // The count covers the log from its beginning, so waiting for a second prompt takes 2, not 1.
    return waitUntil([&] { return received(method).size() >= count; });
}

std::vector<std::string> AgentConversationFixture::lastTurn() {
    std::vector<std::string> lines;
    if (conversation->turns().empty()) return lines;
    for (const auto& entry : conversation->turns().back().entries)
        lines.push_back(std::string(rawValue(entry.kind)) + ": " + entry.title + " | " + entry.text + " | " +
                        entry.status);
    return lines;
}

// Waits until more than baseline deliveries are pending, without running any, so a test can act
// while one is still in the queue. With a baseline of 2 it returns at the third. Take the baseline
// before the step that causes the delivery; after 20 seconds the answer is false.
bool AgentConversationFixture::waitForPostedDelivery(std::size_t baseline) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queue.pendingCount() <= baseline) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace morvex::test
