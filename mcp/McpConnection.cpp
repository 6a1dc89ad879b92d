#include "mcp/McpConnection.h"

#include <gio/gio.h>

namespace morvex {

namespace {

// One read asks for at most this much; a request may come in any number of pieces.
constexpr gsize kReadSize = 65'536;
// After the answer, how long the rest of what the peer sends is read and dropped.
constexpr std::chrono::milliseconds kDrainLimit{2'000};

std::string_view refusalText(int status) {
    switch (status) {
    case 413:
        return "The request body is larger than the endpoint accepts (1 MiB).";
    case 431:
        return "The request head is larger than the endpoint accepts (64 KiB).";
    case 501:
        return "Encoded request bodies are not supported; send the body with a Content-Length.";
    default:
        return "The request could not be read.";
    }
}

// Writes as much of `bytes` as the socket takes without waiting, and says how much that was.
std::size_t writeWhatTheSocketTakes(GOutputStream* stream, std::string_view bytes) {
    if (!G_IS_POLLABLE_OUTPUT_STREAM(stream) ||
        !g_pollable_output_stream_can_poll(G_POLLABLE_OUTPUT_STREAM(stream)))
        return 0;
    auto* output = G_POLLABLE_OUTPUT_STREAM(stream);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        gssize written = g_pollable_output_stream_write_nonblocking(output, bytes.data() + sent,
                                                                    bytes.size() - sent, nullptr, nullptr);
        if (written <= 0) break;
        sent += static_cast<std::size_t>(written);
    }
    return sent;
}

// What a GIO callback holds: the connection, weakly, since it may have
// closed and gone by the time the operation completes.
using Weak = std::weak_ptr<McpConnection>;

} // namespace

McpConnection::McpConnection(GSocketConnection* connection, std::shared_ptr<MainQueue> ownQueue,
                             McpMainThreadHandoff& mainThread, Triage triage,
                             std::function<void(McpConnection*)> didClose, const McpConnectionLimits& limits)
    : m_connection(G_SOCKET_CONNECTION(g_object_ref(connection))), m_cancellable(g_cancellable_new()),
      m_queue(std::move(ownQueue)), m_mainThread(mainThread), m_triage(std::move(triage)),
      m_didClose(std::move(didClose)), m_limits(limits), m_accepted(m_queue->now()) {}

McpConnection::~McpConnection() {
    g_cancellable_cancel(m_cancellable);
    g_io_stream_close(G_IO_STREAM(m_connection), nullptr, nullptr);
    g_object_unref(m_cancellable);
    g_object_unref(m_connection);
}

// The closing timers hold the connection weakly: it may have closed and gone first.
void McpConnection::start() {
    m_arrivalLimit = m_queue->postAfter(m_limits.requestArrival, [weak = weak_from_this()] {
        if (auto connection = weak.lock()) connection->close();
    });
    readMore();
}

void McpConnection::refuse(int status, std::string_view text) {
    if (m_phase != Phase::reading) return;
    m_arrivalLimit.cancel();
    m_phase = Phase::handling;
    nlohmann::ordered_json body;
    body["error"] = text.empty() ? refusalText(status) : text;
    respond(McpHttpResponse{status, std::move(body)});
}

void McpConnection::readMore() {
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(m_connection));
    g_input_stream_read_bytes_async(
        input, kReadSize, G_PRIORITY_DEFAULT, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            GError* error = nullptr;
            GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
            std::string text;
            if (bytes) {
                gsize size = 0;
                const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                if (size > 0) text.assign(start, size);
                g_bytes_unref(bytes);
            }
            bool failed = error != nullptr;
            g_clear_error(&error);
            if (auto self = weak->lock()) self->didRead(text, failed);
        },
        new Weak(weak_from_this()));
}

void McpConnection::didRead(const std::string& bytes, bool failed) {
    // Whatever happens below may end this connection's life in the listener.
    auto self = shared_from_this();
    if (m_phase == Phase::closed) return;
    // A transport error, or the peer finished sending.
    if (failed || bytes.empty()) return close();
    if (m_phase == Phase::draining) return readMore();

    switch (m_reader.append(bytes)) {
    case McpHttpRequestReader::Status::needsMore:
        return readMore();
    // Answered at once: a peer left waiting would hold its connection open.
    case McpHttpRequestReader::Status::neverValid:
    case McpHttpRequestReader::Status::tooLarge:
        return refuse(m_reader.refusal().value_or(400));
    case McpHttpRequestReader::Status::complete:
        break;
    }
    m_arrivalLimit.cancel();
    m_phase = Phase::handling;
    auto triaged = m_triage(*m_reader.request());
    if (triaged.answer) {
        if (triaged.followUp) m_mainThread.post(std::move(triaged.followUp));
        return respond(*triaged.answer);
    }
    m_mainThread.post(
        [work = std::move(triaged.onMainThread), respond = respondFromAnyThread()] { work(respond); });
}

// The main thread holds the connection only weakly and only through this
// thread's queue: it may close (a deadline, the listener going) while the
// tool works, and every use of it stays on this thread. A queue that has
// closed drops the answer.
McpConnection::Respond McpConnection::respondFromAnyThread() {
    return [queue = m_queue, weak = weak_from_this()](const McpHttpResponse& response) {
        queue->post([weak, response] {
            if (auto connection = weak.lock()) connection->respond(response);
        });
    };
}

void McpConnection::respond(const McpHttpResponse& response) {
    if (m_phase != Phase::handling) return;
    m_phase = Phase::writing;
    m_writeLimit = m_queue->postAfter(m_limits.answerWrite, [weak = weak_from_this()] {
        if (auto connection = weak.lock()) connection->close();
    });
    m_outgoing = response.serialize();
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(m_connection));
    // Sent now where the socket takes it: whatever the loop turns to next
    // (a canvas pass after an opening, a frame) then keeps no agent waiting.
    std::size_t sent = writeWhatTheSocketTakes(output, m_outgoing);
    if (sent == m_outgoing.size()) return didWrite();
    g_output_stream_write_all_async(
        output, m_outgoing.data() + sent, m_outgoing.size() - sent, G_PRIORITY_DEFAULT, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
            if (auto self = weak->lock()) self->didWrite();
        },
        new Weak(weak_from_this()));
}

// Closing a socket that still has unread bytes resets the connection, and a
// peer that receives the reset may lose the answer it has not read yet. So
// the sending side is shut first and what the peer still sends is read and
// dropped until it closes too, for a bounded time.
void McpConnection::didWrite() {
    auto self = shared_from_this();
    if (m_phase != Phase::writing) return;
    m_writeLimit.cancel();
    GSocket* socket = g_socket_connection_get_socket(m_connection);
    if (!g_socket_shutdown(socket, FALSE, TRUE, nullptr)) return close();
    m_phase = Phase::draining;
    m_drainLimit = m_queue->postAfter(kDrainLimit, [weak = weak_from_this()] {
        if (auto connection = weak.lock()) connection->close();
    });
    readMore();
}

void McpConnection::close() {
    if (m_phase == Phase::closed) return;
    m_phase = Phase::closed;
    m_arrivalLimit.cancel();
    m_writeLimit.cancel();
    m_drainLimit.cancel();
    g_cancellable_cancel(m_cancellable);
    g_io_stream_close(G_IO_STREAM(m_connection), nullptr, nullptr);
    if (m_didClose) m_didClose(this);
}

} // namespace morvex
