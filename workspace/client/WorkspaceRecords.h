#pragma once

#include "document/DocumentReferences.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The records a workspace server and this machine exchange. Every key is
// required unless noted; null counts as missing; unknown keys are ignored; a
// UUID is read in either case and written in upper case; a URL is its
// absolute text. A decoding failure is the JSON reader's error (code
// "json.field", or "json.syntax" for text that is not JSON), naming the member.
//
// `WorkspaceReference` (document/DocumentReferences.h) is coded by
// document/ReferenceCoding.h; `WorkspaceJson<WorkspaceReference>` below uses it.

// One person of a workspace, as the server describes them.
struct WorkspaceMember {
    Uuid id;
    // A display name, not a verified account name.
    std::string name;
    // Exactly "owner" marks an owner; any other text an ordinary member.
    std::string role;

    bool isOwner() const { return role == "owner"; }
    friend bool operator==(const WorkspaceMember&, const WorkspaceMember&) = default;
};

// One saved workspace connection of this machine. Its identity is the
// absolute text of `origin`, exactly as accepted when joining.
struct WorkspaceConnectionProfile {
    std::string origin;
    // The workspace's display name as the server reported it when joining.
    std::string name;
    // This machine's identity in that workspace.
    WorkspaceMember member;

    const std::string& id() const { return origin; }
    friend bool operator==(const WorkspaceConnectionProfile&, const WorkspaceConnectionProfile&) = default;
};

// One canvas stored in a workspace, as GET "documents" lists it.
struct WorkspaceFile {
    Uuid id;
    std::string title;
    std::int64_t revision = 0;
    friend bool operator==(const WorkspaceFile&, const WorkspaceFile&) = default;
};

// The collaborative state of one workspace document at one server revision.
struct WorkspaceEnvelope {
    // Opaque here: the collaboration runtime's text.
    std::string state;
    std::string title;
    std::int64_t revision = 0;
    friend bool operator==(const WorkspaceEnvelope&, const WorkspaceEnvelope&) = default;
};

// Replies read only, never written.

// The answer to joining, setting up or recovering a workspace.
struct WorkspaceSession {
    std::string token;
    WorkspaceMember member;
    // The workspace's display name.
    std::string name;
};

// What GET "health" says about invitation checks; none when not announced.
struct WorkspaceHealth {
    std::optional<bool> invitationStatus;
};

// Whether an earlier invitation is still accepted.
struct WorkspaceInvitationStatus {
    bool valid = false;
};

// The link of a new invitation, as the hub reads POST "invites".
struct WorkspaceInvitation {
    std::string url;
};

// A new invitation or device link as the workspace settings read it, with the
// id that withdraws it (DELETE "invites/<id>").
struct WorkspaceInvitationLink {
    std::string id;
    std::string url;
};

// The reply of the DELETE calls. Decoding it is the success; `ok` is not consulted.
struct WorkspaceOK {
    bool ok = false;
};

nlohmann::json toJson(const WorkspaceMember& member);
nlohmann::json toJson(const WorkspaceConnectionProfile& profile);
nlohmann::json toJson(const WorkspaceFile& file);
nlohmann::json toJson(const WorkspaceEnvelope& envelope);

// How a reply or stored value of type T is read. Specialise it (in the
// header that declares T) for further reply types of `WorkspaceHub::request`.
template <typename T> struct WorkspaceJson;

#define MORVEX_WORKSPACE_JSON(Type)                                                                          \
    template <> struct WorkspaceJson<Type> {                                                                 \
        static Result<Type> decode(const nlohmann::json& value, const std::string& path = {});               \
    }
MORVEX_WORKSPACE_JSON(WorkspaceMember);
MORVEX_WORKSPACE_JSON(WorkspaceConnectionProfile);
MORVEX_WORKSPACE_JSON(WorkspaceFile);
MORVEX_WORKSPACE_JSON(WorkspaceEnvelope);
MORVEX_WORKSPACE_JSON(WorkspaceReference);
MORVEX_WORKSPACE_JSON(WorkspaceSession);
MORVEX_WORKSPACE_JSON(WorkspaceHealth);
MORVEX_WORKSPACE_JSON(WorkspaceInvitationStatus);
MORVEX_WORKSPACE_JSON(WorkspaceInvitation);
MORVEX_WORKSPACE_JSON(WorkspaceInvitationLink);
MORVEX_WORKSPACE_JSON(WorkspaceOK);
#undef MORVEX_WORKSPACE_JSON

// The reply as parsed, for callers that read it themselves.
template <> struct WorkspaceJson<nlohmann::json> {
    static Result<nlohmann::json> decode(const nlohmann::json& value, const std::string& = {}) {
        return value;
    }
};

// An array fails as a whole when one element fails.
template <typename T> struct WorkspaceJson<std::vector<T>> {
    static Result<std::vector<T>> decode(const nlohmann::json& value, const std::string& path = {}) {
        if (!value.is_array())
            return fail("“" + (path.empty() ? std::string("(top level)") : path) + "” must be an array.",
                        "json.field");
        std::vector<T> elements;
        elements.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index)
            elements.push_back(
                TRY(WorkspaceJson<T>::decode(value[index], path + "[" + std::to_string(index) + "]")));
        return elements;
    }
};

// JSON null reads as none.
template <typename T> struct WorkspaceJson<std::optional<T>> {
    static Result<std::optional<T>> decode(const nlohmann::json& value, const std::string& path = {}) {
        if (value.is_null()) return std::optional<T>();
        return std::optional<T>(TRY(WorkspaceJson<T>::decode(value, path)));
    }
};

} // namespace morvex
