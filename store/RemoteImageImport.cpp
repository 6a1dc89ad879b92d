#include "store/RemoteImageImport.h"

#include <algorithm>
#include <libsoup/soup.h>
#include <memory>
#include <string>

namespace morvex {

namespace {

constexpr gsize kRemoteImageReadChunk = 256 * 1024;

template <typename T> struct GObjectRelease {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T> using GObjectHandle = std::unique_ptr<T, GObjectRelease<T>>;

// Compared as written: "HTTP://" is not taken for "http://".
bool hasRemoteImageScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    auto scheme = url.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

std::unexpected<Error> transportFailure(GError* error) {
    std::string message = error ? error->message : std::string(RemoteImageImport::kDownloadMessage);
    g_clear_error(&error);
    return fail(std::move(message), "transport");
}

// The session belongs to the calling thread's own context, never to the
// main loop the worker must not touch.
class ThreadOwnContext {
  public:
    ThreadOwnContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~ThreadOwnContext() {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    ThreadOwnContext(const ThreadOwnContext&) = delete;
    ThreadOwnContext& operator=(const ThreadOwnContext&) = delete;

  private:
    GMainContext* m_context;
};

} // namespace

Result<ImportedImage> RemoteImageImport::importRemoteImage(std::string_view url,
                                                           std::chrono::seconds timeout) {
    if (!hasRemoteImageScheme(url)) return fail(std::string(kSchemeMessage), "scheme");
    ThreadOwnContext context;
    std::string address(url);
    GObjectHandle<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, address.c_str()));
    if (!message) return fail(std::string(kDownloadMessage), "invalidURL");
    auto seconds = static_cast<guint>(timeout.count());
    GObjectHandle<SoupSession> session(
        soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr));
    auto deadline = std::chrono::steady_clock::now() + timeout;

    GError* error = nullptr;
    GObjectHandle<GInputStream> body(soup_session_send(session.get(), message.get(), nullptr, &error));
    if (!body) return transportFailure(error);
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
    bool announced = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH;
    if (soup_message_get_status(message.get()) != SOUP_STATUS_OK ||
        (announced &&
         soup_message_headers_get_content_length(headers) > static_cast<goffset>(ImageImport::kMaximumBytes)))
        return fail(std::string(kDownloadMessage), "download");

    std::string bytes;
    std::string chunk(kRemoteImageReadChunk, '\0');
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline)
            return fail(std::string(kDownloadMessage), "timedOut");
        // One byte past the limit is enough to know the body is too large.
        gsize room = ImageImport::kMaximumBytes + 1 - bytes.size();
        gssize read =
            g_input_stream_read(body.get(), chunk.data(), std::min(chunk.size(), room), nullptr, &error);
        if (read < 0) return transportFailure(error);
        if (read == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(read));
        if (bytes.size() > ImageImport::kMaximumBytes)
            return fail(std::string(ImageImport::kTooLargeMessage), "tooLarge");
    }
    g_input_stream_close(body.get(), nullptr, nullptr);
    // An empty answer is refused as an empty file is.
    if (bytes.empty()) return fail(std::string(ImageImport::kTooLargeMessage), "tooLarge");
    return ImageImport::importImageData(std::move(bytes));
}

} // namespace morvex
