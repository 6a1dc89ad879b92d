/*
 * Converts agent conversations to and from JSON, and reads and writes JSON-RPC request ids. A
 * thread converts its entries one by one through the entry functions, so both directions must
 * agree on field names and kind texts. Reading stops at the first bad field and returns its error
 * through TRY, so a half-filled record never reaches the caller.
 */
#include "agent/AgentRecords.h"

#include "platform/JsonFields.h"

#include <limits>

namespace morvex {

std::optional<JsonRpcId> jsonRpcId(const nlohmann::json& message) {
    if (!message.is_object()) return std::nullopt;
    auto found = message.find("id");
    if (found == message.end()) return std::nullopt;
    if (found->is_string()) return JsonRpcId(found->get<std::string>());
    // The JSON library also counts unsigned values as integers, and parses numbers without a minus
    // sign as unsigned. A parsed -3 is taken here, while a parsed 7 goes on to the range check
    // below.
    if (found->is_number_integer() && !found->is_number_unsigned())
        return JsonRpcId(found->get<std::int64_t>());
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        // Larger values would turn negative in the cast and no longer match the agent's id.
        // 9223372036854775807 is accepted, and one more gives none.
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return JsonRpcId(static_cast<std::int64_t>(value));
    }
    return std::nullopt;
}

nlohmann::json toJson(const JsonRpcId& id) {
    // Keeps the type the id came with, so the text "7" goes back as a text and the number 7 as a
    // number.
    return std::visit([](const auto& value) { return nlohmann::json(value); }, id);
}

std::string_view rawValue(AgentConversationEntry::Kind kind) {
    switch (kind) {
    case AgentConversationEntry::Kind::user:
        return "user";
    case AgentConversationEntry::Kind::reply:
        return "reply";
    case AgentConversationEntry::Kind::tool:
        return "tool";
    }
    // Reached only by a value outside the enumeration, since the switch covers every kind.
    return "user";
}

std::string AgentConversationConfiguration::selectionTitle() const {
    for (const auto& option : options)
        if (option.id == value) return option.title;
    return value;
}

nlohmann::json toJson(const AgentConversationEntry& entry) {
    nlohmann::json object = {
        {"id", entry.id.toString()}, {"kind", rawValue(entry.kind)}, {"title", entry.title},
        {"text", entry.text},        {"status", entry.status},
    };
    // Unset optional fields are left out rather than written as null.
    if (entry.elapsed) object["elapsed"] = *entry.elapsed;
    if (entry.toolKind) object["toolKind"] = *entry.toolKind;
    if (entry.context) object["context"] = *entry.context;
    if (entry.canvasItemID) object["canvasItemID"] = entry.canvasItemID->toString();
    return object;
}

Result<AgentConversationEntry> entryFromJson(const nlohmann::json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    AgentConversationEntry entry;
    // Replaces the random id that a new entry starts with, so an entry keeps its identity across
    // saving and loading.
    entry.id = TRY(fields.uuid("id"));
    auto kind = TRY(fields.string("kind"));
    // These texts must match rawValue(). An unknown kind is an error, not a default, so an entry
    // is never loaded under the wrong kind.
    if (kind == "user")
        entry.kind = AgentConversationEntry::Kind::user;
    else if (kind == "reply")
        entry.kind = AgentConversationEntry::Kind::reply;
    else if (kind == "tool")
        entry.kind = AgentConversationEntry::Kind::tool;
    else
        return std::unexpected(fields.invalid("kind", "is not a kind of entry"));
    entry.title = TRY(fields.string("title"));
    entry.text = TRY(fields.string("text"));
    entry.status = TRY(fields.string("status"));
    entry.elapsed = TRY(fields.optionalNumber("elapsed"));
    entry.toolKind = TRY(fields.optionalString("toolKind"));
    entry.context = TRY(fields.optionalString("context"));
    entry.canvasItemID = TRY(fields.optionalUuid("canvasItemID"));
    return entry;
}

nlohmann::json toJson(const AgentConversationThread& thread) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : thread.entries)
        entries.push_back(toJson(entry));
    nlohmann::json object = {
        {"id", thread.id.toString()},    {"provider", displayName(thread.provider)},
        {"title", thread.title},         {"updated", dateToJson(thread.updated)},
        {"directory", thread.directory}, {"entries", std::move(entries)},
    };
    if (thread.sessionID) object["sessionID"] = *thread.sessionID;
    return object;
}

Result<AgentConversationThread> threadFromJson(const nlohmann::json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    AgentConversationThread thread;
    thread.id = TRY(fields.uuid("id"));
    // The stored provider is its display name, which has to match a known one exactly.
    auto provider = agentProviderNamed(TRY(fields.string("provider")));
    if (!provider) return std::unexpected(fields.invalid("provider", "is not a known agent provider"));
    thread.provider = *provider;
    thread.title = TRY(fields.string("title"));
    thread.updated = TRY(fields.date("updated"));
    thread.directory = TRY(fields.string("directory"));
    thread.sessionID = TRY(fields.optionalString("sessionID"));
    // Entries keep their stored order. One that can't be read fails the whole thread, and
    // elementPath tells the error which one it was.
    for (const auto& [element, elementPath] : TRY(fields.array("entries")))
        thread.entries.push_back(TRY(entryFromJson(*element, elementPath)));
    return thread;
}

} // namespace morvex
