#include "platform/HttpClient.h"

#include <algorithm>
#include <libsoup/soup.h>

namespace morvex {

namespace {

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

Error transportError(const GError* error, bool hitDeadline) {
    if (hitDeadline || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return Error{"The request timed out.", std::string(kHttpTimedOut)};
    std::string message = error ? error->message : "The request failed.";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return Error{std::move(message), std::string(kHttpCancelled)};
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return Error{std::move(message), std::string(kHttpConnectionRefused)};
    return Error{std::move(message), std::string(kHttpTransport)};
}

// Status and headers; the body is read separately.
HttpResponse responseOf(SoupMessage* message) {
    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeadersIter iterator;
    soup_message_headers_iter_init(&iterator, soup_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iterator, &name, &value))
        response.headers.emplace_back(name, value);
    return response;
}

Error tooLargeError(std::uint64_t limit) {
    return Error{"The answer is longer than the " + std::to_string(limit) + " bytes accepted.",
                 std::string(kHttpTooLarge)};
}

// Bytes asked of the stream at a time, at most and at least.
constexpr std::uint64_t kReadChunk = 64 * 1024;
constexpr std::uint64_t kMinimumRead = 1024;

void dropSource(GSource*& source) {
    if (!source) return;
    if (!g_source_is_destroyed(source)) g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalIgnoringASCIICase(key, name)) return value;
    return std::nullopt;
}

bool isHttpURL(std::string_view url) {
    std::string text(url);
    GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool valid = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https")) && host && *host;
    g_uri_unref(uri);
    return valid;
}

struct HttpClient::Session {
    SoupSession* soup = nullptr;
    ~Session() {
        if (soup) g_object_unref(soup);
    }
};

// One request from `send` until its completion runs. It lives on its own
// because libsoup reports a cancelled request only on a later turn of the
// loop, possibly after the client is gone; `client` is null from then on.
struct HttpClient::Pending {
    HttpClient* client = nullptr;
    Completion completion;
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    GSource* deadline = nullptr;
    // Set for a request refused before sending: its failure still arrives on
    // a later turn of the loop.
    GSource* refusal = nullptr;
    std::optional<Error> refusalError;
    bool hitDeadline = false;
    std::optional<std::uint64_t> limit;
    // The answer's body stream once its head has arrived, and what is read.
    GInputStream* stream = nullptr;
    bool atEnd = false;
    HttpResponse response;

    ~Pending() {
        dropSource(deadline);
        dropSource(refusal);
        if (stream) {
            // Closing a body not read to its end would read the rest first:
            // stopping early (too long, cancelled) drops the connection instead.
            if (!atEnd) g_cancellable_cancel(cancellable);
            g_object_unref(stream);
        }
        if (message) g_object_unref(message);
        g_object_unref(cancellable);
    }

    void finish(Result<HttpResponse> result) {
        std::unique_ptr<Pending> self(this);
        if (!client) return;
        std::erase(client->m_pending, this);
        auto done = std::move(completion);
        self.reset();
        // Last, because the completion may destroy the client.
        if (done) done(std::move(result));
    }

    static void onSent(GObject* source, GAsyncResult* asyncResult, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), asyncResult, &error);
        if (!stream) {
            Error failure = transportError(error, pending->hitDeadline);
            if (error) g_error_free(error);
            return pending->finish(std::unexpected(std::move(failure)));
        }
        pending->stream = stream;
        pending->response = responseOf(pending->message);
        // An announced length past the limit is refused before any of it is read.
        SoupMessageHeaders* headers = soup_message_get_response_headers(pending->message);
        if (pending->limit && !g_str_equal(soup_message_get_method(pending->message), SOUP_METHOD_HEAD) &&
            soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
            static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > *pending->limit)
            return pending->finish(std::unexpected(tooLargeError(*pending->limit)));
        pending->readNext();
    }

    // Asks for the next bytes; little more than the limit, so a body that is
    // too long is noticed without reading the rest of it. Never asks for very
    // few: libsoup's chunked decoder fails reads shorter than its "\r\n".
    void readNext() {
        std::uint64_t chunk = kReadChunk;
        if (limit) chunk = std::clamp<std::uint64_t>(*limit + 1 - response.body.size(), kMinimumRead, chunk);
        g_input_stream_read_bytes_async(stream, static_cast<gsize>(chunk), G_PRIORITY_DEFAULT, cancellable,
                                        &Pending::onRead, this);
    }

    static void onRead(GObject* source, GAsyncResult* asyncResult, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), asyncResult, &error);
        if (!bytes) {
            Error failure = transportError(error, pending->hitDeadline);
            if (error) g_error_free(error);
            return pending->finish(std::unexpected(std::move(failure)));
        }
        gsize size = 0;
        const auto* read = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (read && size) pending->response.body.append(read, size);
        g_bytes_unref(bytes);
        pending->atEnd = size == 0;
        // A client that is gone no longer wants the rest.
        if (!pending->client) return pending->finish(std::unexpected(transportError(nullptr, false)));
        if (size == 0) return pending->finish(std::move(pending->response));
        if (pending->limit && pending->response.body.size() > *pending->limit)
            return pending->finish(std::unexpected(tooLargeError(*pending->limit)));
        pending->readNext();
    }

    static gboolean onDeadline(gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        pending->hitDeadline = true;
        g_cancellable_cancel(pending->cancellable);
        return G_SOURCE_REMOVE;
    }

    static gboolean onRefusal(gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        pending->finish(std::unexpected(*pending->refusalError));
        return G_SOURCE_REMOVE;
    }
};

HttpClient::HttpClient(HttpClientOptions options)
    : m_session(std::make_unique<Session>()), m_options(options) {
    m_session->soup = soup_session_new_with_options(
        "timeout", static_cast<guint>(std::max<std::int64_t>(0, options.ioTimeout.count())), nullptr);
}

HttpClient::~HttpClient() {
    for (Pending* pending : std::exchange(m_pending, {})) {
        if (pending->refusal) {
            // Nothing of libsoup refers to it: it can go now.
            std::unique_ptr<Pending> owned(pending);
            continue;
        }
        pending->client = nullptr;
        pending->completion = nullptr;
        dropSource(pending->deadline);
        g_cancellable_cancel(pending->cancellable);
    }
}

void HttpClient::send(HttpRequest request, Completion completion) {
    auto pending = std::make_unique<Pending>();
    pending->client = this;
    pending->completion = std::move(completion);

    if (isHttpURL(request.url))
        pending->message = soup_message_new(request.method.c_str(), request.url.c_str());
    if (!pending->message) {
        pending->refusalError =
            Error{"The URL is not a valid http or https address.", std::string(kHttpInvalidURL)};
        pending->refusal = g_idle_source_new();
        g_source_set_callback(pending->refusal, &Pending::onRefusal, pending.get(), nullptr);
        g_source_attach(pending->refusal, g_main_context_get_thread_default());
        m_pending.push_back(pending.release());
        return;
    }

    SoupMessageHeaders* headers = soup_message_get_request_headers(pending->message);
    for (const auto& [name, value] : request.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (!request.body.empty()) {
        GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
        soup_message_set_request_body_from_bytes(
            pending->message, request.contentType.empty() ? nullptr : request.contentType.c_str(), bytes);
        g_bytes_unref(bytes);
    }

    auto limit = request.timeout;
    if (m_options.resourceTimeout) limit = std::min(limit, *m_options.resourceTimeout);
    pending->deadline = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, limit.count())));
    g_source_set_callback(pending->deadline, &Pending::onDeadline, pending.get(), nullptr);
    g_source_attach(pending->deadline, g_main_context_get_thread_default());

    pending->limit = request.maxBodyBytes;
    Pending* raw = pending.release();
    m_pending.push_back(raw);
    soup_session_send_async(m_session->soup, raw->message, G_PRIORITY_DEFAULT, raw->cancellable,
                            &Pending::onSent, raw);
}

} // namespace morvex
