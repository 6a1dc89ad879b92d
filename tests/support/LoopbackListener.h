#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace morvex::test {

// A TCP socket listening on 127.0.0.1 at a port of the system's choosing, for
// stand-in servers that speak raw bytes. `socketFlags` joins SOCK_STREAM
// (SOCK_NONBLOCK, for one).
inline int listenOnLoopback(std::uint16_t& port, int socketFlags = 0) {
    int listener = ::socket(AF_INET, SOCK_STREAM | socketFlags, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace morvex::test
