/*
 * Checks that the user who opened the far end of a loopback connection can be found from the
 * accepted descriptor. LoopbackPair sets up a connection whose client socket belongs to a chosen
 * user, and each lookup must name that user over IPv4 and IPv6. A second user takes part just when
 * the tests run as root.
 */
#include "mcp/PeerOwner.h"

#include "tests/mcp/PeerAccounts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex {
namespace {

// Both ends of one loopback connection, the connecting one owned by `user`.
struct LoopbackPair {
    explicit LoopbackPair(int family, uid_t user) {
        // Zeroed, so the port is 0 and bind lets the kernel choose a free one.
        sockaddr_storage address{};
        socklen_t size = 0;
        if (family == AF_INET) {
            auto& inet = reinterpret_cast<sockaddr_in&>(address);
            inet.sin_family = AF_INET;
            inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof inet;
        } else {
            auto& inet6 = reinterpret_cast<sockaddr_in6&>(address);
            inet6.sin6_family = AF_INET6;
            inet6.sin6_addr = in6addr_loopback;
            size = sizeof inet6;
        }
        // Opened as the test's own user. With another user on the client side, a lookup that
        // reported the near end by mistake would give the wrong id.
        listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        // Fetches the port the kernel chose; connect below needs it in the same address.
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        client = test::socketOwnedBy(user, family);
        // Completes before accept4 is called, because the kernel queues the connection on the
        // listening socket, so one thread can play both sides.
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), size), 0);
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~LoopbackPair() {
        ::close(accepted);
        ::close(client);
        ::close(listener);
    }
    // A copy would close the same three descriptors a second time.
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    int listener = -1;
    int client = -1;
    int accepted = -1;
};

TEST(PeerOwnerTest, BothWaysNameTheUserThatOpenedTheOtherEnd) {
    struct Way {
        const char* name;
        std::optional<uid_t> (*owner)(int);
    };
    const Way ways[] = {{"socket diagnostics", peerOwnerFromSocketDiagnostics},
                        {"socket tables", peerOwnerFromSocketTables},
                        {"either", loopbackPeerOwner}};
    std::vector<uid_t> users{::geteuid()};
    if (test::canOpenSocketsAsAnotherUser()) users.push_back(test::kOtherUser);
    for (int family : {AF_INET, AF_INET6})
        for (uid_t user : users) {
            LoopbackPair pair(family, user);
            // Stops here on a failed accept, as lookups on -1 would say nothing about the
            // connection.
            ASSERT_GE(pair.accepted, 0);
            for (const auto& way : ways) {
                SCOPED_TRACE(std::string(way.name) + (family == AF_INET ? " IPv4" : " IPv6") + " user " +
                             std::to_string(user));
                EXPECT_EQ(way.owner(pair.accepted), user);
            }
        }
}

// Covers an open socket without a peer and an invalid descriptor; both must give an empty result,
// not a user.
TEST(PeerOwnerTest, ASocketThatIsNotConnectedHasNoOwner) {
    int lonely = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(loopbackPeerOwner(lonely), std::nullopt);
    ::close(lonely);
    EXPECT_EQ(loopbackPeerOwner(-1), std::nullopt);
}

} // namespace
} // namespace morvex
