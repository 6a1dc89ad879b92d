/*
 * Turns service replies about cloud files and teams into typed records, and builds the paths and
 * JSON bodies of the requests that go the other way. The four list readers share one template,
 * which checks for an array, wraps each element for field access and hands it to a small reader;
 * the first failure ends the whole list. Both bodies are written by CloudEncoding and so share one
 * JSON form. Nothing here sends a request or keeps state between calls.
 */
#include "cloud/account/CloudDocuments.h"

#include "cloud/account/CloudEncoding.h"
#include "cloud/account/CloudError.h"
#include "document/DocumentCoding.h"
#include "platform/JsonFields.h"

#include <algorithm>
#include <glib.h>
#include <unordered_set>

namespace morvex {

using nlohmann::json;

const std::string kCloudFileUnavailableMessage =
    "This cloud file is unavailable or needs a newer Morvex version.";
const std::string kCloudFileOwnerMessage = "Sign in to the account that owns this cloud file.";

namespace {

// An empty optional becomes an error here, so a reply without a revision cannot pass as revision
// 0.
Result<std::int64_t> requiredInteger(const JsonFields& fields, std::string_view key) {
    auto value = TRY(fields.optionalInteger(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

// `read` runs once for each element, in reply order. TRY leaves at the first error, so the caller
// gets either the complete list or a failure. An empty array gives an empty list.
template <typename Record, typename Read>
Result<std::vector<Record>> listFromJson(const json& value, Read read) {
    if (!value.is_array()) return fail("The reply must be a list.", "json.field");
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        // The path names the element by its zero-based index: "[2]" is the third entry.
        auto fields = TRY(JsonFields::of(value[index], "[" + std::to_string(index) + "]"));
        records.push_back(TRY(read(fields)));
    }
    return records;
}

// NFC form of a name; text that is not UTF-8 compares as it is.
std::string normalized(const std::string& text) {
    // "e" followed by U+0301 becomes the single U+00E9, so both spellings of a name sort alike.
    // GLib returns a new buffer that must go back through g_free, or null for invalid UTF-8.
    gchar* nfc = g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    if (!nfc) return text;
    std::string out(nfc);
    g_free(nfc);
    return out;
}

} // namespace

Result<std::vector<CloudDocumentSummary>> cloudDocumentSummariesFromJson(const json& value) {
    return listFromJson<CloudDocumentSummary>(value,
                                              [](const JsonFields& fields) -> Result<CloudDocumentSummary> {
                                                  CloudDocumentSummary summary;
                                                  summary.id = TRY(fields.uuid("id"));
                                                  summary.title = TRY(fields.string("title"));
                                                  summary.revision = TRY(requiredInteger(fields, "revision"));
                                                  return summary;
                                              });
}

Result<std::vector<CloudDocumentRow>> cloudDocumentRowsFromJson(const json& value) {
    return listFromJson<CloudDocumentRow>(value, [](const JsonFields& fields) -> Result<CloudDocumentRow> {
        CloudDocumentRow row;
        row.id = TRY(fields.uuid("id"));
        row.title = TRY(fields.string("title"));
        row.revision = TRY(requiredInteger(fields, "revision"));
        const json* snapshot = fields.find("snapshot");
        if (!snapshot) return std::unexpected(fields.invalid("snapshot", "is missing"));
        // The document reader accepts any version; a cloud file of another
        // version may hold what this build cannot keep, so it is refused here.
        if (snapshot->is_object()) {
            // This has to come before documentFromJson, which would read a version 2 file without
            // complaint. A snapshot that is not an object has no version to look at and goes
            // straight to that reader.
            auto version = TRY(
                TRY(JsonFields::of(*snapshot, fields.pathOf("snapshot"))).optionalInteger("formatVersion"));
            if (version && *version != 1) return failCloud(kCloudFileUnavailableMessage);
        }
        row.snapshot = TRY(documentFromJson(*snapshot));
        return row;
    });
}

Result<std::vector<CloudTeam>> cloudTeamsFromJson(const json& value) {
    return listFromJson<CloudTeam>(value, [](const JsonFields& fields) -> Result<CloudTeam> {
        CloudTeam team;
        team.id = TRY(fields.uuid("id"));
        team.name = TRY(fields.string("name"));
        return team;
    });
}

Result<std::vector<Uuid>> cloudMembershipTeamIDsFromJson(const json& value) {
    return listFromJson<Uuid>(value, [](const JsonFields& fields) { return fields.uuid("team_id"); });
}

namespace CloudPaths {

// The selected columns are the keys cloudDocumentSummariesFromJson requires. The snapshot is left
// out, so a list of up to 100 files stays small.
std::string documents() {
    return "rest/v1/desktop_documents?select=id,title,revision&order=updated_at.desc&limit=100";
}

// The reply is still a list, of one row or none, and is read with cloudDocumentRowsFromJson; the
// four columns are the keys that reader requires.
std::string document(const Uuid& id) {
    return "rest/v1/desktop_documents?select=id,title,revision,snapshot&id=eq." + id.toString() + "&limit=1";
}

std::string createDocument() {
    return "rest/v1/rpc/desktop_create_document";
}

std::string saveDocument() {
    return "rest/v1/rpc/desktop_save_document";
}

// Rows with a role outside these three are filtered out by the service. The one selected column is
// what cloudMembershipTeamIDsFromJson reads.
std::string memberships(const Uuid& userID) {
    return "rest/v1/team_members?select=team_id&user_id=eq." + userID.toString() +
           "&role=in.(owner,admin,member)";
}

std::string ownedTeams(const Uuid& userID) {
    return "rest/v1/teams?select=id,name&owner_id=eq." + userID.toString();
}

std::string teamsWithIDs(const std::vector<Uuid>& ids) {
    std::string list;
    for (const auto& id : ids) {
        if (!list.empty()) list += ",";
        list += id.toString();
    }
    return "rest/v1/teams?select=id,name&id=in.(" + list + ")";
}

} // namespace CloudPaths

Result<std::string> createDocumentBody(const std::string& title, const MorvexDocument& snapshot,
                                       const std::optional<Uuid>& teamID) {
    json body = {{"p_title", title}, {"p_snapshot", toJson(snapshot)}};
    if (teamID) body["p_team_id"] = teamID->toString();
    return CloudEncoding::data(body);
}

Result<std::string> saveDocumentBody(const CloudReference& reference, const std::string& title,
                                     const MorvexDocument& snapshot, const Uuid& requestID) {
    // The expected revision is the one held in the reference. The request id comes from the
    // caller, so repeating a call with the same arguments gives the same body.
    json body = {{"p_document_id", reference.id.toString()},
                 {"p_expected_revision", reference.revision},
                 {"p_request_id", requestID.toString()},
                 {"p_title", title},
                 {"p_snapshot", toJson(snapshot)}};
    return CloudEncoding::data(body);
}

std::vector<CloudTeam> orderTeams(std::vector<CloudTeam> owned, std::vector<CloudTeam> members,
                                  bool hadMemberships) {
    // This skips the merge and the sort alike, and `members` is dropped even if it holds teams.
    if (!hadMemberships) return owned;
    std::vector<CloudTeam> teams;
    // insert reports false for an id already present. Owned teams go first, so owned {A} with
    // members {B, A} collects A, B, and A keeps its owned entry.
    std::unordered_set<Uuid> seen;
    for (auto* list : {&owned, &members})
        for (auto& team : *list)
            if (seen.insert(team.id).second) teams.push_back(std::move(team));
    // Each name is normalized once here instead of in every comparison. The sort below is stable,
    // so teams with equal names keep the collected order, owned before member.
    std::vector<std::pair<std::string, CloudTeam>> keyed;
    keyed.reserve(teams.size());
    // std::move is only a cast: the team is moved inside emplace_back, after normalized has read
    // its name.
    for (auto& team : teams)
        keyed.emplace_back(normalized(team.name), std::move(team));
    // UTF-8 byte order is code-point order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CloudTeam> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

} // namespace morvex
