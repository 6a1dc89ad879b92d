/*
 * Turns the operations on cloud files and teams into calls of the account's request method and
 * decodes the JSON that comes back. Waiting for the stored session, the signed-in check and token
 * renewal happen inside request, so the code here adds only checks of its own. A failure found
 * before sending is posted to the main queue, which keeps completions from running inside the
 * call. Most operations are one request with one decoder, while teams chains up to three, each
 * started from the reply to the one before.
 */
#include "cloud/account/MorvexCloud.h"
#include "cloud/account/MorvexCloudParts.h"

namespace morvex {

using namespace cloudparts;

namespace {

// Decodes a reply with `decode`, passing a failure on unchanged.
template <typename T, typename Decode>
std::function<void(Result<nlohmann::json>)> decoding(std::function<void(Result<T>)> done, Decode decode) {
    // The decoder sees successful replies only and may itself return an error, which reaches done
    // like a failed request would.
    return [done = std::move(done), decode](Result<nlohmann::json> reply) {
        if (!reply) return done(std::unexpected(reply.error()));
        done(decode(*reply));
    };
}

} // namespace

void MorvexCloud::documents(Completion<std::vector<CloudDocumentSummary>> done) {
    // Has no signed-in check of its own: without a session or configuration, request answers with
    // kSignInNeededMessage.
    request(CloudPaths::documents(), "GET", std::nullopt,
            decoding(std::move(done),
                     [](const nlohmann::json& reply) { return cloudDocumentSummariesFromJson(reply); }));
}

void MorvexCloud::document(const Uuid& id, Completion<CloudDocumentRow> done) {
    request(CloudPaths::document(id), "GET", std::nullopt,
            decoding(std::move(done), [](const nlohmann::json& reply) -> Result<CloudDocumentRow> {
                // The reply is a list even for a single id. TRY returns a decoding error at once,
                // while a well-formed but empty list means that no such file can be seen, which
                // gets its own message.
                auto rows = TRY(cloudDocumentRowsFromJson(reply));
                if (rows.empty()) return failCloud(kCloudFileUnavailableMessage);
                return std::move(rows.front());
            }));
}

void MorvexCloud::create(const std::string& title, const MorvexDocument& snapshot,
                         const std::optional<Uuid>& teamID, Completion<Uuid> done) {
    // Built before anything is sent, so a snapshot that cannot be encoded fails without reaching
    // the service.
    auto body = createDocumentBody(title, snapshot, teamID);
    if (!body) {
        auto weak = weak_from_this();
        m_services.queue.post([weak, done, error = body.error()] {
            if (weak.lock()) done(std::unexpected(error));
        });
        return;
    }
    request(CloudPaths::createDocument(), "POST", std::move(*body),
            decoding(std::move(done), [](const nlohmann::json& reply) -> Result<Uuid> {
                // The service answers with the bare id as a JSON string. An empty body reaches
                // this point as "{}", so it fails here too and is not taken for a created file.
                if (!reply.is_string())
                    return fail("The new cloud file’s id must be a string.", "json.field");
                auto id = Uuid::parse(reply.get<std::string>());
                if (!id) return fail("The new cloud file’s id is not a UUID.", "json.field");
                return *id;
            }));
}

void MorvexCloud::save(const CloudReference& reference, const std::string& title,
                       const MorvexDocument& snapshot, const Uuid& requestID, Completion<std::int64_t> done) {
    auto weak = weak_from_this();
    // Captures by reference, which holds only because refuse is called before save returns. The
    // posted closure inside it outlives the call and so copies what it needs.
    auto refuse = [&](Error error) {
        m_services.queue.post([weak, done, error] {
            if (weak.lock()) done(std::unexpected(error));
        });
    };
    // A reference belongs to one origin and one user, and both must match the current account. The
    // test for a missing user has to come before m_user->id is read.
    if (reference.origin != m_origin || !m_user || m_user->id != reference.userID)
        return refuse(cloudError(kCloudFileOwnerMessage));
    auto body = saveDocumentBody(reference, title, snapshot, requestID);
    if (!body) return refuse(body.error());
    request(CloudPaths::saveDocument(), "POST", std::move(*body),
            decoding(std::move(done), [](const nlohmann::json& reply) -> Result<std::int64_t> {
                // The revision may be written as an integer or as a float with no fraction: 7 and
                // 7.0 both yield 7, while 7.5 is cut to 7, no longer compares equal and is
                // refused. Other JSON types, such as the string "7", are refused as well.
                if (reply.is_number_integer()) return reply.get<std::int64_t>();
                if (reply.is_number_float()) {
                    double value = reply.get<double>();
                    if (value == static_cast<double>(static_cast<std::int64_t>(value)))
                        return static_cast<std::int64_t>(value);
                }
                return fail("The new revision must be a whole number.", "json.field");
            }));
}

void MorvexCloud::teams(Completion<std::vector<CloudTeam>> done) {
    auto weak = weak_from_this();
    if (!m_user) {
        m_services.queue.post([weak, done] {
            if (weak.lock()) done(failCloud(kSignInNeededMessage));
        });
        return;
    }
    // The user read now is the one every request of this call asks about.
    auto userID = m_user->id;
    // First of three steps: the ids of the teams the user belongs to, then the teams the user
    // owns, then the teams behind those ids. A failure at any step ends the chain with that error,
    // and no partial list is delivered.
    request(CloudPaths::memberships(userID), "GET", std::nullopt,
            [weak, userID, done](Result<nlohmann::json> reply) {
                auto self = weak.lock();
                if (!self) return;
                if (!reply) return done(std::unexpected(reply.error()));
                auto memberIDs = cloudMembershipTeamIDsFromJson(*reply);
                if (!memberIDs) return done(std::unexpected(memberIDs.error()));
                // Goes through request again, so the token is checked afresh for each step; after
                // a sign-out in between, the chain ends with the sign-in message.
                self->request(CloudPaths::ownedTeams(userID), "GET", std::nullopt,
                              [weak, memberIDs = std::move(*memberIDs), done](Result<nlohmann::json> reply) {
                                  auto self = weak.lock();
                                  if (!self) return;
                                  if (!reply) return done(std::unexpected(reply.error()));
                                  auto owned = cloudTeamsFromJson(*reply);
                                  if (!owned) return done(std::unexpected(owned.error()));
                                  // With no memberships there are no ids to ask for, so the last
                                  // request is skipped and the owned teams are the whole answer.
                                  if (memberIDs.empty()) return done(std::move(*owned));
                                  self->request(
                                      CloudPaths::teamsWithIDs(memberIDs), "GET", std::nullopt,
                                      [owned = std::move(*owned), done](Result<nlohmann::json> reply) {
                                          // Needs no check of the account here: request and send
                                          // run a completion only while the account still exists.
                                          if (!reply) return done(std::unexpected(reply.error()));
                                          auto members = cloudTeamsFromJson(*reply);
                                          if (!members) return done(std::unexpected(members.error()));
                                          done(orderTeams(owned, std::move(*members), true));
                                      });
                              });
            });
}

} // namespace morvex
