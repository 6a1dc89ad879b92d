/*
 * Carries authenticated requests to the cloud service and renews the session tokens when they are
 * about to expire. A call to request waits for the stored session if needed, then either goes
 * straight to send or joins the waiters of the single renewal held in m_refreshing. A successful
 * renewal is written to the keyring first, then put into m_session, and finishRenewal hands the
 * new tokens to the waiters, which send their requests. The credential generation noted when the
 * renewal starts ties its result to the credentials it was made for.
 */
#include "cloud/account/CloudEncoding.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/account/MorvexCloudParts.h"
#include "platform/HttpClient.h"
#include "platform/JsonWriter.h"

namespace morvex {

using namespace cloudparts;

namespace {

// What a failed reply becomes. Nothing of the service's own error text is
// shown: only its conflict code is read.
Error failedReplyError(const HttpResponse& reply) {
    // The code in the body is looked at before the status, so a conflict gets its own message
    // whatever status it came with. A body that is not a JSON object is no error here; the status
    // alone then decides.
    if (auto body = parseJson(reply.body); body && body->is_object()) {
        auto code = body->find("code");
        if (code != body->end() && code->is_string() && code->get<std::string>() == "40001")
            return cloudError(
                "Newer version available. Your changes are safe here. Open the cloud version in "
                "another tab to compare, or save a local copy.");
    }
    if (reply.status == 401) return cloudError(kSessionExpiredMessage);
    return cloudError("Cloud request failed (" + std::to_string(reply.status) +
                      "). Check your access and database setup.");
}

} // namespace

void MorvexCloud::request(std::string path, std::string method, std::optional<std::string> body,
                          Completion<nlohmann::json> done) {
    auto weak = weak_from_this();
    // Before the read ends m_session may be empty although a session is stored, and the check
    // below would wrongly report a signed-out user. The same request is made again once the read
    // is over.
    if (m_restoring)
        return afterRestore([weak, path = std::move(path), method = std::move(method), body = std::move(body),
                             done = std::move(done)]() mutable {
            if (auto self = weak.lock())
                self->request(std::move(path), std::move(method), std::move(body), std::move(done));
        });
    if (!m_configuration || !m_session) {
        m_services.queue.post([weak, done] {
            if (weak.lock()) done(failCloud(kSignInNeededMessage));
        });
        return;
    }
    auto configuration = *m_configuration;
    const auto& session = *m_session;
    // Tokens with at least kRenewalMargin seconds left are used as they are. At 1000 the limit is
    // 1060: a session expiring at 1060 is sent at once, one expiring at 1059 is renewed first, so
    // that it does not run out on the way.
    if (!(session.expires_at < wallNow() + kRenewalMargin))
        return send(std::move(path), std::move(method), std::move(body), std::move(configuration),
                    session.access_token, std::move(done));

    // Later requests find m_refreshing set and join it, so a burst of calls spends the refresh
    // token once. startRenewal sets m_refreshing before it returns and never finishes inside the
    // call, so the push_back below always has a live list to add to.
    if (!m_refreshing) startRenewal(session, configuration);
    m_refreshing->waiters.push_back(
        [weak, path, method, body, configuration, done](const Result<CloudSession>& renewed) {
            auto self = weak.lock();
            if (!self) return;
            if (!renewed) return done(std::unexpected(renewed.error()));
            self->send(path, method, body, configuration, renewed->access_token, done);
        });
}

void MorvexCloud::send(std::string path, std::string method, std::optional<std::string> body,
                       CloudConfiguration configuration, std::string accessToken,
                       Completion<nlohmann::json> done) {
    auto weak = weak_from_this();
    HttpRequest request;
    request.method = std::move(method);
    request.url = appendPath(configuration.supabaseURL, path);
    // The address comes from the fetched configuration, so the joined URL is checked before the
    // access token is attached to it.
    if (!isHttpURL(request.url)) {
        m_services.queue.post([weak, done] {
            if (weak.lock()) done(failCloud("The cloud service address is not valid."));
        });
        return;
    }
    request.headers = {{"apikey", configuration.anonKey},
                       {"Authorization", "Bearer " + accessToken},
                       {"Content-Type", "application/json"}};
    // No body is set when the caller gave none, as for the GET requests.
    if (body) request.body = std::move(*body);
    request.timeout = kRequestTimeout;
    request.maxBodyBytes = kReplyBytes;
    m_http->send(std::move(request), [weak, done](Result<HttpResponse> reply) {
        if (!weak.lock()) return;
        if (!reply) return done(std::unexpected(cloudTransportError(reply.error())));
        // Any status from 200 to 299 is a success. A 204 with no content is read as "{}" below,
        // since empty text is not valid JSON and would otherwise turn a success into a parse
        // error.
        if (reply->status < 200 || reply->status > 299)
            return done(std::unexpected(failedReplyError(*reply)));
        auto json = parseJson(reply->body.empty() ? std::string_view("{}") : std::string_view(reply->body));
        if (!json) return done(std::unexpected(json.error()));
        done(std::move(*json));
    });
}

void MorvexCloud::startRenewal(CloudSession session, CloudConfiguration configuration) {
    auto renewal = std::make_shared<Renewal>();
    // Compared twice later, before the keyring write and after it, because the credentials can
    // change during either wait.
    renewal->generation = m_credentialGeneration;
    m_refreshing = renewal;

    auto weak = weak_from_this();
    HttpRequest request;
    request.method = "POST";
    request.url = appendPath(configuration.supabaseURL, "auth/v1/token?grant_type=refresh_token");
    request.headers = {{"apikey", configuration.anonKey}, {"Content-Type", "application/json"}};
    auto body = CloudEncoding::data(nlohmann::json{{"refresh_token", session.refresh_token}});
    // Posted, not finished directly: the request that started this renewal adds its waiter only
    // after startRenewal returns, and would otherwise never be answered.
    if (!body || !isHttpURL(request.url)) {
        auto error = body ? cloudError("The cloud service address is not valid.") : body.error();
        m_services.queue.post([weak, renewal, error] {
            if (auto self = weak.lock()) self->finishRenewal(renewal, std::unexpected(error));
        });
        return;
    }
    request.body = std::move(*body);
    request.timeout = kRequestTimeout;
    request.maxBodyBytes = kReplyBytes;
    m_http->send(std::move(request), [weak, renewal](Result<HttpResponse> reply) {
        auto self = weak.lock();
        if (!self) return;
        if (!reply) return self->finishRenewal(renewal, std::unexpected(cloudTransportError(reply.error())));
        // Stricter than send: anything but 200 counts as an expired session, and the service's own
        // error text is not read.
        if (reply->status != 200) return self->finishRenewal(renewal, failCloud(kSessionExpiredMessage));
        auto json = parseJson(reply->body);
        if (!json) return self->finishRenewal(renewal, std::unexpected(json.error()));
        auto session = cloudSessionFromJson(*json, self->wallNow());
        if (!session) return self->finishRenewal(renewal, std::unexpected(session.error()));
        // Tokens renewed for credentials that were replaced or dropped
        // meanwhile must not bring them back.
        if (self->m_credentialGeneration != renewal->generation)
            return self->finishRenewal(renewal, std::unexpected(cancellationError()));
        auto data = CloudEncoding::data(*session);
        if (!data) return self->finishRenewal(renewal, std::unexpected(data.error()));
        // m_session changes only after the write has succeeded. If the keyring refuses, the
        // waiters get that error and the session in memory stays as it was.
        self->vaultWrite(std::move(*data),
                         [weak, renewal, session = std::move(*session)](Result<void> stored) {
                             auto self = weak.lock();
                             if (!self) return;
                             if (!stored)
                                 return self->finishRenewal(renewal, std::unexpected(stored.error()));
                             // A sign-out or sign-in during the write: its own keyring call
                             // comes after this one, and the session in memory stays theirs.
                             if (self->m_credentialGeneration != renewal->generation)
                                 return self->finishRenewal(renewal, std::unexpected(cancellationError()));
                             // Set before the waiters run, so a request made from one of their
                             // completions already finds the renewed tokens.
                             self->m_session = session;
                             self->finishRenewal(renewal, session);
                         });
    });
}

void MorvexCloud::finishRenewal(const std::shared_ptr<Renewal>& renewal, Result<CloudSession> result) {
    // Cleared only if this renewal is still the current one, so that a late finish cannot drop a
    // newer one.
    if (m_refreshing == renewal) m_refreshing.reset();
    // The list is moved out and m_refreshing is already clear when the waiters run. A waiter that
    // leads to a new request can then start another renewal instead of growing the list being
    // walked. Waiters run in the order they joined, and all get the same result, success or error.
    auto waiters = std::move(renewal->waiters);
    for (const auto& waiter : waiters)
        waiter(result);
}

} // namespace morvex
