/*
 * Runs a browser sign-in from the opened page to a stored session. signIn makes a key and a random
 * state, puts both in the address and keeps them in m_attempt; receive accepts the callback
 * carrying that state and moves the attempt into m_callbackTask; runHandBack decrypts the session,
 * loads the user and writes the vault. Each asynchronous step checks that its attempt or hand-back
 * is still current, so late replies change nothing. finishSignIn closes the sign-in and calls the
 * waiting completion.
 */
#include "cloud/account/CloudEncoding.h"
#include "cloud/account/CloudURL.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/account/MorvexCloudParts.h"

namespace morvex {

using namespace cloudparts;

bool MorvexCloud::openInBrowser(const std::string& url) {
    // An unset openBrowser service gives false, which callers treat like a browser that failed to
    // open.
    return m_services.openBrowser && m_services.openBrowser(url);
}

void MorvexCloud::signIn(Done done) {
    auto weak = weak_from_this();
    if (m_isAuthenticating) {
        // Only the second caller gets this error, on a later turn; the open sign-in and its stored
        // completion stay untouched.
        m_services.queue.post([weak, done] {
            if (weak.lock()) done(failCloud("Sign-in is already open."));
        });
        return;
    }
    setAuthenticating(true);
    m_signInDone = std::move(done);
    // A new generation must be set before endRestore: a vault read begun under the old one then
    // drops its result instead of overwriting m_session.
    m_credentialGeneration = Uuid::random();
    m_session.reset();
    // The new sign-in replaces a stored session still being read.
    endRestore();
    setUser(std::nullopt);

    prepare([weak](Result<void> prepared) {
        auto self = weak.lock();
        if (!self) return;
        // Until m_attempt exists, failures go straight to finishSignIn, because failSignIn does
        // nothing without an attempt.
        if (!prepared) return self->finishSignIn(std::unexpected(prepared.error()));
        auto key = HandBackKey::generate();
        auto random = secureRandomBytes(32);
        if (!key) return self->finishSignIn(std::unexpected(key.error()));
        if (!random) return self->finishSignIn(std::unexpected(random.error()));
        auto state = base64urlEncode(*random);
        auto url = appendPath(self->m_origin, "auth/desktop") + "?state=" + state +
                   "&key=" + base64urlEncode(key->publicKeyX963());

        self->m_attempt =
            std::make_unique<Attempt>(Attempt{std::move(*key), state, self->m_services.queue.now()});
        // Kept so that reopenSignIn shows the same page, with the same state and key.
        self->m_browserURL = url;
        if (!self->openInBrowser(url)) return self->failSignIn(cloudError("Couldn’t open your browser."));
        // The state comparison ties the timer to its own attempt, so it cannot end a later one.
        self->m_signInTimeout = self->m_services.queue.postAfter(kSignInLifetime, [weak, state] {
            auto self = weak.lock();
            if (self && self->m_attempt && self->m_attempt->state == state)
                self->failSignIn(cloudError(kSignInExpiredMessage));
        });
    });
}

void MorvexCloud::finishSignIn(Result<void> result) {
    setAuthenticating(false);
    m_browserURL.reset();
    m_signInTimeout.cancel();
    // The completion is taken out after the other fields are cleared, so it may start a new
    // sign-in from inside the call.
    auto done = std::exchange(m_signInDone, nullptr);
    if (done) done(std::move(result));
}

void MorvexCloud::failSignIn(Error error) {
    if (!m_attempt) return;
    m_attempt.reset();
    finishSignIn(std::unexpected(std::move(error)));
}

void MorvexCloud::reopenSignIn() {
    // After receive has taken the attempt, m_browserURL is still set until finishSignIn, so both
    // are checked.
    if (!m_browserURL || !m_attempt) return;
    if (!openInBrowser(*m_browserURL)) failSignIn(cloudError("Couldn’t open your browser."));
}

void MorvexCloud::cancelSignIn() {
    if (auto handBack = m_callbackTask) {
        // The hand-back had put its session in place while loading the user.
        m_session = handBack->previousSession;
        endHandBack(handBack, std::unexpected(cancellationError()));
    }
    failSignIn(cancellationError());
}

void MorvexCloud::receive(std::string_view url) {
    auto parts = cloudurl::split(url);
    if (!parts || parts->scheme != "morvex-auth" || !parts->hasAuthority || parts->host != "complete" ||
        !parts->path.empty())
        return;
    if (!m_attempt || !parts->fragment) return;
    auto items = cloudurl::queryItems(*parts->fragment);
    if (!items || items->empty()) return;
    // A null pointer means no state item, a pointer to an empty optional means a state without a
    // value. The first item of that name decides.
    const std::optional<std::string>* state = nullptr;
    for (const auto& [name, value] : *items)
        if (name == "state") {
            state = &value;
            break;
        }
    // Stale, foreign and repeated callbacks leave the attempt waiting.
    if (!state || !*state || **state != m_attempt->state) return;

    if (m_services.activateApplication) m_services.activateApplication();
    auto handBack = std::make_shared<HandBack>(
        HandBack{std::move(*m_attempt), std::move(*items), m_credentialGeneration, std::nullopt});
    // Clearing the attempt makes a repeated callback return early and turns the pending timeout
    // into a no-op.
    m_attempt.reset();
    m_callbackTask = handBack;
    auto weak = weak_from_this();
    m_services.queue.post([weak, handBack] {
        if (auto self = weak.lock()) self->runHandBack(handBack);
    });
}

void MorvexCloud::endHandBack(const std::shared_ptr<HandBack>& handBack, Result<void> result) {
    // Ends a hand-back once: after a cancel or an earlier end, the pointer no longer matches and
    // the completion is not called again.
    if (m_callbackTask != handBack) return;
    m_callbackTask.reset();
    finishSignIn(std::move(result));
}

void MorvexCloud::runHandBack(std::shared_ptr<HandBack> handBack) {
    if (m_callbackTask != handBack) return;
    auto expired = [&] { endHandBack(handBack, failCloud(kSignInExpiredMessage)); };
    // The age is measured on the queue's clock, while the session's expiry below uses wall time.
    // An age of exactly kSignInLifetime is already too late.
    if (m_services.queue.now() - handBack->attempt.started >= kSignInLifetime) return expired();

    const std::optional<std::string>* payload = nullptr;
    for (const auto& [name, value] : handBack->items)
        if (name == "payload") {
            payload = &value;
            break;
        }
    if (!payload || !*payload) return expired();

    auto now = wallNow();
    auto session = decrypt(**payload, handBack->attempt.key, handBack->attempt.state, now);
    if (!session) return endHandBack(handBack, std::unexpected(session.error()));
    if (session->access_token.empty() || session->refresh_token.empty() || !(session->expires_at > now))
        return expired();

    // Saved before the new session goes in, so that cancelSignIn and each failure below can put it
    // back.
    handBack->previousSession = m_session;
    m_session = std::move(*session);
    auto weak = weak_from_this();
    request("auth/v1/user", "GET", std::nullopt, [weak, handBack](Result<nlohmann::json> reply) {
        auto self = weak.lock();
        if (!self || self->m_callbackTask != handBack) return;
        auto fail = [&](Error error) {
            // Restored before endHandBack, whose completion would otherwise still see the rejected
            // session.
            self->m_session = handBack->previousSession;
            self->endHandBack(handBack, std::unexpected(std::move(error)));
        };
        if (!reply) return fail(reply.error());
        auto user = cloudUserFromJson(*reply);
        if (!user) return fail(user.error());
        // A sign-out came in while the user was loading.
        if (self->m_credentialGeneration != handBack->generation) return fail(cancellationError());
        if (!self->m_session) return fail(cancellationError());
        auto data = CloudEncoding::data(*self->m_session);
        if (!data) return fail(data.error());
        self->vaultWrite(std::move(*data), [weak, handBack, user = std::move(*user)](Result<void> stored) {
            auto self = weak.lock();
            if (!self || self->m_callbackTask != handBack) return;
            // Checked again because a sign-out can also arrive during the keyring write. The user
            // is published only after a successful write.
            if (!stored || self->m_credentialGeneration != handBack->generation) {
                self->m_session = handBack->previousSession;
                return self->endHandBack(handBack, stored ? std::unexpected(cancellationError())
                                                          : std::unexpected(stored.error()));
            }
            self->setUser(user);
            self->endHandBack(handBack, {});
        });
    });
}

} // namespace morvex
