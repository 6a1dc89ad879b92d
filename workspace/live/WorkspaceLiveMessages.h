#pragma once

#include "platform/Uuid.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/live/WorkspacePresence.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The messages a workspace server sends over the live connection, read into
// records. Every reader gives none when a required value is absent or of
// another type, which is how a malformed message is dropped without a word.
// A value counts only when its key is present and it has the JSON type named;
// an integer is a whole JSON number in the signed 64-bit range; a UUID is a
// text in UUID form (either case).

// The text "type" of a message; none when it is missing or not text.
std::optional<std::string> workspaceLiveMessageType(const nlohmann::json& message);

// "ready": the server accepts messages on this connection.
struct WorkspaceLiveReady {
    std::optional<std::int64_t> liveProtocol;
    std::optional<std::string> connection;
    std::optional<std::int64_t> revision;
};
// Never none for an object: every key is optional.
std::optional<WorkspaceLiveReady> workspaceLiveReady(const nlohmann::json& message);

// The envelope of an "ack": none unless "state" and "title" are text and
// "revision" is an integer.
std::optional<WorkspaceEnvelope> workspaceLiveAckEnvelope(const nlohmann::json& message);

// "changed": a remote update of the document.
struct WorkspaceLiveChanged {
    std::int64_t revision = 0;
    std::optional<std::int64_t> baseRevision;
    std::optional<std::string> update;
};
// None without an integer "revision".
std::optional<WorkspaceLiveChanged> workspaceLiveChanged(const nlohmann::json& message);

// One connection on the document, as "presence", "activity" and "cursor" name it.
struct WorkspaceLiveMember {
    // The server's identifier of the connection.
    std::string connection;
    std::string name;
    // The person's member id.
    Uuid id;
    std::optional<bool> projectConnected;
    std::optional<std::string> branch;
};
// None unless "connection" and "name" are text and "id" a UUID.
std::optional<WorkspaceLiveMember> workspaceLiveMember(const nlohmann::json& member);

// "presence": every connection on the document, this one included when the
// server lists it. Members lacking a required key are left out, in order.
struct WorkspaceLivePresence {
    std::vector<WorkspaceLiveMember> members;
};
// None unless "members" is a list of JSON objects.
std::optional<WorkspaceLivePresence> workspaceLivePresence(const nlohmann::json& message);

// "interaction-denied": another person holds the artboard `id`.
struct WorkspaceLiveInteractionDenied {
    Uuid id;
    // The person holding it, when the server says.
    std::optional<std::string> name;
};
// None unless "id" is a UUID.
std::optional<WorkspaceLiveInteractionDenied> workspaceLiveInteractionDenied(const nlohmann::json& message);

// "activity": a collaborator's full presence.
struct WorkspaceLiveActivity {
    // The sender's connection, from "member"."connection".
    std::string connection;
    // The sender's member id, when "member"."id" is a UUID.
    std::optional<Uuid> memberID;
    // Read from the whole message; valid (`isValid`).
    WorkspaceActivity activity;
};
// None without a "member" object with a text "connection", or when the
// activity cannot be read or is not valid.
std::optional<WorkspaceLiveActivity> workspaceLiveActivity(const nlohmann::json& message);

// "cursor": a light frame with only a collaborator's pointer.
struct WorkspaceLiveCursor {
    std::string connection;
    std::optional<Uuid> memberID;
    WorkspacePoint point;
};
// None without a "member" object with a text "connection", or without
// numbers "x" and "y".
std::optional<WorkspaceLiveCursor> workspaceLiveCursor(const nlohmann::json& message);

// Outgoing messages besides "activity" (WorkspaceActivity::message) and the
// ping, which the transport writes itself.
// {"type":"project","projectConnected":…} plus "branch" when known.
nlohmann::json workspaceProjectMessage(bool projectConnected, const std::optional<std::string>& branch);
// {"type":"cursor","x":…,"y":…}, for servers that do not take "activity".
nlohmann::json workspaceCursorMessage(const WorkspacePoint& point);
// The "commit" message.
nlohmann::json workspaceCommitMessage(const Uuid& documentID, const std::string& update,
                                      const std::string& requestID, const std::string& responseVector);

} // namespace morvex
