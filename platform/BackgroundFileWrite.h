#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <string>

namespace morvex {

class MainQueue;

// Writes `bytes` to `path` with `writeFileAtomically` on a thread of its own,
// so a large file or a slow disk never holds up the main loop, and hands the
// outcome to `done` on `queue`. `done` must find out for itself whether
// whoever asked is still there; `queue` must outlive the write.
void writeFileAtomicallyInBackground(MainQueue& queue, std::filesystem::path path, std::string bytes,
                                     std::function<void(Result<void>)> done);

} // namespace morvex
