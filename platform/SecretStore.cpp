/*
 * Keeps secrets in the desktop's keyring by turning libsecret's asynchronous calls into blocking
 * ones with a deadline. Each operation builds a BoundedCall, starts the request with its
 * cancellable and callback, waits, and then finishes the result or maps the failure to an Error.
 * The order matters: the BoundedCall must exist before the request starts, so that the answer
 * arrives on its private context. A time-out and a refusal carry different codes.
 */
#include "platform/SecretStore.h"

#include <chrono>
#include <libsecret/secret.h>

namespace morvex {

namespace {

constexpr std::string_view kUnavailable = "The keyring is not available.";

// Long enough for a service that starts on demand, short enough that a locked
// keyring waiting on a prompt never freezes the application.
constexpr auto kCallLimit = std::chrono::seconds(10);

// An item is found by its service and account, so the three operations pass the same two
// attributes. The null name ends the list. The schema is static because requests refer to it while
// they are running.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {"app.morvex.Morvex.Secret",
                                         SECRET_SCHEMA_NONE,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// One call of the service, run on a private main context of the calling
// (worker) thread until it answers or the limit passes; then it is cancelled.
class BoundedCall {
  public:
    // An asynchronous call answers on the context that is the thread's default when it starts;
    // without this push the answer would go to a context that wait doesn't run.
    BoundedCall() : m_context(g_main_context_new()), m_cancellable(g_cancellable_new()) {
        g_main_context_push_thread_default(m_context);
    }
    // Must run on the thread that built the object, as the pushed default belongs to that thread.
    ~BoundedCall() {
        g_main_context_pop_thread_default(m_context);
        if (m_result) g_object_unref(m_result);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }
    // The result is only lent for the callback, so a reference is taken. `data` points to a local
    // of the caller, which stays valid because wait returns only after this has run.
    static void onDone(GObject*, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<BoundedCall*>(data);
        call->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }

    // Wakes the wait regularly so the deadline is noticed.
    static gboolean keepWaking(gpointer) { return G_SOURCE_CONTINUE; }

    // The finished call's result; null when it ran out of time.
    GAsyncResult* wait() {
        // The monotonic clock counts microseconds, so 10 seconds add 10,000,000. It is not moved
        // by changes of the system time.
        auto deadline = g_get_monotonic_time() + std::chrono::microseconds(kCallLimit).count();
        // The iteration below blocks until something happens. A wake every 100 ms means the
        // deadline is noticed about a tenth of a second late at worst when the service is silent.
        GSource* timer = g_timeout_source_new(100);
        g_source_set_callback(timer, &BoundedCall::keepWaking, nullptr, nullptr);
        g_source_attach(timer, m_context);
        while (!m_result && g_get_monotonic_time() < deadline)
            g_main_context_iteration(m_context, TRUE);
        if (!m_result) {
            // Let the cancelled call finish here so it never reaches a context
            // nobody runs.
            g_cancellable_cancel(m_cancellable);
            while (!m_result)
                g_main_context_iteration(m_context, TRUE);
        }
        g_source_destroy(timer);
        g_source_unref(timer);
        // Once cancelled, the answer is null even if a real reply slipped in just after the
        // deadline. The result still belongs to this object; callers must not unref it.
        return g_cancellable_is_cancelled(m_cancellable) ? nullptr : m_result;
    }

  private:
    GMainContext* m_context;
    GCancellable* m_cancellable;
    GAsyncResult* m_result = nullptr;
};

// Frees the error it is given. With a time-out the error is null and the text is fixed; otherwise
// the service's own message follows the general one.
Error serviceError(GError* error, bool timedOut) {
    std::string message(kUnavailable);
    if (timedOut)
        message = "The keyring didn’t answer in time.";
    else if (error && error->message)
        message.append(" ").append(error->message);
    if (error) g_error_free(error);
    return Error{std::move(message),
                 std::string(timedOut ? kSecretServiceTimedOut : kSecretServiceUnavailable)};
}

class LibsecretStore final : public SecretStore {
  public:
    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        BoundedCall call;
        // Attributes are name and value pairs closed by a null; leaving that out would make
        // libsecret read past the arguments.
        secret_password_lookup(schema(), call.cancellable(), &BoundedCall::onDone, &call, "service",
                               service.c_str(), "account", account.c_str(), nullptr);
        GAsyncResult* result = call.wait();
        if (!result) return std::unexpected(serviceError(nullptr, true));
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        // The error has to be checked first, since a null secret alone means that no such item
        // exists.
        if (error) return std::unexpected(serviceError(error, false));
        if (!secret) return std::optional<std::string>();
        // Copied before libsecret's own free, which also wipes the memory it releases.
        std::string value(secret);
        secret_password_free(secret);
        return std::optional<std::string>(std::move(value));
    }

    Result<void> write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
        BoundedCall call;
        // The label is what keyring programs show to the user; lookups go by the attributes.
        std::string label = "Morvex: " + account;
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                              call.cancellable(), &BoundedCall::onDone, &call, "service", service.c_str(),
                              "account", account.c_str(), nullptr);
        GAsyncResult* result = call.wait();
        // A time-out doesn't tell whether the item was stored.
        if (!result) return std::unexpected(serviceError(nullptr, true));
        GError* error = nullptr;
        if (!secret_password_store_finish(result, &error)) return std::unexpected(serviceError(error, false));
        return {};
    }

    Result<void> remove(const std::string& service, const std::string& account) override {
        BoundedCall call;
        secret_password_clear(schema(), call.cancellable(), &BoundedCall::onDone, &call, "service",
                              service.c_str(), "account", account.c_str(), nullptr);
        GAsyncResult* result = call.wait();
        if (!result) return std::unexpected(serviceError(nullptr, true));
        GError* error = nullptr;
        // False with no error: there was nothing to remove.
        secret_password_clear_finish(result, &error);
        if (error) return std::unexpected(serviceError(error, false));
        return {};
    }
};

} // namespace

// Built at the first call and kept until the process exits.
SecretStore& SecretStore::system() {
    static LibsecretStore store;
    return store;
}

} // namespace morvex
