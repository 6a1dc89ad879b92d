#pragma once

#include "cloud/account/CloudDocuments.h"
#include "cloud/account/CloudError.h"
#include "cloud/account/CloudHandBack.h"
#include "cloud/account/CloudRecords.h"
#include "document/DocumentReferences.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class BackgroundSecretStore;
class Defaults;
class HttpClient;
class SecretStore;

// The settings key of the cloud web origin, and the origin used when the
// setting is absent or refused (a build setting, MORVEX_CLOUD_DEFAULT_ORIGIN).
inline constexpr std::string_view kCloudOriginDefaultsKey = "MorvexCloudOrigin";
std::string_view defaultCloudOrigin();

// The process-wide cloud account: through which web origin the cloud service
// is reached, the configuration that origin hands out, the signed-in user and
// the session tokens, the browser sign-in, the authenticated request road
// with its one shared token renewal, and the operations on cloud files and
// teams.
//
// Main thread only. Every asynchronous operation takes a completion that runs
// later on the main loop, exactly once, with the result; none runs inside the
// call that started it. A completion may outlive the account's interest in
// it: the account holds itself weakly in everything it leaves running, so a
// destroyed account (tests make their own) runs none of its completions.
//
// Secrets never leave this class except into the secret store: tokens and
// hand-back payloads are never logged, and a session that cannot be stored
// securely is not stored at all.
class MorvexCloud : public std::enable_shared_from_this<MorvexCloud> {
  public:
    using Done = std::function<void(Result<void>)>;
    template <typename T> using Completion = std::function<void(Result<T>)>;
    using Observers = ObserverList<>;

    // What the account needs of the system. The account keeps the references;
    // they must outlive it.
    struct Services {
        MainQueue& queue;
        Defaults& defaults;
        SecretStore& secrets;
        // Hands a web address to the user's default browser; answers whether
        // the system accepted it. Production: g_app_info_launch_default_for_uri.
        std::function<bool(const std::string& url)> openBrowser;
        // Brings the application to the front when a hand-back arrives; may be empty.
        std::function<void()> activateApplication = {};
        // Wall-clock seconds since 1970 (token expiry); the system clock when empty.
        std::function<double()> wallClock = {};
    };

    // The one instance, made on first access on the main thread with the GLib
    // main queue, Defaults::shared(), SecretStore::system() and the default
    // browser. The application may set the activation hook afterwards.
    static MorvexCloud& shared();
    // A separate account, for tests and tools. Reads the origin setting and
    // starts reading that origin's stored session; loads nothing over the
    // network.
    static std::shared_ptr<MorvexCloud> create(Services services);

    ~MorvexCloud();
    MorvexCloud(const MorvexCloud&) = delete;
    MorvexCloud& operator=(const MorvexCloud&) = delete;

    // --- Published state -------------------------------------------------

    // The signed-in account; none when signed out or not loaded yet.
    const std::optional<CloudUser>& user() const { return m_user; }
    [[nodiscard]] Observers::Subscription observeUser(std::function<void()> observer) {
        return m_userObservers.add(std::move(observer));
    }
    // A browser sign-in is under way.
    bool isAuthenticating() const { return m_isAuthenticating; }
    [[nodiscard]] Observers::Subscription observeAuthenticating(std::function<void()> observer) {
        return m_authenticatingObservers.add(std::move(observer));
    }
    // The web origin in use, as its absolute text (a final "/" kept as written).
    const std::string& origin() const { return m_origin; }
    // The sign-in page address of the waiting attempt, if any.
    const std::optional<std::string>& browserURL() const { return m_browserURL; }
    // Whether session tokens are held (a user may not be loaded yet).
    bool hasSession() const { return m_session.has_value(); }
    // The stored session of the origin is still being read from the keyring
    // (off the main thread); requests and `prepare` wait for it.
    bool isRestoringSession() const { return m_restoring; }

    void setActivateApplication(std::function<void()> activate);

    // --- Account and configuration ---------------------------------------

    // Switches to the origin the user typed (trimmed). Fails with "Use an
    // HTTPS address or a localhost development server." or, during a sign-in,
    // "Finish or cancel sign-in first.". The same origin give or take a final
    // "/" changes nothing. Otherwise drops user, session and configuration,
    // stores the setting and starts restoring that origin's stored session.
    Result<void> setOrigin(std::string_view text);
    // Makes sure the configuration is loaded and, with a session but no user,
    // loads the user. Sends nothing when both are already there.
    void prepare(Done done);

    // --- Browser sign-in ---------------------------------------------------

    // Opens the sign-in page in the browser and completes once the session is
    // stored and the user published, or with the failure. Waits 600 s at most.
    void signIn(Done done);
    // Opens the waiting attempt's page again; the 600 s keep counting.
    void reopenSignIn();
    // Ends the sign-in with a cancellation error.
    void cancelSignIn();
    // Takes a URL handed to the application. Acts only on the callback of the
    // waiting attempt ("morvex-auth://complete#state=…&payload=…" with its
    // state); everything else is ignored without a message.
    void receive(std::string_view url);
    // The hand-back opening, with the attempt's key and state.
    static Result<CloudSession> decrypt(std::string_view payload, const HandBackKey& key,
                                        std::string_view state, double nowUnixSeconds) {
        return openHandBack(payload, key, state, nowUnixSeconds);
    }

    // --- Session vault and sign-out ----------------------------------------

    // Tells the service (best effort), then forgets session and user and
    // deletes this origin's stored session. Never fails.
    void signOut(std::function<void()> done = {});

    // --- Cloud files and teams ---------------------------------------------

    // At most 100 files, most recently updated first, as the service sends them.
    void documents(Completion<std::vector<CloudDocumentSummary>> done);
    // One file with its content; kCloudFileUnavailableMessage when it is gone,
    // hidden or of another format version.
    void document(const Uuid& id, Completion<CloudDocumentRow> done);
    // A new file, personal or owned by `teamID`; yields its id.
    void create(const std::string& title, const MorvexDocument& snapshot, const std::optional<Uuid>& teamID,
                Completion<Uuid> done);
    // Saves over the file of `reference` when the service still holds its
    // revision; yields the new revision. A reference of another origin or
    // user fails with kCloudFileOwnerMessage before anything is sent.
    void save(const CloudReference& reference, const std::string& title, const MorvexDocument& snapshot,
              const Uuid& requestID, Completion<std::int64_t> done);
    // The teams the user owns or belongs to, sorted by name; "Sign in to
    // Morvex." when signed out.
    void teams(Completion<std::vector<CloudTeam>> done);

    // The vault's service name: one secret per origin text under it.
    static constexpr std::string_view vaultService = "app.morvex.Morvex.cloud";

  private:
    explicit MorvexCloud(Services services);

    struct Attempt;
    struct HandBack;
    struct Renewal;

    // Session vault: the keyring, read and written off the main thread.
    void vaultWrite(std::string data, Done done);
    void vaultDelete(std::function<void()> then);
    void restoreSession();
    void endRestore();
    // Runs `work` now, or once the stored session has been read.
    void afterRestore(std::function<void()> work);

    // Sign-in.
    void finishSignIn(Result<void> result);
    void failSignIn(Error error);
    void runHandBack(std::shared_ptr<HandBack> handBack);
    void endHandBack(const std::shared_ptr<HandBack>& handBack, Result<void> result);
    bool openInBrowser(const std::string& url);

    // The request road: the reply body as JSON, an empty body read as "{}".
    void request(std::string path, std::string method, std::optional<std::string> body,
                 Completion<nlohmann::json> done);
    void send(std::string path, std::string method, std::optional<std::string> body,
              CloudConfiguration configuration, std::string accessToken, Completion<nlohmann::json> done);
    void startRenewal(CloudSession session, CloudConfiguration configuration);
    void finishRenewal(const std::shared_ptr<Renewal>& renewal, Result<CloudSession> result);
    void loadUser(Completion<std::optional<CloudUser>> done);

    void setUser(std::optional<CloudUser> user);
    void setAuthenticating(bool value);
    double wallNow() const;
    std::weak_ptr<MorvexCloud> weak() { return weak_from_this(); }

    Services m_services;
    std::unique_ptr<BackgroundSecretStore> m_keyring;
    std::unique_ptr<HttpClient> m_http;
    bool m_restoring = false;
    std::vector<std::function<void()>> m_afterRestore;

    std::optional<CloudUser> m_user;
    Observers m_userObservers;
    bool m_isAuthenticating = false;
    Observers m_authenticatingObservers;
    std::string m_origin;
    std::optional<CloudConfiguration> m_configuration;
    std::optional<CloudSession> m_session;
    Uuid m_credentialGeneration;
    std::shared_ptr<HandBack> m_callbackTask;
    std::optional<std::string> m_browserURL;
    Timer m_signInTimeout;
    std::unique_ptr<Attempt> m_attempt;
    // The sign-in call in progress, from its start to its end.
    Done m_signInDone;
    std::shared_ptr<Renewal> m_refreshing;
};

} // namespace morvex
