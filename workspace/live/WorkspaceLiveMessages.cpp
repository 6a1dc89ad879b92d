/*
 * Translates between the JSON messages of the live connection and typed values, keeping no state.
 * Small field readers return nothing for a missing or wrongly typed field, and the message parsers
 * above them decide which fields are required and which may stay empty. The parsers do not check
 * the "type" field themselves, so a caller reads it with workspaceLiveMessageType and then picks
 * the matching parser. The builders at the end produce the outgoing messages.
 */
#include "workspace/live/WorkspaceLiveMessages.h"

#include <cmath>
#include <limits>

namespace morvex {

namespace {

// The pointer refers into the given object and is valid only while that object lives unchanged. A
// key holding JSON null still gives a pointer; the type checks of the callers turn it down.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value) return std::nullopt;
    // Must come before the is_number_integer test, which is also true for unsigned values;
    // 9223372036854775808 would otherwise turn negative instead of being refused.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // The range is tested before the cast, since casting a double that does not fit is undefined
    // behaviour.
    if (value->is_number_float()) {
        double number = value->get<double>();
        // 2^63 itself is out of range; -2^63 is in.
        if (!std::isfinite(number) || number != std::trunc(number) || number >= 9223372036854775808.0 ||
            number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<double> number(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<Uuid> uuid(const nlohmann::json& object, std::string_view key) {
    auto value = text(object, key);
    return value ? Uuid::parse(*value) : std::nullopt;
}

// The sender of an "activity" or "cursor": its connection and member id.
std::optional<std::pair<std::string, std::optional<Uuid>>> sender(const nlohmann::json& message) {
    const auto* value = member(message, "member");
    if (!value || !value->is_object()) return std::nullopt;
    auto connection = text(*value, "connection");
    if (!connection) return std::nullopt;
    // Only the connection is required. A missing or malformed id leaves the second half empty and
    // the sender still counts.
    return std::pair{std::move(*connection), uuid(*value, "id")};
}

} // namespace

std::optional<std::string> workspaceLiveMessageType(const nlohmann::json& message) {
    return text(message, "type");
}

// Any object is accepted, even an empty one; each field is read on its own, so the caller has to
// check which ones arrived.
std::optional<WorkspaceLiveReady> workspaceLiveReady(const nlohmann::json& message) {
    if (!message.is_object()) return std::nullopt;
    return WorkspaceLiveReady{integer(message, "liveProtocol"), text(message, "connection"),
                              integer(message, "revision")};
}

// All three fields are required. The result has the same type as the answer to an HTTP commit,
// which lets the sync cycle merge either one the same way.
std::optional<WorkspaceEnvelope> workspaceLiveAckEnvelope(const nlohmann::json& message) {
    auto state = text(message, "state");
    auto revision = integer(message, "revision");
    auto title = text(message, "title");
    if (!state || !revision || !title) return std::nullopt;
    return WorkspaceEnvelope{std::move(*state), std::move(*title), *revision};
}

// Only the revision is required; a message without an update still reports that the document moved
// on.
std::optional<WorkspaceLiveChanged> workspaceLiveChanged(const nlohmann::json& message) {
    auto revision = integer(message, "revision");
    if (!revision) return std::nullopt;
    return WorkspaceLiveChanged{*revision, integer(message, "baseRevision"), text(message, "update")};
}

std::optional<WorkspaceLiveMember> workspaceLiveMember(const nlohmann::json& value) {
    auto connection = text(value, "connection");
    auto name = text(value, "name");
    auto id = uuid(value, "id");
    if (!connection || !name || !id) return std::nullopt;
    std::optional<bool> projectConnected;
    // A missing or non-boolean flag stays empty, so "not told" remains distinct from false.
    if (const auto* flag = member(value, "projectConnected"); flag && flag->is_boolean())
        projectConnected = flag->get<bool>();
    return WorkspaceLiveMember{std::move(*connection), std::move(*name), *id, projectConnected,
                               text(value, "branch")};
}

std::optional<WorkspaceLivePresence> workspaceLivePresence(const nlohmann::json& message) {
    const auto* members = member(message, "members");
    if (!members || !members->is_array()) return std::nullopt;
    WorkspaceLivePresence presence;
    for (const auto& value : *members) {
        // An entry that is not an object rejects the whole list, while an object lacking a
        // required field is only skipped. Three members with one nameless give two; a bare number
        // among them gives nothing. An empty array is a valid, empty presence.
        if (!value.is_object()) return std::nullopt;
        if (auto parsed = workspaceLiveMember(value)) presence.members.push_back(std::move(*parsed));
    }
    return presence;
}

std::optional<WorkspaceLiveInteractionDenied> workspaceLiveInteractionDenied(const nlohmann::json& message) {
    auto id = uuid(message, "id");
    if (!id) return std::nullopt;
    return WorkspaceLiveInteractionDenied{*id, text(message, "name")};
}

std::optional<WorkspaceLiveActivity> workspaceLiveActivity(const nlohmann::json& message) {
    auto from = sender(message);
    if (!from) return std::nullopt;
    // The sender sits under "member", but the activity is read from the message itself, and it has
    // to pass its own validity check as well.
    auto activity = workspaceActivityFromJson(message);
    if (!activity || !activity->isValid()) return std::nullopt;
    return WorkspaceLiveActivity{std::move(from->first), from->second, std::move(*activity)};
}

std::optional<WorkspaceLiveCursor> workspaceLiveCursor(const nlohmann::json& message) {
    auto from = sender(message);
    auto x = number(message, "x");
    auto y = number(message, "y");
    // This tests whether the values are present, so a cursor at 0, 0 is accepted.
    if (!from || !x || !y) return std::nullopt;
    return WorkspaceLiveCursor{std::move(from->first), from->second, WorkspacePoint{*x, *y}};
}

nlohmann::json workspaceProjectMessage(bool projectConnected, const std::optional<std::string>& branch) {
    nlohmann::json message = {{"type", "project"}, {"projectConnected", projectConnected}};
    // Without a branch the key is left out instead of being sent as null.
    if (branch) message["branch"] = *branch;
    return message;
}

nlohmann::json workspaceCursorMessage(const WorkspacePoint& point) {
    return {{"type", "cursor"}, {"x", point.x}, {"y", point.y}};
}

// When a failed commit is repeated, the controller passes the same update and requestID again, so
// the message must carry both unchanged for the server to recognise the repeat.
nlohmann::json workspaceCommitMessage(const Uuid& documentID, const std::string& update,
                                      const std::string& requestID, const std::string& responseVector) {
    return {{"type", "commit"},
            {"documentID", documentID.toString()},
            {"update", update},
            {"requestID", requestID},
            {"responseVector", responseVector}};
}

} // namespace morvex
