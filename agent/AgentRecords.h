#pragma once

#include "agent/AgentProvider.h"
#include "agent/InspectorOption.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvex {

// The id of a JSON-RPC request: a number or a text. The agent picks the ids
// of its own requests and must get them back unchanged.
using JsonRpcId = std::variant<std::int64_t, std::string>;

// The message's "id" when it is a number without fraction or a text; none
// when it is absent, null or anything else.
std::optional<JsonRpcId> jsonRpcId(const nlohmann::json& message);
nlohmann::json toJson(const JsonRpcId& id);

// One transcript entry: a prompt, a reply or a tool call.
struct AgentConversationEntry {
    enum class Kind { user, reply, tool };

    Uuid id = Uuid::random();
    Kind kind = Kind::user;
    std::string title;
    std::string text;
    std::string status;
    std::optional<double> elapsed;
    std::optional<std::string> toolKind;
    std::optional<std::string> context;
    std::optional<Uuid> canvasItemID;

    friend bool operator==(const AgentConversationEntry&, const AgentConversationEntry&) = default;
};

std::string_view rawValue(AgentConversationEntry::Kind kind);

// A permission request of the agent that waits for the user's answer.
struct AgentConversationApproval {
    struct Option {
        std::string id;
        std::string title;
        friend bool operator==(const Option&, const Option&) = default;
    };

    JsonRpcId id;
    std::string title;
    std::string detail;
    std::vector<Option> options;

    friend bool operator==(const AgentConversationApproval&, const AgentConversationApproval&) = default;
};

// One configuration option of the running session, such as its model.
struct AgentConversationConfiguration {
    std::string id;
    std::string name;
    std::string category;
    std::string value;
    std::vector<InspectorOption> options;

    // The label of the chosen option, or the raw value when no option has it.
    std::string selectionTitle() const;

    friend bool operator==(const AgentConversationConfiguration&,
                           const AgentConversationConfiguration&) = default;
};

// One saved conversation of a document.
struct AgentConversationThread {
    Uuid id;
    AgentProvider provider = AgentProvider::codex;
    std::string title;
    Date updated;
    std::string directory;
    std::optional<std::string> sessionID;
    std::vector<AgentConversationEntry> entries;

    friend bool operator==(const AgentConversationThread&, const AgentConversationThread&) = default;
};

// The canvas item attached to a prompt.
struct AgentCanvasSelection {
    Uuid id;
    std::string title;
};

nlohmann::json toJson(const AgentConversationEntry& entry);
Result<AgentConversationEntry> entryFromJson(const nlohmann::json& value, const std::string& path);
nlohmann::json toJson(const AgentConversationThread& thread);
Result<AgentConversationThread> threadFromJson(const nlohmann::json& value, const std::string& path);

} // namespace morvex
