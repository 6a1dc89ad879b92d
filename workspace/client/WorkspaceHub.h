#pragma once

#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/JsonWriter.h"
#include "platform/ObserverList.h"
#include "workspace/client/WorkspaceLimits.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/client/WorkspaceWebShares.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class BackgroundSecretStore;
class Defaults;
class MainQueue;
class SecretStore;

// The prepared request that opens one canvas's live collaboration socket: a
// "ws" or "wss" address, "Authorization: Bearer <token>" and
// "X-Morvex-Live-Protocol: 2", with the time allowed for the handshake. The
// live transport opens it; nothing is sent by making it.
struct WorkspaceSocketRequest {
    std::string url;
    HttpHeaders headers;
    std::chrono::milliseconds timeout{60'000};
};

// Codes of the hub's own failures (`Error::code`); the message is the
// sentence a person reads, shown unchanged.
inline constexpr std::string_view kWorkspaceError = "workspace";
// The server refused a request (a status outside 200-299).
inline constexpr std::string_view kWorkspaceRefused = "workspace.refused";
// No usable session token for the origin: join again.
inline constexpr std::string_view kWorkspaceNoToken = "workspace.noToken";
// The keyring could not be read (locked, not answering, not there): the
// token may well be there, so joining again is not the remedy.
inline constexpr std::string_view kWorkspaceKeyring = "workspace.keyring";
// The token is still being read from the keyring; asking again shortly works.
inline constexpr std::string_view kWorkspaceTokenPending = "workspace.tokenPending";
// The server sent more than Morvex takes (see WorkspaceLimits).
inline constexpr std::string_view kWorkspaceTooLarge = "workspace.tooLarge";

// Supplies session tokens instead of the secret store.
using WorkspaceTokenProvider = std::function<Result<std::string>(const std::string& origin)>;

// What tests and tools replace in a hub.
struct WorkspaceHubOptions {
    // When set, tokens come from it and the secret store is never read.
    WorkspaceTokenProvider tokenProvider = {};
    // When set, replaces the saved connections read at start-up.
    std::optional<std::vector<WorkspaceConnectionProfile>> profiles = {};
    // How long a keyring call may go unanswered before it counts as failed.
    std::chrono::milliseconds keyringAnswerLimit{12'000};
    // Where web links point and which workspaces may carry them.
    WorkspaceWebLinkSettings webLinks = {};
};

// The application's client of the workspace servers teams host themselves:
// the saved connections and which one is selected, one session token per
// server in the secret store, links arriving through the "morvex-workspace"
// scheme, and every request made to a workspace server. A workspace is
// identified everywhere by the absolute text of its origin.
//
// Tokens are read from the keyring once per origin, on a worker thread, and
// kept in memory for the session; joining, recovering and forgetting keep
// the copy in step. A read that fails is not kept, so the next request reads
// again.
//
// Main thread only. Asynchronous operations take a completion that runs on a
// later turn of the main loop, never inside the call; destroying the hub drops
// every completion still pending. Published fields are a value read through
// its accessor plus an ObserverList told after each change.
class WorkspaceHub {
  public:
    template <typename T> using Completion = std::function<void(Result<T>)>;
    using TokenProvider = WorkspaceTokenProvider;

    // Secret-store service of the tokens; the account is the origin's text.
    static constexpr std::string_view kService = "app.morvex.Morvex.workspace";
    // Settings: the JSON array of saved connections, and the selected origin.
    static constexpr std::string_view kConnectionsKey = "Workspace.connections";
    static constexpr std::string_view kSelectedKey = "Workspace.selected";

    using Options = WorkspaceHubOptions;

    // Reads the saved connections and selection from `defaults` (see
    // kConnectionsKey). `http` carries every request and asset transfer; a
    // client of the hub's own is made when none is given.
    WorkspaceHub(MainQueue& queue, Defaults& defaults, SecretStore& secrets,
                 std::unique_ptr<HttpClient> http = {}, Options options = {});
    ~WorkspaceHub();
    WorkspaceHub(const WorkspaceHub&) = delete;
    WorkspaceHub& operator=(const WorkspaceHub&) = delete;

    // The process-wide hub over the main loop, Defaults::shared() and
    // SecretStore::system(), made on first use. Needs a GLib main loop.
    static WorkspaceHub& shared();

    // --- Published state

    // The saved connections, most recently joined first.
    const std::vector<WorkspaceConnectionProfile>& connections() const { return m_connections; }
    ObserverList<> connectionsChanged;

    // The absolute origin text of the chosen workspace. Every assignment is
    // stored under kSelectedKey (removed when none).
    const std::optional<std::string>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<std::string> id);
    ObserverList<> selectedIDChanged;

    // The first saved connection whose origin equals `selectedID`; null when
    // there is no selection or it names no saved connection.
    const WorkspaceConnectionProfile* selected() const;

    // The last join, setup or recovery link received; "" when none. Emptied
    // by a successful `connect`.
    const std::string& incomingLink() const { return m_incomingLink; }
    void setIncomingLink(std::string link);
    ObserverList<> incomingLinkChanged;

    // A request to show the workspace settings; whoever shows them sets it
    // back to false when they are dismissed.
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    ObserverList<> showSettingsChanged;

    // Told when `receive` wants the application brought to the front, even
    // while another application is active.
    ObserverList<> activationRequested;

    // Keys "<origin>/<asset name>" of image assets known to be on a server;
    // in memory only, for the life of the hub.
    const std::set<std::string>& uploadedAssetKeys() const { return m_uploadedAssetKeys; }
    // Records that these assets are on the server at `origin` (for example
    // because a document fetched from there refers to them), so uploads
    // neither check nor send them again.
    void recordUploadedAssets(const std::string& origin, const std::vector<std::string>& names);

    // --- Connections

    // The origin's session token: from the token provider when there is one,
    // else the copy in memory, else the keyring (read off the main thread).
    // No usable token: kWorkspaceNoToken with "Join this workspace again in
    // Settings → Workspaces to reconnect."; a keyring that cannot be read:
    // kWorkspaceKeyring with a sentence saying so.
    void token(const std::string& origin, Completion<std::string> completion);

    // Disconnects this machine from a saved workspace: drops its asset keys,
    // the saved connection and its token, and moves the selection to the
    // first remaining connection when it named this one. Nothing is sent.
    void forget(const WorkspaceConnectionProfile& profile);

    // Takes a "morvex-workspace" link with host "join", "setup" or "recover":
    // fills `incomingLink`, raises `showSettings` and asks for activation.
    // Returns whether the link was taken; any other link changes nothing.
    bool receive(const std::string& url);

    // Redeems a join, setup or recovery link (see readWorkspaceLink) with
    // the display name `name`, sent as given. On success the token is stored,
    // the workspace heads `connections` (replacing a recovered one), is
    // selected, and `incomingLink` is "". Nothing changes on failure.
    void connect(std::string link, std::string name, Completion<void> completion);

    // --- Requests

    // The one frame of every JSON call to a workspace server: `path` (no
    // leading "/") appended to `origin`, a 90 s limit, `extraHeaders`, with
    // "Authorization: Bearer <token>" when `authenticated`, and `body` as
    // compact JSON with "Content-Type: application/json" when given. A 2xx
    // reply is parsed and handed over (text that is not JSON, an empty body
    // included, fails with "json.syntax"); 204, which has no body, hands over
    // null. Another status fails with kWorkspaceRefused
    // and the server's {"error": text} when its body is a JSON object of
    // strings, else "Your workspace couldn’t complete this request
    // (<status>). Your changes are kept on this computer." Transport failures
    // pass unchanged. Without a token nothing is sent.
    void requestJson(const std::string& origin, const std::string& path, const std::string& method,
                     std::optional<nlohmann::json> body, bool authenticated, HttpHeaders extraHeaders,
                     Completion<nlohmann::json> completion);

    // The frame with the reply decoded as T (see WorkspaceJson): for example
    // `request<std::vector<WorkspaceFile>>(origin, "documents", "GET", {}, true, {}, done)`.
    template <typename T>
    void request(const std::string& origin, const std::string& path, const std::string& method,
                 std::optional<nlohmann::json> body, bool authenticated, HttpHeaders extraHeaders,
                 Completion<T> completion) {
        requestJson(origin, path, method, std::move(body), authenticated, std::move(extraHeaders),
                    [completion = std::move(completion)](Result<nlohmann::json> reply) {
                        if (!reply) return completion(std::unexpected(std::move(reply).error()));
                        completion(WorkspaceJson<T>::decode(*reply));
                    });
    }

    // One of the deletions (an invitation, a member, a web link): DELETE
    // `path`, done when the server answers 204 or {"ok": true}. {"ok": false}
    // is a refusal (kWorkspaceRefused) with the reply's "error" text when it
    // has one.
    void deleteResource(const std::string& origin, const std::string& path, Completion<void> completion);

    // Withdraws the invitation the server gave `invitationID`
    // (DELETE "invites/<id>", the id as one path segment whatever it holds).
    void withdrawInvitation(const std::string& origin, const std::string& invitationID,
                            Completion<void> completion);
    // Removes a member from the workspace (DELETE "members/<id>", lower case).
    void removeMember(const std::string& origin, const Uuid& memberID, Completion<void> completion);

    // A teammate invitation link to show: `previous` again while the server
    // still accepts it (asked only when its health announces invitation
    // checks, with the hash of the fragment's "invite" code), else a new one.
    // A failed check fails the whole operation.
    void validInvitation(std::optional<std::string> previous, std::string origin,
                         Completion<std::string> completion);
    // A new invitation link made by the server (POST "invites").
    void invitation(std::string origin, Completion<std::string> completion);

    // The collaborative state of one workspace canvas (GET "documents/<ID>"),
    // with "X-Morvex-Vector" only when `vector` is given.
    void document(std::string origin, Uuid id, std::optional<std::string> vector,
                  Completion<WorkspaceEnvelope> completion);

    // The request opening the live socket of one canvas: "documents/<ID>/live"
    // under the origin, "wss" for an https origin and "ws" otherwise. Fails
    // without a token, or when no address can be formed. Uses the token in
    // memory only: when it has not been read yet, the read starts and this
    // fails with kWorkspaceTokenPending (the live transport tries again).
    Result<WorkspaceSocketRequest> socket(const std::string& origin, const Uuid& id);

    // --- Image assets

    // Makes sure every image the document refers to is on the server (HEAD,
    // then PUT when the HEAD fails, one at a time, skipping assets already
    // known there) and hands back the copy to send: inline images moved to
    // the local store and referenced, `frameAssets` empty.
    void uploadAssets(MorvexDocument document, std::string origin, Completion<MorvexDocument> completion);
    // Puts the document's embedded images into the local store, then
    // downloads, at most two at a time, every referenced image the store
    // lacks, each verified against its name before it is written. The first
    // failure ends it.
    void hydrateAssets(MorvexDocument document, std::string origin, Completion<void> completion);

    // --- Web shares (see WorkspaceWebShares.h)

    const WorkspaceWebLinkSettings& webLinkSettings() const { return m_webLinks; }
    // Points the process-wide hub's web links elsewhere, as WorkspaceHubOptions
    // does for a hub of one's own: tests of the running application publish
    // to a workspace on this computer. Before any web-link call is made.
    void setWebLinkSettings(WorkspaceWebLinkSettings settings) { m_webLinks = std::move(settings); }
    // Whether the workspace may carry web links: its address, then its
    // health's "webShares" of 2 or more. Fails with kWorkspaceWebUnsupported
    // (no request sent) or kWorkspaceWebRuntime.
    void requireWebSharing(std::string origin, Completion<void> completion);
    // Publishes the canvas: every node rendered through `capture`, one after
    // another, the link preview, then PUT "documents/<ID>/web-share".
    // `progress` is told before each frame, the preview and the upload;
    // `committed` once the server accepted it. The record handed back has
    // the publication's fingerprint and the short link as `url` when there
    // is one. The capture is held until the publication ends.
    std::shared_ptr<WorkspaceWebPublishing>
    publishWebShare(WorkspaceWebPublication publication, std::shared_ptr<WorkspaceWebCapture> capture,
                    std::function<void(const WorkspaceWebShare&)> committed,
                    std::function<void(const std::string&)> progress,
                    Completion<WorkspaceWebShare> completion);
    // The canvas's current publication; none when it has none.
    void webShare(WorkspaceReference reference, Completion<std::optional<WorkspaceWebShare>> completion);
    // Withdraws the canvas's publication (DELETE "documents/<ID>/web-share").
    void disableWebShare(std::string origin, Uuid fileID, Completion<void> completion);
    // Every publication of the workspace (GET "web-shares").
    void publishedFiles(std::string origin, Completion<std::vector<WorkspacePublishedFile>> completion);
    // The short link of a publication from the share-link service; none
    // whenever it cannot be had (no request at all for an unsupported origin
    // or token). Never fails.
    void shortWebLink(std::string origin, std::string token,
                      std::function<void(std::optional<std::string>)> completion);

  private:
    struct Hydration;
    struct Upload;
    struct Handoff;
    struct TokenEntry;
    struct WebPublication;

    void persist();
    void storeToken(std::string token, std::string origin, Completion<void> completion);
    void readToken(const std::string& origin);
    // The token as known now; when it is not, starts reading it.
    Result<std::string> tokenInMemory(const std::string& origin);
    void tokenRead(const std::string& origin, std::uint64_t generation,
                   Result<std::optional<std::string>> stored);
    void dropToken(const std::string& origin);
    void failLater(Error error, std::function<void(Error)> deliver);
    // requestJson with the body already written as JSON text (large bodies
    // are written off the main loop).
    void requestEncoded(const std::string& origin, const std::string& path, const std::string& method,
                        std::optional<std::string> body, bool authenticated, HttpHeaders extraHeaders,
                        Completion<nlohmann::json> completion);
    void publishNextFrame(std::shared_ptr<WebPublication> publication);
    void publishPreview(std::shared_ptr<WebPublication> publication);
    void publishUpload(std::shared_ptr<WebPublication> publication, std::optional<std::string> preview);
    void assetRequest(const std::string& origin, const std::string& name, const std::string& method,
                      std::optional<std::string> data, Completion<std::string> completion);
    void createInvitation(const std::string& origin, Completion<std::string> completion);
    void uploadNext(std::shared_ptr<Upload> upload);
    void startDownload(std::shared_ptr<Hydration> hydration);
    void downloadFinished(std::shared_ptr<Hydration> hydration, Result<void> result);

    MainQueue& m_queue;
    Defaults& m_defaults;
    std::unique_ptr<BackgroundSecretStore> m_keyring;
    std::unique_ptr<HttpClient> m_http;
    TokenProvider m_tokenProvider;
    // Tokens read from the keyring or stored there, and reads in flight.
    std::map<std::string, TokenEntry> m_tokens;
    std::uint64_t m_tokenGeneration = 0;

    std::vector<WorkspaceConnectionProfile> m_connections;
    std::optional<std::string> m_selectedID;
    std::string m_incomingLink;
    bool m_showSettings = false;
    std::set<std::string> m_uploadedAssetKeys;
    // Stored connections that could not be read at start-up, kept aside by
    // the first write of the list.
    std::optional<nlohmann::json> m_unreadableConnections;
    // Hydrations waiting for downloads or their verification.
    std::set<std::shared_ptr<Hydration>> m_hydrations;
    WorkspaceWebLinkSettings m_webLinks;
    // Publications under way; work off the main loop refers to them weakly,
    // so they always end on the main loop.
    std::set<std::shared_ptr<WebPublication>> m_webPublications;

    // Lets work that waits (a post, a background verification) find out that
    // the hub is gone.
    std::shared_ptr<Handoff> m_handoff;
};

} // namespace morvex
