/*
 * Finds the user id that owns the far end of a TCP connection. Both ways start from endsOf, which
 * reads the two addresses and ports of the descriptor, and then look for the peer's own socket,
 * whose local end is our peer and whose remote end is us. One way sends a netlink request and
 * checks the reply against all four values; the other scans the text tables under /proc/net.
 * loopbackPeerOwner and PeerOwnerLookup::ownerOf try netlink first and fall back to the tables;
 * the first opens a netlink socket for each call, the second keeps one for the object's life.
 */
#include "mcp/PeerOwner.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex {

namespace {

// One end of a TCP connection: address bytes and port as they travel.
struct SocketEnd {
    // An IPv4 address fills the first 4 bytes and leaves the other 12 zero.
    std::array<unsigned char, 16> address{};
    // In network byte order, so it goes into the netlink request as it is; tableAddress converts
    // it for printing.
    std::uint16_t port = 0;
};

struct ConnectionEnds {
    int family = AF_UNSPEC;
    SocketEnd peer;
    SocketEnd local;

    std::size_t addressSize() const { return family == AF_INET ? 4 : 16; }
};

// None for a family other than IPv4 and IPv6, such as a Unix socket.
std::optional<SocketEnd> endOf(const sockaddr_storage& address) {
    SocketEnd end;
    if (address.ss_family == AF_INET) {
        const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(end.address.data(), &inet.sin_addr, 4);
        end.port = inet.sin_port;
        return end;
    }
    if (address.ss_family == AF_INET6) {
        const auto& inet6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(end.address.data(), &inet6.sin6_addr, 16);
        end.port = inet6.sin6_port;
        return end;
    }
    return std::nullopt;
}

std::optional<ConnectionEnds> endsOf(int fd) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return std::nullopt;
    // getpeername has overwritten size with the length of the peer's address, so the full room is
    // set again.
    size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    // One family is kept for both ends, and addressSize derives the length of both addresses from
    // it.
    if (peer.ss_family != local.ss_family) return std::nullopt;
    auto peerEnd = endOf(peer);
    auto localEnd = endOf(local);
    if (!peerEnd || !localEnd) return std::nullopt;
    return ConnectionEnds{peer.ss_family, *peerEnd, *localEnd};
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    // Also takes the -1 of a failed open, which the destructor then leaves alone.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// An address as the kernel's TCP tables print it: each 32-bit word of the
// address as it lies in memory in hexadecimal, then the port.
std::string tableAddress(const ConnectionEnds& ends, const SocketEnd& end) {
    std::string text;
    char word[16];
    for (std::size_t offset = 0; offset < ends.addressSize(); offset += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, end.address.data() + offset, 4);
        std::snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    std::snprintf(word, sizeof word, ":%04X", ntohs(end.port));
    return text + word;
}

// The kernel answers a request for one socket, named by its four ends, while
// the request is being sent; the time limit only guards against a kernel
// that does not.
int openDiagnostics() {
    int diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics < 0) return -1;
    timeval limit{0, 200'000};
    ::setsockopt(diagnostics, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return diagnostics;
}

// Sends one request and waits for its reply. The result is also none when the wait runs into the
// receive time limit set in openDiagnostics.
std::optional<uid_t> askDiagnostics(int diagnostics, int fd) {
    auto ends = endsOf(fd);
    if (!ends) return std::nullopt;
    alignas(nlmsghdr) char buffer[8192];
    // A socket kept open may still hold the answer to a request that timed out.
    while (::recv(diagnostics, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<std::uint8_t>(ends->family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every state bit is set, so the request rules out no TCP state.
    message.request.idiag_states = ~0U;
    // The peer's socket: its own end is our peer, its far end is us.
    message.request.id.idiag_sport = ends->peer.port;
    message.request.id.idiag_dport = ends->local.port;
    std::memcpy(message.request.id.idiag_src, ends->peer.address.data(), ends->addressSize());
    std::memcpy(message.request.id.idiag_dst, ends->local.address.data(), ends->addressSize());
    // No cookie of the socket is known here, so it is named by its four ends alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // The zeroed port id addresses the message to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagnostics, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message))
        return std::nullopt;

    auto received = ::recv(diagnostics, buffer, sizeof buffer, 0);
    if (received <= 0) return std::nullopt;
    int remaining = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        // An error reply, as for a socket the kernel cannot find, carries another type and ends
        // the search with none.
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
        const auto* reply = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // A socket that has gone may be answered by another one bound to the
        // peer's port; only the very socket counts.
        if (reply->id.idiag_sport == ends->peer.port && reply->id.idiag_dport == ends->local.port &&
            std::memcmp(reply->id.idiag_src, ends->peer.address.data(), ends->addressSize()) == 0 &&
            std::memcmp(reply->id.idiag_dst, ends->local.address.data(), ends->addressSize()) == 0)
            return reply->idiag_uid;
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> peerOwnerFromSocketDiagnostics(int fd) {
    Descriptor diagnostics(openDiagnostics());
    if (diagnostics.get() < 0) return std::nullopt;
    return askDiagnostics(diagnostics.get(), fd);
}

PeerOwnerLookup::PeerOwnerLookup() : m_diagnostics(openDiagnostics()) {}

PeerOwnerLookup::~PeerOwnerLookup() {
    if (m_diagnostics >= 0) ::close(m_diagnostics);
}

// A kept socket that failed to open, a failed request and a reply for another socket all lead to
// the table scan.
std::optional<uid_t> PeerOwnerLookup::ownerOf(int fd) {
    if (m_diagnostics >= 0) {
        if (auto owner = askDiagnostics(m_diagnostics, fd)) return owner;
    }
    return peerOwnerFromSocketTables(fd);
}

std::optional<uid_t> peerOwnerFromSocketTables(int fd) {
    auto ends = endsOf(fd);
    if (!ends) return std::nullopt;
    std::ifstream table(ends->family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    if (!table) return std::nullopt;
    // The ends are swapped because the row is read from the peer's side. A loopback connection has
    // a row for each end, and the unswapped pair would find our own socket and so our own user.
    auto wantedLocal = tableAddress(*ends, ends->peer);
    auto wantedRemote = tableAddress(*ends, ends->local);
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        // The uid is the eighth field; the two queue sizes are joined by a colon and read as one,
        // as are the timer's two values. A row that does not parse is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (local == wantedLocal && remote == wantedRemote) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> loopbackPeerOwner(int fd) {
    if (auto owner = peerOwnerFromSocketDiagnostics(fd)) return owner;
    return peerOwnerFromSocketTables(fd);
}

} // namespace morvex
