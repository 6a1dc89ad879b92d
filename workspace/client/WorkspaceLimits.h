#pragma once

#include "document/ImageImport.h"

#include <cstdint>

namespace morvex {

// The most Morvex takes from a workspace server, from the sizes the
// collaboration works with.
struct WorkspaceLimits {
    // A canvas's whole collaborative state: any JSON reply, and any live
    // message (an acknowledgement carries the whole state).
    static constexpr std::uint64_t documentBytes = 10'000'000;
    // One image asset: what the local asset store takes from a file.
    static constexpr std::uint64_t imageBytes = ImageImport::kMaximumBytes;
};

} // namespace morvex
