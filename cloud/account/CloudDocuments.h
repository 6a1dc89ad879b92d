#pragma once

#include "document/DocumentReferences.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The records that travel between the desktop and the cloud service's files
// and teams, the request paths and bodies, and the rules applied to replies.
// The operations themselves belong to MorvexCloud (MorvexCloud.h); the link of
// a local document to its cloud file is CloudReference (document/DocumentReferences.h,
// coded by document/ReferenceCoding.h).

namespace morvex {

// One entry of the cloud file list.
struct CloudDocumentSummary {
    Uuid id;
    std::string title;
    std::int64_t revision = 0;

    friend bool operator==(const CloudDocumentSummary&, const CloudDocumentSummary&) = default;
};

// One cloud file with its content.
struct CloudDocumentRow {
    Uuid id;
    std::string title;
    std::int64_t revision = 0;
    MorvexDocument snapshot;
};

// A team that can own cloud files.
struct CloudTeam {
    Uuid id;
    std::string name;

    friend bool operator==(const CloudTeam&, const CloudTeam&) = default;
};

// "This cloud file is unavailable or needs a newer Morvex version."
extern const std::string kCloudFileUnavailableMessage;
// "Sign in to the account that owns this cloud file."
extern const std::string kCloudFileOwnerMessage;

// Every key required, nothing defaulted, unknown keys ignored. One entry that
// fails fails the whole list.
Result<std::vector<CloudDocumentSummary>> cloudDocumentSummariesFromJson(const nlohmann::json& value);
// A row whose snapshot carries a "formatVersion" other than 1 is refused with
// kCloudFileUnavailableMessage; a snapshot without one counts as version 1.
Result<std::vector<CloudDocumentRow>> cloudDocumentRowsFromJson(const nlohmann::json& value);
Result<std::vector<CloudTeam>> cloudTeamsFromJson(const nlohmann::json& value);
// The "team_id" of each membership row, in reply order.
Result<std::vector<Uuid>> cloudMembershipTeamIDsFromJson(const nlohmann::json& value);

// Request paths, relative to the service address. Only upper-case UUID text
// is ever put into them, so no percent-encoding is needed.
namespace CloudPaths {
std::string documents();
std::string document(const Uuid& id);
std::string createDocument();
std::string saveDocument();
std::string memberships(const Uuid& userID);
std::string ownedTeams(const Uuid& userID);
// One filter with every id, in the given order, duplicates kept.
std::string teamsWithIDs(const std::vector<Uuid>& ids);
} // namespace CloudPaths

// The request bodies: compact, keys sorted (inside the snapshot too), the
// document nested as an object in its file form. Without a team the key
// "p_team_id" is left out. A document the writer refuses fails unchanged.
Result<std::string> createDocumentBody(const std::string& title, const MorvexDocument& snapshot,
                                       const std::optional<Uuid>& teamID);
Result<std::string> saveDocumentBody(const CloudReference& reference, const std::string& title,
                                     const MorvexDocument& snapshot, const Uuid& requestID);

// The owned teams followed by the member teams, each id kept once (the first
// entry wins), sorted by name in code-point order of the NFC form:
// case-sensitive, upper case before lower case. With no memberships the owned
// list is returned exactly as received.
std::vector<CloudTeam> orderTeams(std::vector<CloudTeam> owned, std::vector<CloudTeam> members,
                                  bool hadMemberships);

} // namespace morvex
