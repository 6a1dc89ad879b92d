/*
 * Plays the server end of one WebSocket connection over a raw socket, so that a test decides
 * exactly how a message is cut into frames. The constructor opens the listener and starts a
 * thread; that thread accepts a client, answers its upgrade request, writes the frames and then
 * reads until the client closes. The close code is written on that thread without a lock, so it
 * may be read only after join().
 */
#include "tests/workspace/live/FragmentingLiveServer.h"

#include "platform/WebSocketFrames.h"
#include "platform/WebSocketHandshake.h"
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex::test {

namespace {

// One send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL
// turns a connection closed by the client into a false return; without it SIGPIPE could end the
// whole test process.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FragmentingLiveServer::FragmentingLiveServer(std::vector<std::size_t> frameSizes) {
    // The listener has to exist before the thread starts, since serve() accepts on it right away.
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this, frameSizes = std::move(frameSizes)] { serve(frameSizes); });
}

// Shutting the listener down wakes a thread still waiting in accept, so a test whose client never
// connected does not hang here. The descriptor is closed only after the join, when the thread can
// no longer use it.
FragmentingLiveServer::~FragmentingLiveServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    join();
    ::close(m_listener);
}

std::string FragmentingLiveServer::url() const {
    return "ws://127.0.0.1:" + std::to_string(m_port) + "/documents/live";
}

std::optional<std::uint16_t> FragmentingLiveServer::closeCode() const {
    return m_closeCode;
}

void FragmentingLiveServer::join() {
    // The joinable check lets a test join first and the destructor join again.
    if (m_thread.joinable()) m_thread.join();
}

void FragmentingLiveServer::serve(std::vector<std::size_t> frameSizes) {
    int fd = ::accept(m_listener, nullptr, nullptr);
    if (fd < 0) return;
    // Each read waits at most 10 seconds, so a client that goes silent cannot keep the thread, and
    // with it join(), waiting forever.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return (void)::close(fd);
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string key;
    // Starting at the first line break skips the request line. Each round steps over a break and
    // takes the text up to the next one.
    for (std::size_t at = 0; (at = request.find("\r\n", at)) != std::string::npos;) {
        at += 2;
        auto end = request.find("\r\n", at);
        auto line = request.substr(at, end - at);
        // Header names ignore case, and 18 is the length of the compared name with its colon, so
        // the value starts at that offset.
        if (g_ascii_strncasecmp(line.c_str(), "Sec-WebSocket-Key:", 18) == 0) {
            key = line.substr(18);
            key.erase(0, key.find_first_not_of(' '));
        }
    }
    bool sent =
        writeAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " +
                         webSocketAccept(key) + "\r\n\r\n");
    // Sizes {3, 2} give a text frame "fff" that is not final and a final continuation "ff". A
    // single size gives one ordinary, complete text frame.
    for (std::size_t k = 0; sent && k < frameSizes.size(); ++k)
        sent = writeAll(fd, encodeWebSocketFrame(
                                k == 0 ? WebSocketOpcode::text : WebSocketOpcode::continuation,
                                std::string(frameSizes[k], 'f'), std::nullopt, k + 1 == frameSizes.size()));
    // The client's close frame: FIN + close, masked, the code first in the payload.
    std::string incoming;
    while (true) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        incoming.append(buffer, static_cast<std::size_t>(n));
        // Eight bytes are enough: two of header, four of mask and two of close code. The low four
        // bits of the first byte are the opcode, and 8 means close.
        if (incoming.size() >= 8 && (static_cast<unsigned char>(incoming[0]) & 0x0F) == 0x8) {
            auto masked = [&](std::size_t i) {
                return static_cast<unsigned char>(incoming[6 + i] ^ incoming[2 + i % 4]);
            };
            // The code is sent high byte first: unmasked bytes 3 and 232 give 3 * 256 + 232 =
            // 1000.
            m_closeCode = static_cast<std::uint16_t>(masked(0) << 8 | masked(1));
            break;
        }
    }
    ::close(fd);
}

} // namespace morvex::test
