#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace morvex::test {

// How the stand-in workspace server is started. Every secret and code is
// given here, so a test knows them without asking the server.
struct WorkspaceServerOptions {
    // The workspace's display name, sent in every session reply.
    std::string name = "Test Workspace";
    // Redeemed by POST "setup" while the workspace has no owner yet; the
    // redeemer becomes its owner. Empty: setup is refused.
    std::string setupSecret = "setup-secret";
    // Redeemed by POST "recover": a new owner identity, any number of times.
    // Empty: recovery is refused.
    std::string recoverySecret = "recovery-secret";
    // Invitation codes valid from the start (7 days, 25 people each), as if
    // an owner had made them.
    std::vector<std::string> invitationCodes = {"test-invitation"};
    // The "liveProtocol" of the socket's "ready": 2 or more takes commits
    // over the socket, 1 does not.
    int liveProtocol = 2;
    // False: the server predates image assets and answers 404 to PUT "assets/…".
    bool assets = true;
    // The health reply's "invitationStatus"; none leaves the key out.
    std::optional<bool> invitationStatus = true;
    // The health reply's "webShares"; none leaves the key out.
    std::optional<int> webShares = 2;
};

// One HTTP exchange with the stand-in, made without the product's client.
struct WorkspaceServerReply {
    int status = 0;
    std::string body;
    // Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (any case), "" when absent.
    std::string header(const std::string& name) const;
    // The body parsed as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
};

// The workspace server stand-in of tests/peers/workspace-server, run by Node
// as a child process on a loopback port of its own choosing. Its state lives
// in memory and dies with it. Constructing starts it and waits until it
// listens; destroying it stops it. The server is another process, so its
// answers do not depend on the test running a main loop; the blocking calls
// below may be made at any time.
class WorkspaceServerPeer {
  public:
    explicit WorkspaceServerPeer(WorkspaceServerOptions options = {});
    ~WorkspaceServerPeer();
    WorkspaceServerPeer(const WorkspaceServerPeer&) = delete;
    WorkspaceServerPeer& operator=(const WorkspaceServerPeer&) = delete;

    // The peer's folder in the source tree.
    static std::filesystem::path directory();
    // Whether tests/peers/install.sh has installed the peer's packages and
    // node is on PATH; a test that needs the server asserts this first.
    static bool isInstalled();

    // Whether the server started and still runs.
    bool isRunning() const;
    // The port it listens on; 0 when it did not start.
    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string origin() const;
    const WorkspaceServerOptions& options() const { return m_options; }

    // Links as a person receives them: an invitation link of the app's own
    // scheme, the same invitation as a web link (code in the fragment), and
    // the setup and recovery links for the configured secrets.
    std::string joinLink(const std::string& code) const;
    std::string webInvitationLink(const std::string& code) const;
    std::string setupLink() const;
    std::string recoverLink() const;

    // Stops the server now (also done by the destructor); idempotent.
    void stop();

    // A blocking HTTP request to `path` (without leading "/") under the
    // origin. With a token, "Authorization: Bearer <token>" is sent; with a
    // body, it goes as "application/json". Fails only when no answer came.
    Result<WorkspaceServerReply>
    request(const std::string& method, const std::string& path,
            const std::optional<nlohmann::json>& body = std::nullopt, const std::string& token = {},
            const std::vector<std::pair<std::string, std::string>>& headers = {}) const;

    // Redeems an invitation code with POST "join" and returns the session
    // reply {"token", "member", "name"}; fails with the server's error text.
    Result<nlohmann::json> join(const std::string& code, const std::string& name) const;
    // The same with the setup secret.
    Result<nlohmann::json> setup(const std::string& name) const;

    // Test hooks that need no member's token:
    // Makes `code` a valid invitation (7 days, 25 people).
    Result<void> addInvitation(const std::string& code) const;
    // The server's copy of a document, as the collaboration runtime reads its
    // state: {"id", "title", "revision", "document": the MorvexDocument JSON,
    // "commits": {"http", "live"}: how many commits each road brought}.
    // Fails when the server holds no such document.
    Result<nlohmann::json> document(const Uuid& id) const;
    // Applies `document` (MorvexDocument JSON) to the server's copy as an edit
    // by the server itself, and sends the resulting "changed" to every live
    // connection of that document; returns the new revision. Creates the
    // document when it does not exist yet.
    Result<std::int64_t> editDocument(const Uuid& id, const nlohmann::json& document) const;
    // The names of the assets the server holds, in ascending order.
    Result<std::vector<std::string>> assetNames() const;
    // Every member: [{"id", "name", "role"}] in joining order.
    Result<nlohmann::json> members() const;
    // The live connections of a document: [{"connection", "member"}].
    Result<nlohmann::json> liveConnections(const Uuid& id) const;

  private:
    WorkspaceServerOptions m_options;
    pid_t m_pid = -1;
    // The write end of the server's standard input.
    int m_input = -1;
    std::uint16_t m_port = 0;
};

} // namespace morvex::test
