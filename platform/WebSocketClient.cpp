#include "platform/WebSocketClient.h"

#include <algorithm>
#include <libsoup/soup.h>
#include <optional>
#include <utility>
#include <vector>

namespace morvex {

namespace {

bool isWebSocketURL(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool valid = scheme && host && *host &&
                 (g_str_equal(scheme, "ws") || g_str_equal(scheme, "wss") || g_str_equal(scheme, "http") ||
                  g_str_equal(scheme, "https"));
    g_uri_unref(uri);
    return valid;
}

// libsoup's own patched builds cap whole messages as well; the property is
// absent from older ones.
void applyLimits(SoupWebsocketConnection* connection, std::uint64_t limit) {
    soup_websocket_connection_set_max_incoming_payload_size(connection, limit);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(connection), "max-total-message-size"))
        g_object_set(connection, "max-total-message-size", static_cast<guint64>(limit), nullptr);
}

Error tooLargeError(std::uint64_t limit) {
    return Error{"The server sent a live message longer than the " + std::to_string(limit) +
                     " bytes accepted.",
                 std::string(kWebSocketTooLarge)};
}

} // namespace

struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State> {
    enum class Phase { idle, connecting, open, ended };

    WebSocketOptions options;
    Handlers handlers;
    Phase phase = Phase::idle;
    SoupSession* session = nullptr;
    GCancellable* cancellable = nullptr;
    GSource* deadline = nullptr;
    GSource* refusal = nullptr;
    bool hitDeadline = false;
    SoupWebsocketConnection* connection = nullptr;
    std::optional<Error> connectionError;
    std::vector<std::string> queued;

    ~State() { release(); }

    // Lets go of everything of libsoup's; no handler runs afterwards.
    void release() {
        dropSource(deadline);
        dropSource(refusal);
        if (cancellable) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
            cancellable = nullptr;
        }
        if (connection) {
            g_signal_handlers_disconnect_by_data(connection, this);
            if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(connection);
            connection = nullptr;
        }
        if (session) {
            g_object_unref(session);
            session = nullptr;
        }
        queued.clear();
    }

    static void dropSource(GSource*& source) {
        if (!source) return;
        if (!g_source_is_destroyed(source)) g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }

    // Ends the connection and tells the owner, last, since the owner may
    // destroy the client from its handler.
    void end(Error error) {
        if (phase == Phase::ended) return;
        phase = Phase::ended;
        auto self = shared_from_this();
        auto onEnd = std::move(handlers.onEnd);
        handlers = {};
        release();
        if (onEnd) onEnd(std::move(error));
    }

    void send(const std::string& text) {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_TEXT, bytes);
        g_bytes_unref(bytes);
    }

    static void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* connection =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        auto state = weak->lock();
        if (!state || state->phase != Phase::connecting) {
            if (connection) {
                soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
                g_object_unref(connection);
            }
            if (error) g_error_free(error);
            return;
        }
        dropSource(state->deadline);
        if (!connection) {
            Error failure = state->hitDeadline || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
                                ? Error{"The live connection timed out.", std::string(kWebSocketTimedOut)}
                                : Error{error ? error->message : "The live connection could not be opened.",
                                        std::string(kWebSocketConnectFailed)};
            if (error) g_error_free(error);
            state->end(std::move(failure));
            return;
        }
        state->connection = connection;
        state->phase = Phase::open;
        applyLimits(connection, state->options.maxIncomingPayloadSize);
        g_signal_connect(connection, "message", G_CALLBACK(&State::onMessage), state.get());
        g_signal_connect(connection, "error", G_CALLBACK(&State::onError), state.get());
        g_signal_connect(connection, "closed", G_CALLBACK(&State::onClosed), state.get());
        for (const auto& text : std::exchange(state->queued, {}))
            state->send(text);
        if (state->handlers.onOpen) {
            auto onOpen = state->handlers.onOpen;
            onOpen();
        }
    }

    static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
        auto state = static_cast<State*>(data)->shared_from_this();
        if (state->phase != Phase::open || !state->handlers.onFrame) return;
        Frame frame;
        frame.kind = type == SOUP_WEBSOCKET_DATA_BINARY ? Frame::Kind::binary : Frame::Kind::text;
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        // Builds of libsoup without a cap on whole messages check only each
        // fragment: the assembled message is checked here.
        if (size > state->options.maxIncomingPayloadSize) {
            soup_websocket_connection_close(state->connection, SOUP_WEBSOCKET_CLOSE_TOO_BIG, nullptr);
            return state->end(tooLargeError(state->options.maxIncomingPayloadSize));
        }
        if (bytes) frame.bytes.assign(bytes, size);
        auto onFrame = state->handlers.onFrame;
        onFrame(std::move(frame));
    }

    static void onError(SoupWebsocketConnection*, GError* error, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (state->connectionError) return;
        if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG))
            state->connectionError = tooLargeError(state->options.maxIncomingPayloadSize);
        else
            state->connectionError =
                Error{error ? error->message : "The live connection broke.", std::string(kWebSocketClosed)};
    }

    static void onClosed(SoupWebsocketConnection* connection, gpointer data) {
        auto state = static_cast<State*>(data)->shared_from_this();
        Error failure = state->connectionError.value_or(
            Error{"The server closed the connection (" +
                      std::to_string(soup_websocket_connection_get_close_code(connection)) + ").",
                  std::string(kWebSocketClosed)});
        state->end(std::move(failure));
    }

    static gboolean onDeadline(gpointer data) {
        auto* state = static_cast<State*>(data);
        state->hitDeadline = true;
        g_cancellable_cancel(state->cancellable);
        return G_SOURCE_REMOVE;
    }

    static gboolean onRefusal(gpointer data) {
        auto state = static_cast<State*>(data)->shared_from_this();
        state->end(Error{"The address is not a valid WebSocket address.", std::string(kWebSocketInvalidURL)});
        return G_SOURCE_REMOVE;
    }
};

WebSocketClient::WebSocketClient(WebSocketOptions options) : m_state(std::make_shared<State>()) {
    m_state->options = options;
}

WebSocketClient::~WebSocketClient() {
    m_state->handlers = {};
    m_state->phase = State::Phase::ended;
    m_state->release();
}

void WebSocketClient::open(WebSocketRequest request, Handlers handlers) {
    State& state = *m_state;
    if (state.phase != State::Phase::idle) return;
    state.handlers = std::move(handlers);
    state.phase = State::Phase::connecting;

    SoupMessage* message =
        isWebSocketURL(request.url) ? soup_message_new("GET", request.url.c_str()) : nullptr;
    if (!message) {
        // Reported on a later turn, like every other outcome.
        state.refusal = g_idle_source_new();
        g_source_set_callback(state.refusal, &State::onRefusal, &state, nullptr);
        g_source_attach(state.refusal, g_main_context_get_thread_default());
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());

    // No idle limit on the open connection: liveness is the caller's business.
    state.session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 0u, nullptr);
    state.cancellable = g_cancellable_new();
    state.deadline =
        g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, request.timeout.count())));
    g_source_set_callback(state.deadline, &State::onDeadline, &state, nullptr);
    g_source_attach(state.deadline, g_main_context_get_thread_default());
    soup_session_websocket_connect_async(state.session, message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                         state.cancellable, &State::onConnected,
                                         new std::weak_ptr<State>(m_state));
    g_object_unref(message);
}

Result<void> WebSocketClient::sendText(std::string text) {
    State& state = *m_state;
    switch (state.phase) {
    case State::Phase::connecting:
        state.queued.push_back(std::move(text));
        return {};
    case State::Phase::open:
        if (soup_websocket_connection_get_state(state.connection) != SOUP_WEBSOCKET_STATE_OPEN)
            return fail("The connection is closing.", std::string(kWebSocketClosed));
        state.send(text);
        return {};
    case State::Phase::idle:
    case State::Phase::ended:
        break;
    }
    return fail("The connection is not open.", std::string(kWebSocketClosed));
}

void WebSocketClient::close(std::uint16_t code, std::string reason) {
    State& state = *m_state;
    if (state.phase == State::Phase::ended) return;
    state.phase = State::Phase::ended;
    state.handlers = {};
    if (state.connection) {
        g_signal_handlers_disconnect_by_data(state.connection, &state);
        if (soup_websocket_connection_get_state(state.connection) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(state.connection, code,
                                            reason.empty() ? nullptr : reason.c_str());
    }
    // The connection object stays until the client goes, so the closing
    // handshake can finish.
    State::dropSource(state.deadline);
    State::dropSource(state.refusal);
    if (state.cancellable) g_cancellable_cancel(state.cancellable);
    state.queued.clear();
}

bool WebSocketClient::isOpen() const {
    return m_state->phase == State::Phase::open && m_state->connection &&
           soup_websocket_connection_get_state(m_state->connection) == SOUP_WEBSOCKET_STATE_OPEN;
}

} // namespace morvex
