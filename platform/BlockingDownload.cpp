/*
 * Fetches one address over HTTP with libsoup, blocking the calling thread, and returns the body or
 * the kind of failure. The request runs on a private main context. Once the answer passes the
 * status and announced-length checks, its body is read in chunks against the size and time limits.
 */
#include "platform/BlockingDownload.h"

#include <algorithm>
#include <libsoup/soup.h>
#include <memory>

namespace morvex {

namespace {

constexpr gsize kDownloadReadChunk = 256 * 1024;

template <typename T> struct DownloadObjectRelease {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T> using DownloadObject = std::unique_ptr<T, DownloadObjectRelease<T>>;

class WorkerOwnContext {
  public:
    // Made the thread's default before the session exists, so the session's work attaches to this
    // context. The destructor must run on the same thread to pop it.
    WorkerOwnContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~WorkerOwnContext() {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    WorkerOwnContext(const WorkerOwnContext&) = delete;
    WorkerOwnContext& operator=(const WorkerOwnContext&) = delete;

  private:
    GMainContext* m_context;
};

std::unexpected<DownloadFailure> failed(DownloadFailure::Kind kind) {
    return std::unexpected(DownloadFailure{kind, {}, 0, false});
}

// Takes ownership of `error`: the message is copied before the error is freed. Null is accepted
// and gets a general sentence.
std::unexpected<DownloadFailure> transportFailed(GError* error) {
    std::string detail = error ? error->message : "the connection failed";
    g_clear_error(&error);
    return std::unexpected(DownloadFailure{DownloadFailure::Kind::transport, std::move(detail), 0, false});
}

} // namespace

std::expected<DownloadedBody, DownloadFailure> downloadBlocking(std::string_view address,
                                                                const BlockingDownloadLimits& limits) {
    // Declared first so it is destroyed last, after the stream, session and message.
    WorkerOwnContext context;
    std::string url(address);
    DownloadObject<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, url.c_str()));
    // libsoup gives null for an address it cannot parse.
    if (!message) return failed(DownloadFailure::Kind::invalidAddress);
    auto idle = static_cast<guint>(limits.idleTimeout.count());
    DownloadObject<SoupSession> session(
        soup_session_new_with_options("timeout", idle, "idle-timeout", idle, nullptr));
    auto deadline = std::chrono::steady_clock::now() + limits.deadline;

    GError* error = nullptr;
    DownloadObject<GInputStream> body(soup_session_send(session.get(), message.get(), nullptr, &error));
    if (!body) return transportFailed(error);
    auto status = soup_message_get_status(message.get());
    if (status != SOUP_STATUS_OK)
        return std::unexpected(
            DownloadFailure{DownloadFailure::Kind::status, {}, static_cast<unsigned>(status), false});
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
    // Only a Content-Length answer announces a size; a chunked one is caught by the count in the
    // loop.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(limits.maxBytes))
        return std::unexpected(DownloadFailure{DownloadFailure::Kind::tooLarge, {}, 0, true});
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    DownloadedBody downloaded{type ? type : "", {}};

    std::string chunk(kDownloadReadChunk, '\0');
    for (;;) {
        // Checked before each read, so a server that trickles bytes often enough to avoid the idle
        // timeout is still cut off.
        if (std::chrono::steady_clock::now() > deadline) return failed(DownloadFailure::Kind::timedOut);
        // One byte past the limit is enough to know the body is too large.
        gsize room = limits.maxBytes + 1 - downloaded.bytes.size();
        // With `maxBytes` 10, `room` starts at 11 and is 1 after 10 bytes, never 0. A read of 0
        // therefore means the end, and an eleventh byte means too large.
        gssize read =
            g_input_stream_read(body.get(), chunk.data(), std::min(chunk.size(), room), nullptr, &error);
        if (read < 0) return transportFailed(error);
        if (read == 0) break;
        downloaded.bytes.append(chunk.data(), static_cast<std::size_t>(read));
        if (downloaded.bytes.size() > limits.maxBytes) return failed(DownloadFailure::Kind::tooLarge);
    }
    g_input_stream_close(body.get(), nullptr, nullptr);
    return downloaded;
}

} // namespace morvex
