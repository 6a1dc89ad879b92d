#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace morvex {

// One GET of an address on a worker thread, waiting on a context of the
// worker's own (never the main loop). The body is read only up to
// `maxBytes`: an announced length past it is refused before reading, and a
// body that grows past it is cut off one byte later. Main thread never.
struct BlockingDownloadLimits {
    std::size_t maxBytes = 0;
    // How long the connection may stay silent, and how long the whole
    // download may take.
    std::chrono::seconds idleTimeout{15};
    std::chrono::seconds deadline{120};
};

struct DownloadedBody {
    // As the server named it; empty when it named none.
    std::string contentType;
    std::string bytes;
};

struct DownloadFailure {
    enum class Kind { invalidAddress, transport, status, tooLarge, timedOut };
    Kind kind = Kind::transport;
    // The transport's own sentence, for transport failures.
    std::string detail;
    // The answer's status, for status failures.
    unsigned status = 0;
    // For tooLarge: the server announced the length, nothing was read.
    bool announced = false;
};

// Only a 200 answer counts as a body.
std::expected<DownloadedBody, DownloadFailure> downloadBlocking(std::string_view address,
                                                                const BlockingDownloadLimits& limits);

} // namespace morvex
