/*
 * Ties one web origin to its configuration, session tokens and user, and keeps the four consistent
 * as they change. A new account starts reading the stored session; prepare waits for that, fetches
 * the configuration from the origin and, when a session is held, loads the user. Replies may
 * arrive after the state they were asked for is gone, so setOrigin and signOut replace a random
 * credential generation, which loadUser compares before it answers, and the configuration fetch
 * compares the origin text likewise. Completions with nothing to wait for are posted to the main
 * queue, so they run after the call has returned.
 */
#include "cloud/account/MorvexCloud.h"

#include "cloud/account/CloudEncoding.h"
#include "cloud/account/CloudURL.h"
#include "cloud/account/MorvexCloudParts.h"
#include "platform/BackgroundSecretStore.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/HttpClient.h"
#include "platform/JsonWriter.h"
#include "platform/SecretStore.h"

#include <gio/gio.h>

#ifndef MORVEX_CLOUD_DEFAULT_ORIGIN
#define MORVEX_CLOUD_DEFAULT_ORIGIN "https://morvex.app"
#endif

namespace morvex {

using namespace cloudparts;

const std::string cloudparts::kSignInExpiredMessage = "Sign-in expired. Please try again.";
const std::string cloudparts::kSignInNeededMessage = "Sign in to Morvex.";
const std::string cloudparts::kSessionExpiredMessage = "Session expired. Sign in again.";

std::string_view defaultCloudOrigin() {
    return MORVEX_CLOUD_DEFAULT_ORIGIN;
}

namespace {

// GLib allocates the error on failure and leaves it to the caller to free. Its text is dropped;
// callers learn only whether the launch was accepted.
bool openInDefaultBrowser(const std::string& url) {
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return opened;
}

} // namespace

MorvexCloud& MorvexCloud::shared() {
    // Must be declared before the instance: the account keeps a reference to the queue, and
    // function statics are destroyed in reverse order, so the queue outlives it.
    static GLibMainQueue queue;
    static std::shared_ptr<MorvexCloud> instance =
        create(Services{queue, Defaults::shared(), SecretStore::system(), openInDefaultBrowser});
    return *instance;
}

std::shared_ptr<MorvexCloud> MorvexCloud::create(Services services) {
    // The constructor is private, so std::make_shared could not reach it; the object must still be
    // owned by a shared_ptr before weak_from_this yields anything usable.
    auto cloud = std::shared_ptr<MorvexCloud>(new MorvexCloud(std::move(services)));
    // Started once the account can hold itself weakly in the read.
    cloud->restoreSession();
    return cloud;
}

MorvexCloud::MorvexCloud(Services services)
    : m_services(std::move(services)),
      m_keyring(std::make_unique<BackgroundSecretStore>(m_services.queue, m_services.secrets)),
      m_http(std::make_unique<HttpClient>()), m_credentialGeneration(Uuid::random()) {
    m_origin = std::string(defaultCloudOrigin());
    // A stored origin the rule refuses is left in the settings as it is.
    if (auto stored = m_services.defaults.string(std::string(kCloudOriginDefaultsKey));
        stored && CloudEncoding::validOrigin(*stored))
        m_origin = *stored;
}

// Defined here, not in the header, because the unique_ptr members need the complete types of the
// keyring, the HTTP client and the sign-in attempt to delete them.
MorvexCloud::~MorvexCloud() = default;

void MorvexCloud::setActivateApplication(std::function<void()> activate) {
    m_services.activateApplication = std::move(activate);
}

double MorvexCloud::wallNow() const {
    if (m_services.wallClock) return m_services.wallClock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void MorvexCloud::setUser(std::optional<CloudUser> user) {
    // Setting an equal user is silent, so observers hear of real changes only. The new value is in
    // place before they run, so they can read it through user().
    if (m_user == user) return;
    m_user = std::move(user);
    m_userObservers.notify();
}

void MorvexCloud::setAuthenticating(bool value) {
    if (m_isAuthenticating == value) return;
    m_isAuthenticating = value;
    m_authenticatingObservers.notify();
}

// --- Origin and configuration ------------------------------------------------

Result<void> MorvexCloud::setOrigin(std::string_view text) {
    std::string candidate(cloudurl::trim(text));
    if (!CloudEncoding::validOrigin(candidate))
        return failCloud("Use an HTTPS address or a localhost development server.");
    if (m_isAuthenticating) return failCloud("Finish or cancel sign-in first.");
    if (trimSlashes(candidate) == trimSlashes(m_origin)) return {};

    // Replies still under way for the old credentials compare against this value and end as
    // cancelled instead of filling in the state cleared below.
    m_credentialGeneration = Uuid::random();
    setUser(std::nullopt);
    m_session.reset();
    m_configuration.reset();
    m_origin = candidate;
    // The switch holds even if the setting cannot be written: it only decides
    // the origin of the next start.
    (void)m_services.defaults.set(std::string(kCloudOriginDefaultsKey), m_origin);
    // Has to follow the assignment of m_origin, since the stored secrets are kept per origin text.
    restoreSession();
    return {};
}

void MorvexCloud::prepare(Done done) {
    auto weak = weak_from_this();
    // Until the read ends it is unknown whether there is a session, so the whole call is run again
    // from the top afterwards.
    if (m_restoring)
        return afterRestore([weak, done] {
            if (auto self = weak.lock()) self->prepare(done);
        });
    auto loadUserIfNeeded = [weak](Done done) {
        auto self = weak.lock();
        if (!self) return;
        // Succeeds without a request when no session is held or a user is already published. Being
        // signed out is therefore not a failure of prepare.
        if (!self->m_session || self->m_user) return done({});
        self->loadUser([weak, done](Result<std::optional<CloudUser>> user) {
            auto self = weak.lock();
            if (!self) return;
            if (!user) return done(std::unexpected(user.error()));
            self->setUser(std::move(*user));
            done({});
        });
    };
    if (m_configuration) {
        if (!m_session || m_user) {
            // Both parts are already there, but calling done directly would run it inside prepare.
            m_services.queue.post([weak, done] {
                if (weak.lock()) done({});
            });
            return;
        }
        return loadUserIfNeeded(std::move(done));
    }

    // Sent straight through the HTTP client: the request method needs a configuration and a
    // session, and this call is what obtains the configuration.
    HttpRequest request;
    request.method = "GET";
    request.url = appendPath(m_origin, "auth/desktop/config");
    request.maxBodyBytes = kReplyBytes;
    auto origin = m_origin;
    m_http->send(std::move(request), [weak, origin, done, loadUserIfNeeded](Result<HttpResponse> reply) {
        auto self = weak.lock();
        if (!self) return;
        if (!reply) return done(std::unexpected(cloudTransportError(reply.error())));
        // A configuration fetched for an origin the user has left since
        // would point this origin's session at another service.
        if (self->m_origin != origin) return done(std::unexpected(cancellationError()));
        if (reply->status != 200)
            return done(failCloud("Desktop sign-in isn’t available at this address yet."));
        auto json = parseJson(reply->body);
        if (!json) return done(std::unexpected(json.error()));
        auto configuration = cloudConfigurationFromJson(*json);
        if (!configuration) return done(std::unexpected(configuration.error()));
        // The service address must pass the same rule as a typed origin, and the key must not be
        // empty. Both are checked before the configuration is stored, so a refused one leaves
        // m_configuration unset and the next prepare asks again.
        if (!CloudEncoding::validOrigin(configuration->supabaseURL) || configuration->anonKey.empty())
            return done(failCloud("Invalid cloud configuration."));
        self->m_configuration = std::move(*configuration);
        loadUserIfNeeded(done);
    });
}

void MorvexCloud::loadUser(Completion<std::optional<CloudUser>> done) {
    auto weak = weak_from_this();
    // Captured before the request leaves. The check in the reply and the setUser in prepare's
    // completion run in the same main loop step, so no sign-out can slip in between them.
    auto generation = m_credentialGeneration;
    request("auth/v1/user", "GET", std::nullopt, [weak, generation, done](Result<nlohmann::json> reply) {
        auto self = weak.lock();
        if (!self) return;
        if (!reply) return done(std::unexpected(reply.error()));
        // A user loaded for credentials that were dropped meanwhile (a
        // sign-out, a new sign-in) must not be shown as signed in.
        if (self->m_credentialGeneration != generation) return done(std::unexpected(cancellationError()));
        // A JSON null means no user and counts as success; prepare then publishes an empty user.
        // An empty body is different: it arrives as "{}" and goes to the decoder.
        if (reply->is_null()) return done(std::optional<CloudUser>());
        auto user = cloudUserFromJson(*reply);
        if (!user) return done(std::unexpected(user.error()));
        done(std::optional<CloudUser>(std::move(*user)));
    });
}

// --- Sign-out ------------------------------------------------------------------

void MorvexCloud::signOut(std::function<void()> done) {
    // Replaced before anything else, so a user load or token renewal already running cannot
    // restore what is being dropped.
    m_credentialGeneration = Uuid::random();
    // A stored session still being read would only be deleted again.
    endRestore();
    auto weak = weak_from_this();
    // Shared by both paths below. The session goes before the user, so an observer told of the
    // sign-out already finds hasSession() false.
    auto clear = [weak, done] {
        auto self = weak.lock();
        if (!self) return;
        self->m_session.reset();
        self->setUser(std::nullopt);
        // Done once the keyring has let the item go (or failed to: ignored).
        self->vaultDelete([done] {
            if (done) done();
        });
    };
    // Without tokens there is nothing to revoke at the service, but the stored item is still
    // deleted. With tokens, they stay in memory until the logout request has ended, because that
    // request is authorised with them; its result is ignored, so a failure clears the account just
    // the same.
    if (!m_session) {
        m_services.queue.post(clear);
        return;
    }
    // The service is told as a courtesy; signing out here never depends on it.
    request("auth/v1/logout?scope=local", "POST", std::nullopt, [clear](Result<nlohmann::json>) { clear(); });
}

} // namespace morvex
