#pragma once

#include <optional>
#include <sys/types.h>

namespace morvex {

// Loopback TCP carries no credentials, so any account on this computer can
// reach a loopback port. The kernel knows who opened each socket: the user
// that owns the other end of an accepted connection is read from its socket
// tables.

// The owner of the peer's socket of the accepted connection `fd`: asked of
// the kernel's socket diagnostics, else read from its TCP tables. None when
// neither knows the socket (it closed meanwhile, or the peer is elsewhere).
std::optional<uid_t> loopbackPeerOwner(int fd);

// The two ways, each on its own; none when that way cannot tell.
std::optional<uid_t> peerOwnerFromSocketDiagnostics(int fd);
std::optional<uid_t> peerOwnerFromSocketTables(int fd);

} // namespace morvex
