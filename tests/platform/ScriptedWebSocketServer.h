#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvex::test {

// A WebSocket server on loopback that plays a script to one client, on a
// thread of its own, so it can do what no well-behaved server library does:
// answer the handshake wrongly, send broken frames, or send one message
// forever. It notes what the client sends.
class ScriptedWebSocketServer {
  public:
    struct Script {
        // The answer to the opening request; none: a correct 101 for its key.
        std::optional<std::string> answer = {};
        // Raw bytes sent right after the answer, such as server frames.
        std::string frames = {};
        // Sent again and again after `frames`, for as long as the client
        // takes them and has not sent a close frame.
        std::string endless = {};
        // Whether a close frame from the client is answered with one.
        bool answerClose = true;
    };

    struct ClientFrame {
        int opcode = 0;
        bool masked = false;
        std::string payload;
    };

    explicit ScriptedWebSocketServer(Script script);
    ~ScriptedWebSocketServer();
    ScriptedWebSocketServer(const ScriptedWebSocketServer&) = delete;
    ScriptedWebSocketServer& operator=(const ScriptedWebSocketServer&) = delete;

    std::string url() const;
    // The client has gone, or the server gave up after 10 seconds.
    bool finished() const { return m_finished; }
    void join();

    // Read once finished.
    const std::string& request() const { return m_request; }
    const std::vector<ClientFrame>& clientFrames() const { return m_clientFrames; }
    // The client closed its end of the connection (rather than the server
    // giving up).
    bool clientWentAway() const { return m_clientWentAway; }

  private:
    void serve(Script script);
    int acceptClient();

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_finished = false;
    std::string m_request;
    std::vector<ClientFrame> m_clientFrames;
    bool m_clientWentAway = false;
    std::thread m_thread;
};

} // namespace morvex::test
