/*
 * Converts workspace and cloud references to JSON objects and back. Writers and readers share the
 * same key names, so a key changed in one must change in the other. Reading stops at the first
 * field that fails and returns its error, so no partly filled reference gets out.
 */
#include "document/ReferenceCoding.h"

#include "platform/JsonFields.h"

namespace morvex {

using nlohmann::json;

namespace {

// A revision is a whole number; the fields reader accepts missing ones, these may not be.
Result<std::int64_t> requiredInteger(const JsonFields& fields, std::string_view key) {
    // An error from the reader itself is passed on here; only an absent value goes on to get the
    // "is missing" error below.
    auto value = TRY(fields.optionalInteger(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

} // namespace

json toJson(const WorkspaceReference& reference) {
    // The id is written as text, while the revision stays a JSON number, as `requiredInteger`
    // expects.
    return {{"id", reference.id.toString()},
            {"origin", reference.origin},
            {"revision", reference.revision},
            {"state", reference.state}};
}

json toJson(const CloudReference& reference) {
    return {{"id", reference.id.toString()},
            {"revision", reference.revision},
            {"origin", reference.origin},
            {"userID", reference.userID.toString()}};
}

Result<WorkspaceReference> workspaceReferenceFromJson(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    WorkspaceReference reference;
    reference.id = TRY(fields.uuid("id"));
    // Empty text is accepted here, unlike the origin of a cloud reference.
    reference.origin = TRY(fields.string("origin"));
    reference.revision = TRY(requiredInteger(fields, "revision"));
    reference.state = TRY(fields.string("state"));
    return reference;
}

Result<CloudReference> cloudReferenceFromJson(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    CloudReference reference;
    reference.id = TRY(fields.uuid("id"));
    reference.revision = TRY(requiredInteger(fields, "revision"));
    reference.origin = TRY(fields.string("origin"));
    // No address can be formed from empty text.
    if (reference.origin.empty()) return std::unexpected(fields.invalid("origin", "must be an address"));
    reference.userID = TRY(fields.uuid("userID"));
    return reference;
}

} // namespace morvex
