#pragma once

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvex::test {

// "nobody": an account that is not the one running the tests.
inline constexpr uid_t kOtherUser = 65534;

// Only root may open sockets in another user's name.
inline bool canOpenSocketsAsAnotherUser() {
    return ::geteuid() == 0;
}

// A stream socket the kernel records as opened by `user`: a socket belongs
// to the file-system user of the thread that makes it, which on Linux is
// the calling thread's alone, so nothing else in the process changes user.
inline int socketOwnedBy(uid_t user, int family) {
    auto previous = static_cast<uid_t>(::setfsuid(user));
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setfsuid(previous);
    return fd;
}

} // namespace morvex::test
