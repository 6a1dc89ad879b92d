/*
 * Runs the client side of one WebSocket connection on GIO's asynchronous calls. The public class
 * forwards to a shared State. Opening connects, writes the handshake and reads until the response
 * head is complete; from then on each read feeds the frame decoder, whose events reach the owner's
 * handlers, cause a pong or end the connection. Writes leave one at a time from a queue. Once
 * there is a stream, shutdown waits for the write, cancels the read and then closes it. No lock
 * guards the state, so calls belong on the thread whose main context runs the callbacks.
 */
#include "platform/WebSocketClient.h"

#include "platform/WebSocketFrames.h"
#include "platform/WebSocketHandshake.h"

#include <algorithm>
#include <deque>
#include <gio/gio.h>
#include <utility>
#include <vector>

namespace morvex {

namespace {

constexpr std::size_t kFrameReadChunk = 64 * 1024;
// How long a closing connection waits for the server's close frame, and then
// for its own last bytes to go out, before the socket is closed regardless.
constexpr guint kCloseWaitMilliseconds = 1000;

Error messageTooLargeError(std::uint64_t limit) {
    return Error{"The server sent a live message longer than the " + std::to_string(limit) +
                     " bytes accepted.",
                 std::string(kWebSocketTooLarge)};
}

Error connectionBrokenError(const GError* error) {
    return Error{std::string("The live connection broke: ") + (error ? error->message : "unknown error") +
                     ".",
                 std::string(kWebSocketClosed)};
}

} // namespace

// The connection's state. Every asynchronous operation in flight holds a
// strong reference, so a closing handshake can finish after the client is
// gone; the owner's handlers are dropped the moment it closes or goes.
struct WebSocketClient::State : std::enable_shared_from_this<WebSocketClient::State> {
    // closing is entered only when the owner closes an open connection; other endings go to ended.
    // Neither leads back, so a client opens at most once.
    enum class Phase { idle, connecting, open, closing, ended };

    explicit State(WebSocketOptions options)
        : options(options), decoder(options.maxIncomingPayloadSize), buffer(kFrameReadChunk) {}

    WebSocketOptions options;
    Handlers handlers;
    Phase phase = Phase::idle;

    GSocketClient* socketClient = nullptr;
    // Shared by the connect, the reads and the writes, so cancelling it stops whichever is under
    // way; finishIfIdle replaces it before the stream is closed.
    GCancellable* cancellable = g_cancellable_new();
    GIOStream* stream = nullptr;
    GSource* deadline = nullptr;
    // Serves up to three waits in turn: for the server's close frame, for the last bytes and for
    // the closing of the stream.
    GSource* closeTimer = nullptr;
    GSource* report = nullptr;
    std::optional<Error> reportedError;
    // Lets failOpening report a timeout when the error it gets is only a cancellation.
    bool hitDeadline = false;

    std::string key;
    std::string responseHead;
    WebSocketFrameDecoder decoder;
    std::vector<char> buffer;
    bool reading = false;

    // Texts sent while the handshake runs; they follow it.
    std::vector<std::string> queued;
    // While writing is true the front element is the one being written. Adding at either end of a
    // deque leaves references to its elements valid, which the pending write relies on.
    std::deque<std::string> outgoing;
    std::optional<std::string> waitingPong;
    bool writing = false;
    bool closeSent = false;
    bool shuttingDown = false;
    bool streamClosing = false;

    // No operation is in flight here, as it would hold a reference. The timers and the idle source
    // have only a raw pointer to this state, so they must be destroyed before it goes.
    ~State() {
        dropSource(deadline);
        dropSource(closeTimer);
        dropSource(report);
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (stream) g_object_unref(stream);
        if (socketClient) g_object_unref(socketClient);
    }

    // Clears the caller's pointer, so dropping twice does nothing. A source that has fired is
    // already destroyed, but the reference from its creation is still held and is given back here.
    static void dropSource(GSource*& source) {
        if (!source) return;
        if (!g_source_is_destroyed(source)) g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }

    GSource* attachTimeout(guint milliseconds, GSourceFunc callback) {
        GSource* source = g_timeout_source_new(milliseconds);
        g_source_set_callback(source, callback, this, nullptr);
        g_source_attach(source, g_main_context_get_thread_default());
        return source;
    }

    // The user data of an operation in flight: a strong reference, taken
    // back when it completes.
    gpointer hold() { return new std::shared_ptr<State>(shared_from_this()); }
    // Frees the heap box and moves the reference out. A callback keeps the result in a local, so
    // the state lives until it returns even if a handler destroys the client.
    static std::shared_ptr<State> take(gpointer data) {
        std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
        return std::move(*held);
    }

    // --- Opening

    void open(const WebSocketRequest& request) {
        auto endpoint = parseWebSocketURL(request.url);
        if (!endpoint)
            return reportLater(
                Error{"The address is not a valid WebSocket address.", std::string(kWebSocketInvalidURL)});
        key = newWebSocketKey();
        auto handshake = webSocketHandshakeRequest(*endpoint, request.headers, key);
        if (!handshake)
            return reportLater(Error{handshake.error().message, std::string(kWebSocketConnectFailed)});
        // Queued before there is a stream: writeNext sends nothing until onConnected has set one,
        // and the request is then the first thing out.
        outgoing.push_back(std::move(*handshake));

        socketClient = g_socket_client_new();
        if (endpoint->secure) g_socket_client_set_tls(socketClient, TRUE);
        // Covers the connect and the response head together. The clamp turns a negative timeout
        // into 0 and a huge one into G_MAXUINT, where a plain cast would wrap.
        deadline =
            attachTimeout(static_cast<guint>(std::clamp<std::int64_t>(request.timeout.count(), 0, G_MAXUINT)),
                          &State::onDeadline);
        g_socket_client_connect_to_uri_async(socketClient, endpoint->connectURI.c_str(), endpoint->port,
                                             cancellable, &State::onConnected, hold());
    }

    // Failures found before any I/O are told on a later turn, like every
    // other outcome.
    void reportLater(Error error) {
        reportedError = std::move(error);
        report = g_idle_source_new();
        g_source_set_callback(report, &State::onReport, this, nullptr);
        g_source_attach(report, g_main_context_get_thread_default());
    }

    static gboolean onReport(gpointer data) {
        auto self = static_cast<State*>(data)->shared_from_this();
        self->end(std::move(*self->reportedError));
        return G_SOURCE_REMOVE;
    }

    // Tells the owner nothing itself: the cancelled connect, read or write fails, and its callback
    // reaches failOpening.
    static gboolean onDeadline(gpointer data) {
        auto* self = static_cast<State*>(data);
        self->hitDeadline = true;
        g_cancellable_cancel(self->cancellable);
        return G_SOURCE_REMOVE;
    }

    static void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
        auto self = take(data);
        GError* error = nullptr;
        GSocketConnection* connection =
            g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
        // The owner closed while the connect was under way. A connection may still have been made,
        // and is then released unused.
        if (self->phase != Phase::connecting) {
            if (connection) g_object_unref(connection);
            g_clear_error(&error);
            return;
        }
        if (!connection) return self->failOpening(error);
        self->stream = G_IO_STREAM(connection);
        self->writeNext();
        self->readMore();
    }

    // Takes `error`.
    void failOpening(GError* error) {
        Error failure = hitDeadline || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
                            ? Error{"The live connection timed out.", std::string(kWebSocketTimedOut)}
                            : Error{error ? error->message : "The live connection could not be opened.",
                                    std::string(kWebSocketConnectFailed)};
        g_clear_error(&error);
        end(std::move(failure));
        shutdown();
    }

    void refuseOpening(std::string message) {
        end(Error{std::move(message), std::string(kWebSocketConnectFailed)});
        shutdown();
    }

    void readResponseHead(std::string_view bytes) {
        responseHead.append(bytes);
        auto size = webSocketResponseHeadSize(responseHead);
        // The head can arrive in pieces, so reading goes on while it is unfinished and still
        // within the limit.
        if (!size && responseHead.size() <= kWebSocketMaxResponseHead) return readMore();
        if (!size || *size > kWebSocketMaxResponseHead)
            return refuseOpening("The server's answer to the WebSocket request was too long.");
        if (auto accepted = checkWebSocketHandshake(std::string_view(responseHead).substr(0, *size), key);
            !accepted)
            return refuseOpening(accepted.error().message);

        // One read can carry the end of the head and the first frames: with a 200-byte head in a
        // 260-byte read, the last 60 bytes go to the decoder below.
        std::string frames = responseHead.substr(*size);
        responseHead = {};
        dropSource(deadline);
        phase = Phase::open;
        // Sent before onOpen runs, so texts given during the handshake precede those the handler
        // sends.
        for (auto& text : std::exchange(queued, {}))
            sendFrame(WebSocketOpcode::text, text);
        if (handlers.onOpen) {
            // Called through a copy: the handler may close the client, which clears handlers and
            // would destroy the function while it runs.
            auto onOpen = handlers.onOpen;
            onOpen();
        }
        readFrames(frames);
    }

    // --- Reading

    void readMore() {
        if (shuttingDown) return finishIfIdle();
        reading = true;
        g_input_stream_read_async(g_io_stream_get_input_stream(stream), buffer.data(), buffer.size(),
                                  G_PRIORITY_DEFAULT, cancellable, &State::onRead, hold());
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto self = take(data);
        GError* error = nullptr;
        gssize size = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        // Cleared before anything else runs, or finishIfIdle would cancel a read that is already
        // over and wait for it.
        self->reading = false;
        if (size < 0) return self->ioFailed(error);
        if (size == 0) return self->readEnded();
        std::string_view bytes(self->buffer.data(), static_cast<std::size_t>(size));
        if (self->phase == Phase::connecting) return self->readResponseHead(bytes);
        self->readFrames(bytes);
    }

    // Takes `error`.
    void ioFailed(GError* error) {
        // In closing and ended the owner hears nothing: the error may be just the cancellation
        // that finishIfIdle caused.
        if (phase == Phase::connecting) return failOpening(error);
        if (phase == Phase::open) end(connectionBrokenError(error));
        g_clear_error(&error);
        shutdown();
    }

    void readEnded() {
        if (phase == Phase::connecting)
            end(Error{"The server closed the connection before answering.",
                      std::string(kWebSocketConnectFailed)});
        else if (phase == Phase::open)
            end(Error{"The live connection broke before the server closed it.",
                      std::string(kWebSocketClosed)});
        shutdown();
    }

    void readFrames(std::string_view bytes) {
        // One read may complete several frames or none. The buffer is reused by the next read, so
        // a partial frame has to stay with the decoder.
        for (auto& event : decoder.feed(bytes)) {
            switch (event.kind) {
            case WebSocketEvent::Kind::text:
            case WebSocketEvent::Kind::binary:
                deliver(event.kind == WebSocketEvent::Kind::text ? Frame::Kind::text : Frame::Kind::binary,
                        std::move(event.bytes));
                break;
            case WebSocketEvent::Kind::ping:
                // Only the latest ping waiting for its pong is answered, so a
                // server that floods pings and reads nothing cannot fill the
                // queue.
                if (!closeSent)
                    waitingPong =
                        encodeWebSocketFrame(WebSocketOpcode::pong, event.bytes, newWebSocketMask());
                writeNext();
                break;
            case WebSocketEvent::Kind::pong:
                break;
            case WebSocketEvent::Kind::close:
                // Echoes the server's code without its reason; a close frame that carried no code
                // gets an empty payload. If the owner closed first, closeSent makes this do
                // nothing and end stays silent.
                sendClose(event.code == kWebSocketCloseNoStatus ? std::string()
                                                                : webSocketClosePayload(event.code, {}));
                end(Error{"The server closed the connection (" + std::to_string(event.code) +
                              (event.bytes.empty() ? "" : ": " + event.bytes) + ").",
                          std::string(kWebSocketClosed)});
                return shutdown();
            case WebSocketEvent::Kind::failure:
                sendClose(webSocketClosePayload(event.code, {}));
                end(event.code == kWebSocketCloseTooBig
                        ? messageTooLargeError(options.maxIncomingPayloadSize)
                        : Error{"The server broke the WebSocket protocol: " + event.bytes + ".",
                                std::string(kWebSocketClosed)});
                return shutdown();
            }
        }
        readMore();
    }

    void deliver(Frame::Kind kind, std::string bytes) {
        // A handler may close the client in the middle of a batch; the phase check then drops the
        // remaining messages.
        if (phase != Phase::open || !handlers.onFrame) return;
        auto onFrame = handlers.onFrame;
        onFrame(Frame{kind, std::move(bytes)});
    }

    // --- Writing

    void sendFrame(WebSocketOpcode opcode, std::string_view payload) {
        outgoing.push_back(encodeWebSocketFrame(opcode, payload, newWebSocketMask()));
        writeNext();
    }

    void sendClose(std::string payload) {
        if (closeSent) return;
        closeSent = true;
        // The last pong goes before the close, after which nothing may follow.
        if (waitingPong) outgoing.push_back(*std::exchange(waitingPong, std::nullopt));
        sendFrame(WebSocketOpcode::close, payload);
    }

    void writeNext() {
        // One write at a time keeps frames whole and in order. Returning early loses nothing while
        // a write runs, as onWritten calls again.
        if (writing || !stream || streamClosing) return;
        // A control frame may go between any two whole frames.
        if (waitingPong) outgoing.push_front(*std::exchange(waitingPong, std::nullopt));
        if (outgoing.empty()) return;
        writing = true;
        // GIO reads from this string until the write completes, so it stays in the queue until
        // onWritten removes it.
        const std::string& bytes = outgoing.front();
        g_output_stream_write_all_async(g_io_stream_get_output_stream(stream), bytes.data(), bytes.size(),
                                        G_PRIORITY_DEFAULT, cancellable, &State::onWritten, hold());
    }

    static void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
        auto self = take(data);
        GError* error = nullptr;
        bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
        self->writing = false;
        self->outgoing.pop_front();
        if (!written) {
            // Part of a frame may have gone out, so the server could make no sense of a later one;
            // the rest is thrown away.
            self->outgoing.clear();
            return self->ioFailed(error);
        }
        // If frames remain, this sets writing again and the call below does nothing; after the
        // last one, that call lets a pending shutdown go on.
        self->writeNext();
        self->finishIfIdle();
    }

    // --- Ending

    // Ends the connection for the owner and tells it, last, since the owner
    // may destroy the client from its handler.
    void end(Error error) {
        // The owner hears of an ending at most once, and not at all after its own close.
        if (phase == Phase::ended || phase == Phase::closing) return;
        phase = Phase::ended;
        auto self = shared_from_this();
        auto onEnd = std::move(handlers.onEnd);
        detachOwner();
        if (onEnd) onEnd(std::move(error));
    }

    // Nothing more reaches the owner: no handler, no queued message, no timer.
    void detachOwner() {
        handlers = {};
        queued.clear();
        dropSource(deadline);
        dropSource(report);
    }

    // The owner's close: the close frame goes out and the server has a moment
    // to answer before the socket closes. Nothing is told to the owner.
    void close(std::uint16_t code, std::string_view reason) {
        auto previous = phase;
        if (previous == Phase::closing || previous == Phase::ended) return;
        detachOwner();
        // Before the handshake is done there is no close frame to send. The ended phase makes
        // onConnected discard a connection that still arrives.
        if (previous != Phase::open) {
            phase = Phase::ended;
            g_cancellable_cancel(cancellable);
            return shutdown();
        }
        phase = Phase::closing;
        sendClose(webSocketClosePayload(code, reason));
        closeTimer = attachTimeout(kCloseWaitMilliseconds, &State::onCloseWaitOver);
    }

    static gboolean onCloseWaitOver(gpointer data) {
        static_cast<State*>(data)->shutdown();
        return G_SOURCE_REMOVE;
    }

    // Stops reading, lets the last frames (a close) go out, then closes the
    // socket; a server that takes no more bytes is given up on after a while.
    void shutdown() {
        // Several paths may call this for one ending; the limit starts once, so repeated calls do
        // not stretch it.
        if (!shuttingDown) {
            shuttingDown = true;
            restartShutdownTimer();
        }
        finishIfIdle();
    }

    void restartShutdownTimer() {
        dropSource(closeTimer);
        closeTimer = attachTimeout(kCloseWaitMilliseconds, &State::onShutdownWaitOver);
    }

    static gboolean onShutdownWaitOver(gpointer data) {
        // A stuck write then fails, and its callback comes back through shutdown to finishIfIdle.
        g_cancellable_cancel(static_cast<State*>(data)->cancellable);
        return G_SOURCE_REMOVE;
    }

    void finishIfIdle() {
        // Called again after each step until nothing is in flight. A write is waited for first,
        // because the cancel below would cut off the close frame too; the cancelled read then
        // returns through ioFailed, and that call closes the stream.
        if (!shuttingDown || writing || streamClosing || !stream) return;
        if (reading) return g_cancellable_cancel(cancellable);
        streamClosing = true;
        // Closing may itself wait (a TLS goodbye to a server that reads
        // nothing more): it gets a fresh cancellable and time limit.
        g_object_unref(cancellable);
        cancellable = g_cancellable_new();
        restartShutdownTimer();
        g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, cancellable, &State::onStreamClosed, hold());
    }

    static void onStreamClosed(GObject* source, GAsyncResult* result, gpointer data) {
        // With the client gone this may be the last reference, and the state is then destroyed on
        // return.
        auto self = take(data);
        g_io_stream_close_finish(G_IO_STREAM(source), result, nullptr);
    }
};

WebSocketClient::WebSocketClient(WebSocketOptions options) : m_state(std::make_shared<State>(options)) {}

WebSocketClient::~WebSocketClient() {
    m_state->close(kWebSocketCloseGoingAway, {});
}

void WebSocketClient::open(WebSocketRequest request, Handlers handlers) {
    State& state = *m_state;
    // A second call is ignored, even after the connection has ended.
    if (state.phase != State::Phase::idle) return;
    state.handlers = std::move(handlers);
    state.phase = State::Phase::connecting;
    state.open(request);
}

// Success means the text was accepted, not that it was sent: during the handshake it waits in
// queued, and once open its frame joins outgoing. A later failure is told through onEnd.
Result<void> WebSocketClient::sendText(std::string text) {
    State& state = *m_state;
    switch (state.phase) {
    case State::Phase::connecting:
        state.queued.push_back(std::move(text));
        return {};
    case State::Phase::open:
        state.sendFrame(WebSocketOpcode::text, text);
        return {};
    case State::Phase::closing:
        return fail("The connection is closing.", std::string(kWebSocketClosed));
    case State::Phase::idle:
    case State::Phase::ended:
        break;
    }
    return fail("The connection is not open.", std::string(kWebSocketClosed));
}

void WebSocketClient::close(std::uint16_t code, std::string reason) {
    m_state->close(code, reason);
}

// False during the handshake, although sendText already accepts text then.
bool WebSocketClient::isOpen() const {
    return m_state->phase == State::Phase::open;
}

} // namespace morvex
