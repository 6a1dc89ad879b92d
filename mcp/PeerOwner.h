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

// loopbackPeerOwner for one listener's connections, asking the kernel over
// one socket kept open rather than one opened per connection. For one
// thread at a time.
class PeerOwnerLookup {
  public:
    PeerOwnerLookup();
    ~PeerOwnerLookup();
    PeerOwnerLookup(const PeerOwnerLookup&) = delete;
    PeerOwnerLookup& operator=(const PeerOwnerLookup&) = delete;

    std::optional<uid_t> ownerOf(int fd);

  private:
    int m_diagnostics;
};

// The two ways, each on its own; none when that way cannot tell.
std::optional<uid_t> peerOwnerFromSocketDiagnostics(int fd);
std::optional<uid_t> peerOwnerFromSocketTables(int fd);

} // namespace morvex
