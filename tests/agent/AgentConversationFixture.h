#pragma once

#include "agent/AgentConversation.h"
#include "platform/ManualMainQueue.h"
#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvex::test {

// A conversation whose adapters are the scripted stand-in agent, found on a
// search list of one folder that holds them, node and a stand-in claude.
class AgentConversationFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in's script for the next launch.
    void script(const nlohmann::json& rules, const nlohmann::json& start = nlohmann::json::object());
    // Rules for a handshake: initialize with the capabilities, then a new
    // session "S1" with the extra result members.
    static nlohmann::json
    handshake(const nlohmann::json& capabilities = {{"mcpCapabilities", {{"http", true}}}},
              const nlohmann::json& session = nlohmann::json::object());
    // A session/update notification of session "S1".
    static nlohmann::json update(const nlohmann::json& update, const std::string& session = "S1");
    static nlohmann::json chunk(const std::string& text);

    bool send(const std::string& text, const std::optional<AgentCanvasSelection>& selection = std::nullopt,
              AgentProvider provider = AgentProvider::claude);
    // What the stand-in received, in order; "answer" for replies.
    std::vector<nlohmann::json> received(const std::string& method);
    bool waitForReceived(const std::string& method, std::size_t count = 1);
    bool waitUntil(const std::function<bool()>& done) { return pumpUntil(queue, done); }
    bool waitUntilIdle() {
        return waitUntil([&] { return !conversation->busy(); });
    }
    // The entries of the latest turn as "kind: title | text | status".
    std::vector<std::string> lastTurn();
    // Waits until more work is queued than `baseline`, such as a delivery the
    // reader posted; nothing is run meanwhile.
    bool waitForPostedDelivery(std::size_t baseline);

    TempHome home;
    ManualMainQueue queue;
    std::filesystem::path bin;
    std::filesystem::path project;
    std::filesystem::path scriptFile;
    std::filesystem::path log;
    std::string target = "Use the running canvas. Target file: DOC.";
    std::shared_ptr<AgentConversation> conversation;
};

} // namespace morvex::test
