/*
 * Builds the workspace's JSON requests and turns the answers into typed results or readable
 * errors. A call is encoded to text, given its headers and, if authenticated, held until the
 * origin's token arrives; the response is then sorted into no content, JSON to parse, or a
 * refusal. The operations on invitations, members and documents are thin layers over that path and
 * differ mainly in path, method and how they read the reply. The live socket is the exception: its
 * request is prepared synchronously, so it needs a token already in memory.
 */
#include "platform/JsonWriter.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceHubPrivate.h"
#include "workspace/client/WorkspaceLinks.h"

#include <algorithm>
#include <glib.h>

namespace morvex {

namespace {

constexpr std::chrono::milliseconds kRequestTimeout{90'000};
constexpr std::chrono::milliseconds kSocketTimeout{60'000};
constexpr std::string_view kNoAddress = "This workspace address isn’t valid. Join the workspace again.";
constexpr std::string_view kNotDone =
    "Your workspace answered that it couldn’t complete this request. Nothing was changed.";
constexpr std::string_view kReplyTooLarge =
    "Your workspace sent more than 10 MB in one answer, more than Morvex accepts. Nothing was changed "
    "here, and your changes are kept on this computer.";

bool sameHeaderName(std::string_view a, std::string_view b) {
    // HTTP header names ignore case. The GLib function folds ASCII letters only, so the result
    // doesn't depend on the locale.
    return std::ranges::equal(a, b, [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

// Sets a header, replacing any earlier value of the same name.
void setHeader(HttpHeaders& headers, std::string name, std::string value) {
    // Erasing first keeps one value per name: setting "Authorization" drops an earlier
    // "authorization" instead of sending both.
    std::erase_if(headers, [&](const auto& header) { return sameHeaderName(header.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

} // namespace

// The caller supplies the sentence because the limits differ between images and JSON answers. The
// code changes too, so users of the hub see a workspace error and not an HTTP one.
Error workspaceTransportError(Error error, std::string_view tooLargeMessage) {
    if (error.code == kHttpTooLarge) return workspaceError(std::string(tooLargeMessage), kWorkspaceTooLarge);
    return error;
}

// Serialises the body and passes it to requestEncoded. Without a body the text stays empty as an
// optional, which later means neither a body nor a JSON content type.
void WorkspaceHub::requestJson(const std::string& origin, const std::string& path, const std::string& method,
                               std::optional<nlohmann::json> body, bool authenticated,
                               HttpHeaders extraHeaders, Completion<nlohmann::json> completion) {
    std::optional<std::string> text;
    if (body) {
        auto written = writeJson(*body);
        // A body that can't be written as JSON is reported through failLater, like a bad address,
        // and no request is made.
        if (!written)
            return failLater(std::move(written).error(),
                             [completion](Error error) { completion(std::unexpected(std::move(error))); });
        text = std::move(*written);
    }
    requestEncoded(origin, path, method, std::move(text), authenticated, std::move(extraHeaders),
                   std::move(completion));
}

// Carries a request whose body is already encoded. Each path ends in the completion: a bad
// address, a missing token, a transport failure, a refusal, or the parsed answer.
void WorkspaceHub::requestEncoded(const std::string& origin, const std::string& path,
                                  const std::string& method, std::optional<std::string> body,
                                  bool authenticated, HttpHeaders extraHeaders,
                                  Completion<nlohmann::json> completion) {
    // Copies the completion, since the original is moved on when the address is valid.
    auto deliverError = [completion](Error error) { completion(std::unexpected(std::move(error))); };
    auto url = workspaceEndpointURL(origin, path);
    if (!url) return failLater(workspaceError(std::string(kNoAddress)), deliverError);

    HttpRequest request;
    request.method = method;
    request.url = std::move(*url);
    request.timeout = kRequestTimeout;
    request.maxBodyBytes = WorkspaceLimits::documentBytes;
    // Added through setHeader, so if two extra headers share a name the later one wins.
    for (auto& [name, value] : extraHeaders)
        setHeader(request.headers, std::move(name), std::move(value));
    if (body) {
        request.body = std::move(*body);
        request.contentType = "application/json";
    }

    // Takes the request and completion as arguments rather than capturing them, so the same code
    // serves the direct send and the one that waits for a token.
    auto send = [this](HttpRequest request, Completion<nlohmann::json> completion) {
        m_http->send(std::move(request), [completion = std::move(completion)](Result<HttpResponse> response) {
            if (!response)
                return completion(
                    std::unexpected(workspaceTransportError(std::move(response).error(), kReplyTooLarge)));
            // No Content has no body by definition: there is nothing to parse.
            if (response->status == 204) return completion(nlohmann::json(nullptr));
            // A success whose body isn't valid JSON still reaches the completion as the parser's
            // error.
            if (response->status >= 200 && response->status <= 299)
                return completion(parseJson(response->body));
            completion(std::unexpected(workspaceError(
                workspaceRefusalText(response->body, workspaceGenericRefusal(response->status)),
                kWorkspaceRefused)));
        });
    };
    // Returns before token() is called, so an unauthenticated request never causes a keyring read.
    if (!authenticated) return send(std::move(request), std::move(completion));
    // The token comes from memory, or from the keyring off the main thread.
    token(origin, [send, request = std::move(request),
                   completion = std::move(completion)](Result<std::string> token) mutable {
        if (!token) return completion(std::unexpected(std::move(token).error()));
        // Set last, so it replaces any Authorization header the caller passed among the extra
        // ones.
        setHeader(request.headers, "Authorization", "Bearer " + *token);
        send(std::move(request), std::move(completion));
    });
}

// Sends an authenticated DELETE and reduces the reply to success or an error. A success status
// alone isn't enough: a reply with a body must also say ok.
void WorkspaceHub::deleteResource(const std::string& origin, const std::string& path,
                                  Completion<void> completion) {
    requestJson(origin, path, "DELETE", std::nullopt, true, {},
                [completion = std::move(completion)](Result<nlohmann::json> reply) {
                    if (!reply) return completion(std::unexpected(std::move(reply).error()));
                    // This is how a 204 arrives from requestEncoded; there is no object to decode,
                    // and the status already says it worked.
                    if (reply->is_null()) return completion({});
                    auto answer = WorkspaceJson<WorkspaceOK>::decode(*reply);
                    if (!answer) return completion(std::unexpected(std::move(answer).error()));
                    if (answer->ok) return completion({});
                    // The workspace's own reason is preferred, so {"ok": false, "error": "Busy"}
                    // gives "Busy". If the field is absent or not a string, the general sentence
                    // is used.
                    auto reason = reply->find("error");
                    completion(std::unexpected(workspaceError(reason != reply->end() && reason->is_string()
                                                                  ? reason->get<std::string>()
                                                                  : std::string(kNotDone),
                                                              kWorkspaceRefused)));
                });
}

void WorkspaceHub::withdrawInvitation(const std::string& origin, const std::string& invitationID,
                                      Completion<void> completion) {
    // The ID is encoded as a single path segment, so characters such as a slash can't change which
    // resource is addressed.
    deleteResource(origin, "invites/" + workspacePathSegment(invitationID), std::move(completion));
}

void WorkspaceHub::removeMember(const std::string& origin, const Uuid& memberID,
                                Completion<void> completion) {
    auto id = memberID.toString();
    // Member paths use the lower-case form of the ID, whereas document paths take toString() as it
    // comes.
    std::ranges::transform(id, id.begin(), [](char c) { return g_ascii_tolower(c); });
    deleteResource(origin, "members/" + id, std::move(completion));
}

// Asks for a new invitation and hands on just its link.
void WorkspaceHub::createInvitation(const std::string& origin, Completion<std::string> completion) {
    request<WorkspaceInvitation>(
        origin, "invites", "POST", std::nullopt, true, {},
        [completion = std::move(completion)](Result<WorkspaceInvitation> invitation) {
            if (!invitation) return completion(std::unexpected(std::move(invitation).error()));
            completion(std::move(invitation->url));
        });
}

void WorkspaceHub::invitation(std::string origin, Completion<std::string> completion) {
    createInvitation(origin, std::move(completion));
}

// Returns the previous link if the workspace confirms it, otherwise a new one. Up to three
// requests follow one another: health, the invitation's status, and the creation. A failed check
// is reported as an error and doesn't lead to a new invitation.
void WorkspaceHub::validInvitation(std::optional<std::string> previous, std::string origin,
                                   Completion<std::string> completion) {
    if (!previous) return createInvitation(origin, std::move(completion));
    // Only a code carried in the fragment is ever checked; anything else is
    // replaced by a new invitation.
    auto code = fragmentQueryItem(fragmentOf(*previous), "invite");
    if (!code) return createInvitation(origin, std::move(completion));

    // The status path carries the hash, not the invitation code itself.
    auto hash = invitationHash(*code);
    // Asked without a token: the point is only to learn whether this workspace can report an
    // invitation's status.
    request<WorkspaceHealth>(
        origin, "health", "GET", std::nullopt, false, {},
        [this, origin, hash, previous = std::move(*previous),
         completion = std::move(completion)](Result<WorkspaceHealth> health) mutable {
            if (!health) return completion(std::unexpected(std::move(health).error()));
            // Anything but a plain true means the old link can't be checked, so it is replaced
            // rather than trusted.
            if (health->invitationStatus != true) return createInvitation(origin, std::move(completion));
            request<WorkspaceInvitationStatus>(
                origin, "invites/" + hash, "GET", std::nullopt, true, {},
                [this, origin, previous = std::move(previous),
                 completion = std::move(completion)](Result<WorkspaceInvitationStatus> status) mutable {
                    if (!status) return completion(std::unexpected(std::move(status).error()));
                    // Hands back the caller's link unchanged; nothing is created on the workspace.
                    if (status->valid) return completion(std::move(previous));
                    createInvitation(origin, std::move(completion));
                });
        });
}

void WorkspaceHub::document(std::string origin, Uuid id, std::optional<std::string> vector,
                            Completion<WorkspaceEnvelope> completion) {
    HttpHeaders headers;
    // The header is left out entirely when the caller has no vector, rather than sent empty.
    if (vector) headers.emplace_back("X-Morvex-Vector", std::move(*vector));
    request<WorkspaceEnvelope>(origin, "documents/" + id.toString(), "GET", std::nullopt, true,
                               std::move(headers), std::move(completion));
}

// Prepares the live connection's URL and headers but doesn't open it. It can't wait for the
// keyring, so a caller told that the token is pending has to ask again later.
Result<WorkspaceSocketRequest> WorkspaceHub::socket(const std::string& origin, const Uuid& id) {
    auto url = workspaceEndpointURL(origin, "documents/" + id.toString() + "/live");
    // A failed URL is folded into npos, so one check covers both an invalid address and one
    // without a scheme.
    auto separator = url ? url->find("://") : std::string::npos;
    if (separator == std::string::npos) return std::unexpected(workspaceError(std::string(kNoAddress)));
    bool secure = url->substr(0, separator) == "https";
    url->replace(0, separator, secure ? "wss" : "ws");

    WorkspaceSocketRequest request;
    request.url = std::move(*url);
    request.timeout = kSocketTimeout;
    // TRY leaves the function with the token's error, so a request without authorization is never
    // returned.
    request.headers.emplace_back("Authorization", "Bearer " + TRY(tokenInMemory(origin)));
    request.headers.emplace_back("X-Morvex-Live-Protocol", "2");
    return request;
}

} // namespace morvex
