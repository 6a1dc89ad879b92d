/*
 * Plays a scripted server to a single client over a loopback socket. The constructor opens the
 * listener and starts a thread, which accepts one connection, waits for the end of the request
 * head, queues the answer and the scripted frames, and then sends and records until the client
 * leaves, a stop is asked for or time runs out. One loop does all reading and writing, with `in`
 * and `out` holding bytes not yet parsed or sent. The recorded results are plain members,
 * published by setting m_finished last.
 */
#include "tests/platform/ScriptedWebSocketServer.h"

#include "platform/WebSocketHandshake.h"
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex::test {

namespace {

using Clock = std::chrono::steady_clock;
// Counted once for the accept and afresh for the conversation, so a run can last about twice this.
constexpr auto kGiveUpAfter = std::chrono::seconds(10);

// Starts at the first line break, which skips the request line. Names match in any letter case,
// blanks before the value are dropped, and a header that is absent gives an empty string.
std::string headerValue(const std::string& head, std::string_view name) {
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at)) {
        at += 2;
        auto line = std::string_view(head).substr(at, head.find("\r\n", at) - at);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            g_ascii_strncasecmp(line.data(), name.data(), name.size()) == 0) {
            auto value = line.substr(name.size() + 1);
            value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
            return std::string(value);
        }
    }
    return {};
}

// Takes whole client frames off the front of `bytes`.
std::vector<ScriptedWebSocketServer::ClientFrame> takeClientFrames(std::string& bytes) {
    std::vector<ScriptedWebSocketServer::ClientFrame> frames;
    while (bytes.size() >= 2) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        std::uint64_t length = byte(1) & 0x7F;
        // A 7-bit length of 126 means two more length bytes follow, 127 means eight, both high
        // byte first. For example, 0x7E 0x01 0x00 gives 1 << 8 | 0 = 256 bytes, after a head of 4
        // bytes.
        std::size_t head = length == 126 ? 4 : length == 127 ? 10 : 2;
        bool masked = byte(1) & 0x80;
        if (bytes.size() < head + (masked ? 4 : 0)) break;
        if (head > 2) {
            length = 0;
            for (std::size_t i = 2; i < head; ++i)
                length = length << 8 | byte(i);
        }
        std::size_t maskAt = head;
        if (masked) head += 4;
        // A frame that has only partly arrived stays in `bytes`, untouched, until a later read
        // completes it.
        if (bytes.size() < head + length) break;
        std::string payload = bytes.substr(head, length);
        for (std::size_t i = 0; masked && i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ bytes[maskAt + i % 4]);
        // The mask drops the final-fragment bit and the reserved bits: 0x81 is recorded as opcode
        // 1.
        frames.push_back({byte(0) & 0x0F, masked, std::move(payload)});
        bytes.erase(0, head + length);
    }
    return frames;
}

} // namespace

ScriptedWebSocketServer::ScriptedWebSocketServer(Script script) {
    // The port is filled in before the thread starts, so url() is usable as soon as the
    // constructor returns.
    m_listener = listenOnLoopback(m_port, SOCK_NONBLOCK);
    m_thread = std::thread([this, script = std::move(script)] { serve(script); });
}

ScriptedWebSocketServer::~ScriptedWebSocketServer() {
    // The thread looks at this flag between polls of at most 50 ms. It must be joined before the
    // listener is closed, because it may still be polling that descriptor.
    m_stop = true;
    join();
    ::close(m_listener);
}

std::string ScriptedWebSocketServer::url() const {
    return "ws://127.0.0.1:" + std::to_string(m_port) + "/live";
}

void ScriptedWebSocketServer::join() {
    if (m_thread.joinable()) m_thread.join();
}

int ScriptedWebSocketServer::acceptClient() {
    auto giveUp = Clock::now() + kGiveUpAfter;
    while (!m_stop && Clock::now() < giveUp) {
        pollfd listener{m_listener, POLLIN, 0};
        if (::poll(&listener, 1, 50) > 0) return ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
    }
    return -1;
}

void ScriptedWebSocketServer::serve(Script script) {
    int fd = acceptClient();
    auto giveUp = Clock::now() + kGiveUpAfter;
    std::string in, out;
    bool answered = false;
    bool clientClosing = false;
    // A client that closes while frames are still coming resets the
    // connection; what it sent before (its close frame) is still read.
    bool sendFailed = false;
    while (fd >= 0 && !m_stop && Clock::now() < giveUp) {
        short wanted = POLLIN;
        // Asking for POLLOUT with nothing to send would make poll return at once every time and
        // spin the thread.
        if (!sendFailed && (!out.empty() || (answered && !clientClosing && !script.endless.empty())))
            wanted |= POLLOUT;
        pollfd client{fd, wanted, 0};
        if (::poll(&client, 1, 50) <= 0) continue;
        if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16 * 1024];
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the client closed in an orderly way; an error such as a reset counts as
            // leaving too. EAGAIN only means there was nothing to read.
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                m_clientWentAway = true;
                break;
            }
            if (n > 0) in.append(buffer, static_cast<std::size_t>(n));
            if (!answered) {
                auto end = in.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                m_request = in.substr(0, end + 4);
                in.erase(0, end + 4);
                out += script.answer.value_or(
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                    webSocketAccept(headerValue(m_request, "Sec-WebSocket-Key")) + "\r\n\r\n");
                out += script.frames;
                answered = true;
            }
            for (auto& frame : takeClientFrames(in)) {
                if (frame.opcode == 0x8 && !clientClosing) {
                    clientClosing = true;
                    // The rest of a message being sent would break the frame stream.
                    if (!script.endless.empty()) out.clear();
                    // 0x88 0x00 is a final close frame without payload. The explicit length keeps
                    // the zero byte, at which a plain C string would end.
                    if (script.answerClose) out += std::string("\x88\x00", 2);
                }
                m_clientFrames.push_back(std::move(frame));
            }
        }
        if (client.revents & POLLOUT) {
            // Refilled only when the last copy has gone out whole, so a partial send is carried on
            // from where it stopped and frames stay intact.
            if (out.empty()) out = script.endless;
            auto n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) sendFailed = true;
            if (n > 0) out.erase(0, static_cast<std::size_t>(n));
        }
    }
    if (fd >= 0) ::close(fd);
    // Set after everything else is written: a test that sees finished() return true may then read
    // the request and frames without a lock.
    m_finished = true;
}

} // namespace morvex::test
