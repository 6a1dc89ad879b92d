/*
 * Keeps one live connection going and matches answers to what was sent. The heartbeat chain drives
 * recovery: a beat, or the completion of its ping, finds the socket gone or silent and calls
 * backOff, whose timer leads back to connect. Socket serials and the lifecycle id let late
 * callbacks tell that their socket or run is over. Losses while running go through
 * resetConnection, which empties the shared state before it tells anyone. Callbacks may stop or
 * release the transport, so methods hold a shared pointer to themselves and check again after
 * calling out.
 */
#include "workspace/live/WorkspaceLiveTransport.h"

#include "platform/JsonWriter.h"
#include "workspace/live/WorkspaceLiveMessages.h"

#include <algorithm>
#include <random>

namespace morvex {

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kPing = R"({"type":"ping"})";
// Bounds the shift in backOff. 250 ms times 2^6 is 16,000 ms, the first step past the limit, so
// counting higher would change nothing.
constexpr int kMaximumAttemptExponent = 6;
constexpr milliseconds kBackOffUnit{250};
constexpr milliseconds kBackOffLimit{15'000};

Error notConnected() {
    return Error{"The live connection is not ready.", std::string(kLiveNotConnected)};
}

Error connectionLost() {
    return Error{"The live connection was lost.", std::string(kLiveConnectionLost)};
}

Error timedOut() {
    return Error{"The live save timed out.", std::string(kLiveTimedOut)};
}

} // namespace

WorkspaceLiveTransport::JitterSource WorkspaceLiveTransport::uniformJitter() {
    // The engine is shared because a std::function may be copied: copies then continue one random
    // sequence instead of each repeating it.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] {
        std::uniform_int_distribution<int> distribution(0, static_cast<int>(maximumJitter.count()));
        return milliseconds(distribution(*engine));
    };
}

std::shared_ptr<WorkspaceLiveTransport> WorkspaceLiveTransport::create(MainQueue& queue, Timing timing,
                                                                       SocketFactory makeSocket,
                                                                       JitterSource jitter) {
    // make_shared needs a public constructor, hence the Passkey argument, whose type is private to
    // the class.
    return std::make_shared<WorkspaceLiveTransport>(Passkey{}, queue, timing, std::move(makeSocket),
                                                    std::move(jitter));
}

WorkspaceLiveTransport::WorkspaceLiveTransport(Passkey, MainQueue& queue, Timing timing,
                                               SocketFactory makeSocket, JitterSource jitter)
    : m_queue(queue), m_timing(timing), m_makeSocket(std::move(makeSocket)),
      m_jitter(jitter ? std::move(jitter) : uniformJitter()), m_lastResponse(queue.now()) {}

// Does its own teardown because resetConnection calls shared_from_this, which throws once the last
// owner is gone. The posted closures own their completions and never touch this object. The queue
// is held by reference and must outlive the transport.
WorkspaceLiveTransport::~WorkspaceLiveTransport() {
    // Whoever waits on a commit or a send still hears the end of it, on a
    // later turn, rather than waiting for an answer that cannot come.
    for (auto& [id, request] : m_requests) {
        request.deadline.cancel();
        m_queue.post([completion = std::move(request.completion)] {
            if (completion) completion(std::unexpected(connectionLost()));
        });
    }
    for (auto& [id, completion] : m_pendingSends)
        failLater(std::move(completion), connectionLost());
    if (m_socket) m_socket->cancel(WorkspaceLiveSocket::closeGoingAway);
}

void WorkspaceLiveTransport::start() {
    if (m_running) return;
    m_running = true;
    m_lifecycle = Uuid::random();
    m_attempt = 0;
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    // Even with no delay the first connect runs from the queue, so the factory is not called
    // inside start().
    m_attemptTimer = m_queue.postAfter(milliseconds(0), [weak] {
        if (auto self = weak.lock()) self->connect();
    });
}

// The run is ended and both timers are cancelled before resetConnection calls out. Callbacks
// therefore see isRunning() as false, and one that calls start() again keeps the timer it has just
// set.
void WorkspaceLiveTransport::stop() {
    m_lifecycle = Uuid::random();
    m_running = false;
    m_attemptTimer.cancel();
    m_heartbeatTimer.cancel();
    resetConnection();
}

void WorkspaceLiveTransport::connect() {
    if (!m_running) return;
    auto self = shared_from_this();
    Uuid lifecycle = m_lifecycle;
    auto made = m_makeSocket ? m_makeSocket() : fail("No live socket can be made.");
    // The factory is outside code and may have stopped or restarted the transport. The socket it
    // made is then dropped without being started.
    if (!isCurrent(lifecycle)) return;
    if (!made || !*made) {
        // There is no socket to close here, but the reset still reports false through
        // onConnectionChange. A null socket counts as a failure like an error does.
        resetConnection();
        if (isCurrent(lifecycle)) backOff();
        return;
    }

    // Events carry this number, so a frame or failure from an earlier socket no longer matches
    // once a new one is made.
    std::uint64_t serial = ++m_socketSerial;
    m_socket = std::shared_ptr<WorkspaceLiveSocket>(std::move(*made));
    // Silence is measured from the start of connecting, so a socket that never opens runs into the
    // same response timeout.
    m_lastResponse = m_queue.now();
    std::weak_ptr<WorkspaceLiveTransport> weak = self;
    m_socket->resume({
        .onMessage =
            [weak, serial](WorkspaceLiveSocket::Message message) {
                if (auto transport = weak.lock()) transport->receive(serial, message.bytes);
            },
        .onFailure =
            [weak, serial](Error) {
                if (auto transport = weak.lock()) transport->receiveFailed(serial);
            },
    });
    scheduleHeartbeat(serial);
}

void WorkspaceLiveTransport::scheduleHeartbeat(std::uint64_t socketSerial) {
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    m_heartbeatTimer = m_queue.postAfter(m_timing.heartbeat, [weak, socketSerial] {
        if (auto self = weak.lock()) self->heartbeat(socketSerial);
    });
}

void WorkspaceLiveTransport::heartbeat(std::uint64_t socketSerial) {
    if (!m_running) return;
    auto self = shared_from_this();
    Uuid lifecycle = m_lifecycle;
    // The socket was lost since the last beat. This is where a connection that broke between beats
    // begins to reconnect.
    if (!isCurrentSocket(socketSerial)) {
        backOff();
        return;
    }
    // With the default timing, beats come at about 3, 6, 9 and 12 seconds. If nothing usable
    // arrives, the first three send pings and the fourth finds at least 12,000 ms of silence and
    // resets.
    if (m_queue.now() - m_lastResponse >= m_timing.responseTimeout) {
        resetConnection();
        if (isCurrent(lifecycle)) backOff();
        return;
    }
    // Straight to the socket: pings go out before "ready" too.
    std::weak_ptr<WorkspaceLiveTransport> weak = self;
    sendText(std::string(kPing), [weak, socketSerial, lifecycle](Result<void> result) {
        if (auto transport = weak.lock()) transport->pingSent(socketSerial, lifecycle, std::move(result));
    });
}

// Carries the chain on: it either schedules the next beat or backs off, unless the run has ended.
// The next beat is timed from the ping's completion, so two pings are never in flight on one
// socket.
void WorkspaceLiveTransport::pingSent(std::uint64_t socketSerial, const Uuid& lifecycle,
                                      Result<void> result) {
    if (!isCurrent(lifecycle)) return;
    auto self = shared_from_this();
    if (!result) {
        // If a reset already took the socket, that reset is what failed this ping. Only the
        // back-off remains to be done, and a second loss is not reported.
        if (isCurrentSocket(socketSerial)) resetConnection();
        if (isCurrent(lifecycle)) backOff();
        return;
    }
    if (!isCurrentSocket(socketSerial)) {
        backOff();
        return;
    }
    if (m_connected) {
        // Only a server that answered "ready" proves the address good again.
        m_attempt = 0;
        if (onHeartbeat) onHeartbeat();
        // The callback may have stopped and started again. Comparing the lifecycle catches that,
        // where m_running alone would look unchanged.
        if (!isCurrent(lifecycle)) return;
    }
    if (!isCurrentSocket(socketSerial)) {
        backOff();
        return;
    }
    scheduleHeartbeat(socketSerial);
}

// Waits 500 ms after the first failure, then 1, 2, 4 and 8 seconds, then 15 seconds from the sixth
// on. Jitter is added after the cap, so the longest wait is 15,250 ms. Cancelling the heartbeat
// keeps a leftover beat from starting a second chain.
void WorkspaceLiveTransport::backOff() {
    if (!m_running) return;
    m_heartbeatTimer.cancel();
    m_attempt = std::min(m_attempt + 1, kMaximumAttemptExponent);
    milliseconds delay = std::min(kBackOffUnit * (1 << m_attempt), kBackOffLimit);
    // The clamp holds a supplied jitter source to the documented range, so it can neither shorten
    // the delay nor stretch it by more than 250 ms.
    delay += std::clamp(m_jitter(), milliseconds(0), maximumJitter);
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    m_attemptTimer = m_queue.postAfter(delay, [weak] {
        if (auto self = weak.lock()) self->connect();
    });
}

void WorkspaceLiveTransport::receive(std::uint64_t socketSerial, const std::string& bytes) {
    if (!isCurrentSocket(socketSerial)) return;
    auto parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object()) return;
    auto type = workspaceLiveMessageType(*parsed);
    if (!type) return;
    // Only a JSON object with a text type counts as a sign of life. Other frames have already
    // returned and do not put off the response timeout.
    m_lastResponse = m_queue.now();

    auto self = shared_from_this();
    const nlohmann::json& message = *parsed;
    if (*type == "ready") {
        // Read without a check because the message is known to be an object, for which
        // workspaceLiveReady never gives none.
        auto ready = workspaceLiveReady(message);
        // All three values are set before the callback, so it can already send, commit or read the
        // connection id.
        m_connected = true;
        m_supportsCommits = ready->liveProtocol && *ready->liveProtocol >= 2;
        m_connectionID = ready->connection;
        if (onConnectionChange) onConnectionChange(true);
        // A callback that stopped or reset the connection ends this frame.
        if (!isCurrentSocket(socketSerial)) return;
    }

    auto requestID = message.find("requestID");
    if ((*type == "ack" || *type == "commit-error") && requestID != message.end() && requestID->is_string()) {
        // Taken out of the map before its completion runs, so the completion may commit again
        // under the same identifier. An answer to an unknown identifier completes nothing but
        // still reaches onMessage.
        auto node = m_requests.extract(requestID->get<std::string>());
        if (node) {
            node.mapped().deadline.cancel();
            Result<WorkspaceEnvelope> outcome = std::unexpected(Error{});
            auto envelope = *type == "ack" ? workspaceLiveAckEnvelope(message) : std::nullopt;
            if (envelope) {
                outcome = std::move(*envelope);
            } else {
                auto error = message.find("error");
                std::string text = error != message.end() && error->is_string()
                                       ? error->get<std::string>()
                                       : std::string(kLiveSaveFailedText);
                outcome = fail(std::move(text), std::string(kLiveCommitFailed));
            }
            if (node.mapped().completion) node.mapped().completion(std::move(outcome));
            if (!isCurrentSocket(socketSerial)) return;
        }
    }

    if (onMessage) onMessage(message);
}

// Does not back off itself. The waiting heartbeat, or the failure of a ping in flight, finds the
// socket gone and does it. With default timing, a break one second after a beat is noticed about
// two seconds later.
void WorkspaceLiveTransport::receiveFailed(std::uint64_t socketSerial) {
    if (isCurrentSocket(socketSerial)) resetConnection();
}

// Clears the state first and calls out last, so callbacks find a disconnected transport with
// nothing pending. The heartbeat timer is left running on purpose: it leads to the reconnection.
// Waiting sends fail on a later turn, but waiting commits fail inside this call, before
// onConnectionChange.
void WorkspaceLiveTransport::resetConnection() {
    auto self = shared_from_this();
    m_presenceTimer.cancel();
    m_presenceSending = false;
    ++m_presenceGeneration;
    m_latestPresence.reset();

    if (auto socket = std::exchange(m_socket, nullptr)) socket->cancel(WorkspaceLiveSocket::closeGoingAway);
    for (auto& [id, completion] : std::exchange(m_pendingSends, {}))
        failLater(std::move(completion), connectionLost());

    m_connected = false;
    m_supportsCommits = false;
    m_connectionID.reset();

    // The map is swapped out so a completion may call commit() without disturbing this loop. All
    // deadlines are cancelled before the first completion runs.
    auto requests = std::exchange(m_requests, {});
    for (auto& [id, request] : requests)
        request.deadline.cancel();
    for (auto& [id, request] : requests)
        if (request.completion) request.completion(std::unexpected(connectionLost()));

    if (onConnectionChange) onConnectionChange(false);
}

void WorkspaceLiveTransport::finishRequest(const std::string& requestID, std::uint64_t serial, Error error) {
    auto found = m_requests.find(requestID);
    // Suppose commit "a" has serial 1 and a reset fails it, and its completion commits "a" again
    // with serial 2. The first send's failure arrives a turn later, still carrying 1, and must not
    // end the second request.
    if (found == m_requests.end() || found->second.serial != serial) return;
    auto node = m_requests.extract(found);
    node.mapped().deadline.cancel();
    if (node.mapped().completion) node.mapped().completion(std::unexpected(std::move(error)));
}

void WorkspaceLiveTransport::send(const nlohmann::json& message, SendCompletion completion) {
    if (!m_connected || !m_socket) {
        failLater(std::move(completion), notConnected());
        return;
    }
    auto text = writeJson(message);
    if (!text) {
        failLater(std::move(completion), text.error());
        return;
    }
    sendText(std::move(*text), std::move(completion));
}

// The caller must have checked that there is a socket. The completion waits in the map under its
// own number, and whoever takes it out first runs it: the socket's answer, a reset or the
// destructor. A late answer finds no entry.
void WorkspaceLiveTransport::sendText(std::string text, SendCompletion completion) {
    std::uint64_t id = ++m_sendSerial;
    m_pendingSends.emplace(id, std::move(completion));
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    m_socket->send(std::move(text), [weak, id](Result<void> result) {
        auto self = weak.lock();
        if (!self) return;
        auto node = self->m_pendingSends.extract(id);
        if (node && node.mapped()) node.mapped()(std::move(result));
    });
}

void WorkspaceLiveTransport::failLater(SendCompletion completion, Error error) {
    if (!completion) return;
    m_queue.post([completion = std::move(completion), error = std::move(error)] {
        completion(std::unexpected(error));
    });
}

void WorkspaceLiveTransport::publishPresence(nlohmann::json message) {
    if (!m_connected) return;
    m_latestPresence = std::move(message);
    // The flag stays set through the send and the interval after it. If A goes out at once and B
    // and C arrive meanwhile, C replaces B and is sent when the timer fires.
    if (m_presenceSending) return;
    m_presenceSending = true;
    sendPresence();
}

void WorkspaceLiveTransport::sendPresence() {
    // An interval passed with nothing new, so the cycle ends and the next publishPresence sends at
    // once.
    if (!m_latestPresence) {
        m_presenceSending = false;
        return;
    }
    nlohmann::json message = std::move(*m_latestPresence);
    m_latestPresence.reset();
    std::uint64_t socketSerial = m_socketSerial;
    std::uint64_t generation = m_presenceGeneration;
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    send(message, [weak, socketSerial, generation](Result<void> result) {
        auto self = weak.lock();
        // A reset since this send has already cleared the flag, and a new cycle may be running.
        // Going on would disturb it.
        if (!self || generation != self->m_presenceGeneration) return;
        if (!result) {
            self->m_presenceSending = false;
            if (self->isCurrentSocket(socketSerial)) self->resetConnection();
            return;
        }
        // Timed from the completion of the send, so a slow socket lowers the rate instead of
        // building up a backlog.
        self->m_presenceTimer = self->m_queue.postAfter(self->m_timing.presenceInterval, [weak] {
            if (auto transport = weak.lock()) transport->sendPresence();
        });
    });
}

bool WorkspaceLiveTransport::publishActivity(const WorkspaceActivity& activity) {
    auto message = activity.message();
    if (!message) return false;
    publishPresence(std::move(*message));
    // True means the activity was valid, not that it was sent: publishPresence drops it while not
    // ready.
    return true;
}

void WorkspaceLiveTransport::sendProject(bool projectConnected, const std::optional<std::string>& branch,
                                         SendCompletion completion) {
    send(workspaceProjectMessage(projectConnected, branch), std::move(completion));
}

void WorkspaceLiveTransport::commit(const Uuid& documentID, std::string update, std::string requestID,
                                    std::string responseVector, CommitCompletion completion) {
    // The request already waiting keeps its completion and deadline; only the newcomer fails.
    if (m_requests.contains(requestID)) {
        m_queue.post([completion = std::move(completion)] {
            if (completion)
                completion(fail(std::string(kLiveSaveFailedText), std::string(kLiveCommitFailed)));
        });
        return;
    }
    std::weak_ptr<WorkspaceLiveTransport> weak = weak_from_this();
    std::uint64_t serial = ++m_requestSerial;
    Timer deadline = m_queue.postAfter(m_timing.commitTimeout, [weak, requestID, serial] {
        if (auto self = weak.lock()) self->finishRequest(requestID, serial, timedOut());
    });
    // Registered before sending, so a send that fails for want of a connection ends the request
    // through finishRequest with that error.
    m_requests.emplace(requestID, PendingRequest{std::move(completion), std::move(deadline), serial});
    send(workspaceCommitMessage(documentID, update, requestID, responseVector),
         [weak, requestID, serial](Result<void> result) {
             // A frame handed over is not yet a saved commit. The request goes on waiting for the
             // answer, the deadline or a reset.
             if (result) return;
             if (auto self = weak.lock()) self->finishRequest(requestID, serial, std::move(result).error());
         });
}

} // namespace morvex
