/*
 * Keeps the saved workspaces, the selection and the pending link, and turns a redeemed link into a
 * saved connection. State is read from Defaults once, in the constructor; later changes are made
 * in memory, written back and then announced to observers. A connection is made in steps: read the
 * link, post it, store the token, and only then change the list, so a failure on the way leaves
 * the list as it was. Errors found before any request go through failLater, so the caller's
 * completion never runs inside its own call.
 */
#include "workspace/client/WorkspaceHub.h"

#include "platform/BackgroundSecretStore.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretStore.h"
#include "workspace/client/WorkspaceHubPrivate.h"
#include "workspace/client/WorkspaceLinks.h"

#include <algorithm>
#include <glib.h>

namespace morvex {

namespace {

constexpr std::string_view kAlreadyConnected =
    "You’re already connected to this workspace. Choose it in Your "
    "workspaces. To change identities, disconnect first.";
// Where stored connections that could not be read are kept before the list is
// written again, so one damaged entry never costs the others for good.
constexpr std::string_view kUnreadableConnectionsKey = "Workspace.connections.unreadable";

} // namespace

Error workspaceError(std::string message, std::string_view code) {
    return Error{std::move(message), std::string(code)};
}

WorkspaceHub::WorkspaceHub(MainQueue& queue, Defaults& defaults, SecretStore& secrets,
                           std::unique_ptr<HttpClient> http, Options options)
    : m_queue(queue), m_defaults(defaults),
      m_keyring(std::make_unique<BackgroundSecretStore>(
          queue, secrets, BackgroundSecretStore::Options{options.keyringAnswerLimit})),
      m_http(std::move(http)), m_tokenProvider(std::move(options.tokenProvider)),
      m_webLinks(std::move(options.webLinks)), m_handoff(std::make_shared<Handoff>()) {
    m_handoff->queue = &m_queue;
    if (!m_http) {
        // No request waits longer than its own 90 s limit, idle or not.
        HttpClientOptions limits;
        limits.ioTimeout = std::chrono::seconds(90);
        m_http = std::make_unique<HttpClient>(limits);
    }

    // Given profiles replace the stored list, which is then not read at all. A stored list that
    // does not decode is held back in m_unreadableConnections, and the hub starts with no
    // connections.
    if (options.profiles) {
        m_connections = std::move(*options.profiles);
    } else if (auto stored = m_defaults.value(std::string(kConnectionsKey))) {
        if (auto decoded = WorkspaceJson<std::vector<WorkspaceConnectionProfile>>::decode(*stored))
            m_connections = std::move(*decoded);
        else
            m_unreadableConnections = std::move(*stored);
    }

    // The stored selection wins even when no saved connection has that origin; selected() then
    // returns null. Without one, the first connection is chosen: with A and B saved, A.
    if (auto stored = m_defaults.string(std::string(kSelectedKey)))
        setSelectedID(std::move(*stored));
    else if (!m_connections.empty())
        setSelectedID(m_connections.front().origin);
    else
        setSelectedID(std::nullopt);
}

WorkspaceHub::~WorkspaceHub() {
    // Work still under way shares ownership of the handoff, so it outlives the hub. Clearing the
    // queue under the lock lets such work find that the hub is gone and not post to it.
    std::lock_guard lock(m_handoff->mutex);
    m_handoff->queue = nullptr;
}

WorkspaceHub& WorkspaceHub::shared() {
    // Declared before the hub because the hub keeps a reference to it: statics are destroyed in
    // reverse order, so the queue goes last.
    static GLibMainQueue queue;
    static WorkspaceHub hub(queue, Defaults::shared(), SecretStore::system());
    return hub;
}

// Writes to the settings before comparing, so storage is brought in line even when the value in
// memory is unchanged. Observers are told only of a real change.
void WorkspaceHub::setSelectedID(std::optional<std::string> id) {
    if (id) [[maybe_unused]]
        auto written = m_defaults.set(std::string(kSelectedKey), *id);
    else [[maybe_unused]]
        auto removed = m_defaults.remove(std::string(kSelectedKey));
    if (id == m_selectedID) return;
    m_selectedID = std::move(id);
    selectedIDChanged.notify();
}

// The pointer leads into m_connections and is good only until that list next changes.
const WorkspaceConnectionProfile* WorkspaceHub::selected() const {
    if (!m_selectedID) return nullptr;
    auto found = std::ranges::find(m_connections, *m_selectedID, &WorkspaceConnectionProfile::origin);
    return found == m_connections.end() ? nullptr : &*found;
}

void WorkspaceHub::setIncomingLink(std::string link) {
    if (link == m_incomingLink) return;
    m_incomingLink = std::move(link);
    incomingLinkChanged.notify();
}

void WorkspaceHub::setShowSettings(bool show) {
    if (show == m_showSettings) return;
    m_showSettings = show;
    showSettingsChanged.notify();
}

void WorkspaceHub::recordUploadedAssets(const std::string& origin, const std::vector<std::string>& names) {
    // The set ignores a name recorded twice, so callers need not filter.
    for (const auto& name : names)
        m_uploadedAssetKeys.insert(origin + "/" + name);
}

void WorkspaceHub::persist() {
    // The unreadable value must be copied to its own key before the list key is overwritten below.
    // It is then released, so this happens at most once in the hub's life.
    if (m_unreadableConnections) {
        [[maybe_unused]] auto kept =
            m_defaults.set(std::string(kUnreadableConnectionsKey), std::move(*m_unreadableConnections));
        m_unreadableConnections.reset();
    }
    auto list = nlohmann::json::array();
    for (const auto& profile : m_connections)
        list.push_back(toJson(profile));
    // A list that cannot be written as JSON text removes the key instead of storing it.
    if (!writeJson(list)) [[maybe_unused]]
        auto removed = m_defaults.remove(std::string(kConnectionsKey));
    else [[maybe_unused]]
        auto written = m_defaults.set(std::string(kConnectionsKey), std::move(list));
}

void WorkspaceHub::forget(const WorkspaceConnectionProfile& profile) {
    const std::string prefix = profile.origin + "/";
    std::erase_if(m_uploadedAssetKeys, [&](const std::string& key) { return key.starts_with(prefix); });
    std::erase_if(m_connections, [&](const auto& saved) { return saved.origin == profile.origin; });
    dropToken(profile.origin);
    m_keyring->remove(std::string(kService), profile.origin, [](Result<void>) {});
    // Runs after the erase, so the front is a remaining connection. With A and B saved and A
    // selected, forgetting A selects B; forgetting the last one clears the selection.
    if (m_selectedID == profile.origin)
        setSelectedID(m_connections.empty() ? std::nullopt : std::optional(m_connections.front().origin));
    persist();
    connectionsChanged.notify();
}

bool WorkspaceHub::receive(const std::string& url) {
    if (!isWorkspaceSettingsLink(url)) return false;
    // The link is set before the settings are raised, so whoever reacts to showSettingsChanged
    // already finds it. A repeated link notifies nobody of a new link but still asks for
    // activation.
    setIncomingLink(url);
    setShowSettings(true);
    activationRequested.notify();
    return true;
}

void WorkspaceHub::failLater(Error error, std::function<void(Error)> deliver) {
    // Posting puts the failure on a later turn of the main loop, as every asynchronous operation
    // of the hub promises.
    Handoff::post(m_handoff, [error = std::move(error), deliver = std::move(deliver)]() mutable {
        deliver(std::move(error));
    });
}

void WorkspaceHub::connect(std::string link, std::string name, Completion<void> completion) {
    auto redemption = readWorkspaceLink(link);
    if (!redemption)
        return failLater(std::move(redemption).error(),
                         [completion](Error error) { completion(std::unexpected(std::move(error))); });
    // Recovery is exempt because it is meant for a workspace that may already be saved, whose
    // entry it replaces. Joining or setting up a saved origin again is refused before anything is
    // sent.
    if (redemption->action != WorkspaceLinkAction::recover &&
        std::ranges::any_of(m_connections,
                            [&](const auto& saved) { return saved.origin == redemption->origin; }))
        return failLater(workspaceError(std::string(kAlreadyConnected)),
                         [completion](Error error) { completion(std::unexpected(std::move(error))); });

    nlohmann::json body = {
        {redemption->action == WorkspaceLinkAction::join ? "invite" : "secret", redemption->code},
        {"name", name}};
    auto origin = redemption->origin;
    // Sent without authentication, since the token is what this call obtains. The action's text is
    // the path, so a join posts to "join" under the origin.
    request<WorkspaceSession>(
        origin, std::string(toString(redemption->action)), "POST", std::move(body), false, {},
        [this, origin, completion = std::move(completion)](Result<WorkspaceSession> session) {
            if (!session) return completion(std::unexpected(std::move(session).error()));
            // Copied out first, because the session is moved into the next callback in the same
            // call that takes the token.
            auto token = session->token;
            storeToken(std::move(token), origin,
                       [this, origin, session = std::move(*session), completion](Result<void> stored) {
                           if (!stored) return completion(std::unexpected(std::move(stored).error()));
                           // The new profile goes first and an entry with the same origin is left
                           // out: with A and B saved, recovering B gives the new B, then A. Saved
                           // entries are moved from, so the old list must be replaced straight
                           // away.
                           std::vector<WorkspaceConnectionProfile> connections;
                           connections.push_back({origin, session.name, session.member});
                           for (auto& saved : m_connections)
                               if (saved.origin != origin) connections.push_back(std::move(saved));
                           m_connections = std::move(connections);
                           persist();
                           connectionsChanged.notify();
                           // Selected only after the list holds the new origin, so observers
                           // calling selected() find its profile. The completion comes last and
                           // sees the finished state.
                           setSelectedID(origin);
                           setIncomingLink("");
                           completion({});
                       });
        });
}

} // namespace morvex
