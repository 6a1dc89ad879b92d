/*
 * Writes workspace records as JSON and reads server replies and stored values back into them.
 * Apart from the reference, which another coder reads, a decoder opens the value through
 * JsonFields and then takes its members one by one. TRY leaves at the first failure, so a caller
 * gets either a whole record or an error and not one half filled. The path passed along grows with
 * nesting, which lets an error point into a reply that holds lists and inner objects.
 */
#include "workspace/client/WorkspaceRecords.h"

#include "document/ReferenceCoding.h"
#include "platform/JsonFields.h"

namespace morvex {

using nlohmann::json;

namespace {

// TRY passes on a failure of the read itself, while an empty optional means the key was absent and
// becomes an error here. The test is on the optional, not the number, so a revision of 0 is
// accepted.
Result<std::int64_t> requiredInteger(const JsonFields& fields, std::string_view key) {
    auto value = TRY(fields.optionalInteger(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

// A present false must come back as false and not as missing, so only the optional's emptiness is
// tested and its content is left alone.
Result<bool> requiredBool(const JsonFields& fields, std::string_view key) {
    auto value = TRY(fields.optionalBool(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

// Avoids a leading dot at the top level: an empty path with "member" gives "member", while "[2]",
// as the vector decoder builds it, gives "[2].member".
std::string memberPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Reads a nested member object. The path must be the one `fields` was opened with, since the inner
// decoder reports its errors under that path extended by the key.
Result<WorkspaceMember> memberAt(const JsonFields& fields, const std::string& path, std::string_view key) {
    const auto* value = fields.find(key);
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return WorkspaceJson<WorkspaceMember>::decode(*value, memberPath(path, key));
}

} // namespace

// The nested braces become a JSON object because each inner pair starts with a string. The keys
// must stay the same as those the matching decode reads, or stored records no longer load.
json toJson(const WorkspaceMember& member) {
    return {{"id", member.id.toString()}, {"name", member.name}, {"role", member.role}};
}

// The member is nested as an object of its own, the shape memberAt expects when the profile is
// read back.
json toJson(const WorkspaceConnectionProfile& profile) {
    return {{"origin", profile.origin}, {"name", profile.name}, {"member", toJson(profile.member)}};
}

json toJson(const WorkspaceFile& file) {
    return {{"id", file.id.toString()}, {"title", file.title}, {"revision", file.revision}};
}

json toJson(const WorkspaceEnvelope& envelope) {
    return {{"state", envelope.state}, {"title", envelope.title}, {"revision", envelope.revision}};
}

Result<WorkspaceMember> WorkspaceJson<WorkspaceMember>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceMember member;
    member.id = TRY(fields.uuid("id"));
    member.name = TRY(fields.string("name"));
    member.role = TRY(fields.string("role"));
    return member;
}

Result<WorkspaceConnectionProfile>
WorkspaceJson<WorkspaceConnectionProfile>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceConnectionProfile profile;
    profile.origin = TRY(fields.string("origin"));
    profile.name = TRY(fields.string("name"));
    profile.member = TRY(memberAt(fields, path, "member"));
    return profile;
}

Result<WorkspaceFile> WorkspaceJson<WorkspaceFile>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceFile file;
    file.id = TRY(fields.uuid("id"));
    file.title = TRY(fields.string("title"));
    // The struct starts revision at 0, so a reply without the key has to fail here or it would
    // pass for a real revision 0.
    file.revision = TRY(requiredInteger(fields, "revision"));
    return file;
}

Result<WorkspaceEnvelope> WorkspaceJson<WorkspaceEnvelope>::decode(const json& value,
                                                                   const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceEnvelope envelope;
    envelope.state = TRY(fields.string("state"));
    envelope.title = TRY(fields.string("title"));
    envelope.revision = TRY(requiredInteger(fields, "revision"));
    return envelope;
}

Result<WorkspaceReference> WorkspaceJson<WorkspaceReference>::decode(const json& value,
                                                                     const std::string& path) {
    return workspaceReferenceFromJson(value, path);
}

Result<WorkspaceSession> WorkspaceJson<WorkspaceSession>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceSession session;
    session.token = TRY(fields.string("token"));
    session.member = TRY(memberAt(fields, path, "member"));
    session.name = TRY(fields.string("name"));
    return session;
}

Result<WorkspaceHealth> WorkspaceJson<WorkspaceHealth>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    // A missing key stays an empty optional, so callers can tell a server that announces nothing
    // from one that answers false.
    return WorkspaceHealth{TRY(fields.optionalBool("invitationStatus"))};
}

Result<WorkspaceInvitationStatus> WorkspaceJson<WorkspaceInvitationStatus>::decode(const json& value,
                                                                                   const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    return WorkspaceInvitationStatus{TRY(requiredBool(fields, "valid"))};
}

Result<WorkspaceInvitation> WorkspaceJson<WorkspaceInvitation>::decode(const json& value,
                                                                       const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    return WorkspaceInvitation{TRY(fields.string("url"))};
}

Result<WorkspaceInvitationLink> WorkspaceJson<WorkspaceInvitationLink>::decode(const json& value,
                                                                               const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceInvitationLink link;
    link.id = TRY(fields.string("id"));
    link.url = TRY(fields.string("url"));
    return link;
}

Result<WorkspaceOK> WorkspaceJson<WorkspaceOK>::decode(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    // The key must be present and a boolean, but a value of false still decodes successfully.
    return WorkspaceOK{TRY(requiredBool(fields, "ok"))};
}

} // namespace morvex
