/*
 * Plays the client in tests that talk to a server over real sockets: it connects, sends raw bytes
 * in chosen pieces and takes the reply apart. The socket calls block, so an exchange with a server
 * on this process's default GLib context has to run inside `serveWhile`, which puts it on a worker
 * while the calling thread keeps that context turning.
 */
#include "tests/mcp/LoopbackClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {

void serveWhile(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    GMainContext* context = g_main_context_default();
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread would end the process, so it is carried over and
            // thrown again on the calling thread.
            failure = std::current_exception();
        }
        done = true;
        // The loop may be asleep inside a blocking iteration. The flag is set first, so the loop
        // finds it true once woken.
        g_main_context_wakeup(context);
    });
    while (!done)
        g_main_context_iteration(context, TRUE);
    // The join also makes the worker's write to `failure` visible to the line below.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

int connectToLoopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string exchangeBytes(std::uint16_t port, const RawExchange& exchange) {
    int fd = connectToLoopback(port);
    if (fd < 0) throw std::runtime_error("could not connect");
    timeval limit{static_cast<time_t>(exchange.limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Without this the kernel may hold small pieces back and join them, and the server would not
    // see the split.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool first = true;
    for (const auto& piece : exchange.pieces) {
        if (!first && exchange.pieces.size() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        first = false;
        // The server may close early; what it sent back is what counts.
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    if (exchange.halfClose) ::shutdown(fd, SHUT_WR);
    std::string received;
    char buffer[65536];
    while (true) {
        auto count = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed, a negative count an error or a wait past the limit; what
        // came before is returned either way.
        if (count <= 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return received;
}

std::string mcpPostRequest(std::uint16_t port, const std::string& body,
                           const std::optional<std::string>& sessionID) {
    std::string request =
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
        "Connection: close\r\n";
    if (sessionID) request += "Mcp-Session-Id: " + *sessionID + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return request;
}

std::optional<ParsedResponse> parseResponse(const std::string& bytes) {
    auto headEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) return std::nullopt;
    ParsedResponse response;
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at 9.
    response.status = std::stoi(bytes.substr(9, 3));
    std::size_t lineStart = bytes.find("\r\n") + 2;
    while (lineStart < headEnd) {
        auto lineEnd = bytes.find("\r\n", lineStart);
        auto line = bytes.substr(lineStart, lineEnd - lineStart);
        auto colon = line.find(": ");
        response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        lineStart = lineEnd + 2;
    }
    std::size_t length = 0;
    for (const auto& [name, value] : response.headers)
        if (name == "Content-Length") length = std::stoul(value);
    // Takes what is there when the bytes end before the announced length, and nothing when no
    // length was announced.
    response.body = bytes.substr(headEnd + 4, length);
    return response;
}

} // namespace morvex::test
