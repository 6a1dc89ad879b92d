#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/live/WorkspaceLiveSocket.h"
#include "workspace/live/WorkspacePresence.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Codes of the errors the transport's sends and commits fail with.
// Sent while the server has not said "ready" (or with no socket).
inline constexpr std::string_view kLiveNotConnected = "live.notConnected";
// No answer to a commit within the commit deadline.
inline constexpr std::string_view kLiveTimedOut = "live.timedOut";
// The connection was reset while the commit waited.
inline constexpr std::string_view kLiveConnectionLost = "live.connectionLost";
// The server refused the commit ("commit-error") or acknowledged it without
// a usable envelope; the message is the server's text or kLiveSaveFailedText.
inline constexpr std::string_view kLiveCommitFailed = "live.commitFailed";
inline constexpr std::string_view kLiveSaveFailedText = "Live save failed. Retrying.";

// The WebSocket connection of one open workspace document. It opens sockets
// through a factory, keeps the connection alive with a heartbeat, gives up on
// a silent server, reconnects with growing jittered delays, sends JSON
// messages, sends presence at a bounded rate (only the newest waiting message
// is kept), and turns a commit into a request answered by the server's "ack"
// or "commit-error", or by a deadline. Everything it receives goes to
// `onMessage`; it knows nothing of documents or presence contents.
//
// Always held by a shared_ptr (use `create`): its timers and socket events
// hold it weakly. Destroying it closes the socket and fails the commits and
// sends still waiting (kLiveConnectionLost, on a later turn) without calling
// `onConnectionChange`; `stop()` first reports the loss as well. Main thread
// only; callbacks run on the main loop and may stop or release the transport.
class WorkspaceLiveTransport : public std::enable_shared_from_this<WorkspaceLiveTransport> {
    struct Passkey {};

  public:
    struct Timing {
        // Between liveness checks and pings.
        std::chrono::milliseconds heartbeat{3000};
        // Longest silence of the server before the connection is given up.
        std::chrono::milliseconds responseTimeout{12000};
        // Longest wait for the answer to a commit.
        std::chrono::milliseconds commitTimeout{10000};
        // Shortest interval between two presence messages.
        std::chrono::milliseconds presenceInterval{33};
    };

    // A new, not yet started socket for the document's live address, or the
    // reason there is none (no session token, bad address).
    using SocketFactory = std::function<Result<std::unique_ptr<WorkspaceLiveSocket>>()>;
    // A whole number of milliseconds from 0 to 250, both included, drawn
    // evenly; added to every reconnection delay so clients that lost the
    // same server do not come back in step.
    using JitterSource = std::function<std::chrono::milliseconds()>;
    using SendCompletion = std::function<void(Result<void>)>;
    using CommitCompletion = std::function<void(Result<WorkspaceEnvelope>)>;

    static constexpr std::chrono::milliseconds maximumJitter{250};
    // Uniform over 0…250 ms from the system's random source.
    static JitterSource uniformJitter();

    // Nothing starts until `start()`.
    static std::shared_ptr<WorkspaceLiveTransport>
    create(MainQueue& queue, Timing timing, SocketFactory makeSocket, JitterSource jitter = uniformJitter());
    WorkspaceLiveTransport(Passkey, MainQueue& queue, Timing timing, SocketFactory makeSocket,
                           JitterSource jitter);
    ~WorkspaceLiveTransport();
    WorkspaceLiveTransport(const WorkspaceLiveTransport&) = delete;
    WorkspaceLiveTransport& operator=(const WorkspaceLiveTransport&) = delete;

    // Every incoming frame that is a JSON object with a text "type", after the
    // transport's own handling ("ready", "ack", "commit-error" included).
    std::function<void(const nlohmann::json&)> onMessage;
    // True on every "ready", false whenever the connection is reset.
    std::function<void(bool)> onConnectionChange;
    // After each ping sent while ready, every `heartbeat`.
    std::function<void()> onHeartbeat;

    // Starts the connection unless it is already running.
    void start();
    // Ends the connection: closes the socket (1001), fails waiting commits
    // and reports the loss. The transport can be started again.
    void stop();

    // Sends one message as a text frame. Fails (kLiveNotConnected) unless
    // ready; the completion, if any, runs on a later turn of the loop.
    void send(const nlohmann::json& message, SendCompletion completion = {});
    // Queues a presence message, replacing any waiting one. The first goes
    // out at once, then at most one per `presenceInterval`, always the newest.
    // Dropped while not ready.
    void publishPresence(nlohmann::json message);
    // The activity's "activity" message through `publishPresence`; false, and
    // nothing queued, when the activity is not valid.
    bool publishActivity(const WorkspaceActivity& activity);
    // {"type":"project","projectConnected":…,"branch":…} through `send`;
    // "branch" only when known.
    void sendProject(bool projectConnected, const std::optional<std::string>& branch,
                     SendCompletion completion = {});

    // Sends a "commit" and completes with the server's envelope, or fails:
    // kLiveNotConnected when not ready (at once, on a later turn),
    // kLiveCommitFailed on "commit-error" or an unusable "ack",
    // kLiveTimedOut after `commitTimeout`, kLiveConnectionLost on a reset.
    // `requestID` must not be pending already. The completion runs exactly once.
    void commit(const Uuid& documentID, std::string update, std::string requestID, std::string responseVector,
                CommitCompletion completion);

    // The server said "ready" on the current socket.
    bool connected() const { return m_connected; }
    // The server announced a live protocol of 2 or more.
    bool supportsCommits() const { return m_supportsCommits; }
    // The server's identifier of this connection, from "ready".
    const std::optional<std::string>& connectionID() const { return m_connectionID; }
    // Whether the connection is started (and not stopped).
    bool isRunning() const { return m_running; }
    // Renewed by every start and stop; identifies the current run.
    const Uuid& lifecycle() const { return m_lifecycle; }
    // Commits still waiting for their answer.
    std::size_t pendingCommitCount() const { return m_requests.size(); }

  private:
    struct PendingRequest {
        CommitCompletion completion;
        Timer deadline;
        // Tells this request from a later one under the same identifier.
        std::uint64_t serial = 0;
    };

    bool isCurrent(const Uuid& lifecycle) const { return m_running && m_lifecycle == lifecycle; }
    bool isCurrentSocket(std::uint64_t serial) const { return m_socket && m_socketSerial == serial; }
    void connect();
    void scheduleHeartbeat(std::uint64_t socketSerial);
    void heartbeat(std::uint64_t socketSerial);
    void pingSent(std::uint64_t socketSerial, const Uuid& lifecycle, Result<void> result);
    void backOff();
    void receive(std::uint64_t socketSerial, const std::string& bytes);
    void receiveFailed(std::uint64_t socketSerial);
    void resetConnection();
    void finishRequest(const std::string& requestID, std::uint64_t serial, Error error);
    void sendPresence();
    // Hands `text` to the current socket; `completion` runs exactly once,
    // failing when the socket goes away first.
    void sendText(std::string text, SendCompletion completion);
    void failLater(SendCompletion completion, Error error);

    MainQueue& m_queue;
    Timing m_timing;
    SocketFactory m_makeSocket;
    JitterSource m_jitter;

    bool m_running = false;
    Uuid m_lifecycle = Uuid::random();
    // Failed attempts since the last ping sent while ready, at most 6.
    int m_attempt = 0;
    Timer m_attemptTimer;
    Timer m_heartbeatTimer;

    std::shared_ptr<WorkspaceLiveSocket> m_socket;
    // Identifies `m_socket`, so events of an older socket are recognised.
    std::uint64_t m_socketSerial = 0;
    std::chrono::steady_clock::time_point m_lastResponse;
    std::uint64_t m_sendSerial = 0;
    std::map<std::uint64_t, SendCompletion> m_pendingSends;

    std::optional<nlohmann::json> m_latestPresence;
    bool m_presenceSending = false;
    Timer m_presenceTimer;
    // Renewed by every reset so a presence send that completes later is ignored.
    std::uint64_t m_presenceGeneration = 0;

    std::map<std::string, PendingRequest> m_requests;
    std::uint64_t m_requestSerial = 0;

    bool m_connected = false;
    bool m_supportsCommits = false;
    std::optional<std::string> m_connectionID;
};

} // namespace morvex
