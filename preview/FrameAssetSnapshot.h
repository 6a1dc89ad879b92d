#pragma once

#include "document/ImageImport.h"
#include "platform/Error.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Self-contained copies of an HTML frame's markup, for files that must render
// without Morvex: every asset the frame links to is put inside the markup as
// a "data:" URL. Both operations read files and the network and block while
// they do, so they run on a worker, never on the main loop.
struct FrameAssetSnapshot {
    // One linked asset, read from disk or downloaded: the asset store's own limit.
    static constexpr std::size_t kMaximumAssetBytes = ImageImport::kMaximumBytes;
    // The whole snapshot, so a frame that links many large assets cannot fill the memory.
    static constexpr std::size_t kMaximumSnapshotBytes = 200'000'000;
    // Longest silence while a download connects or receives.
    static constexpr std::chrono::seconds kDownloadTimeout{15};
    // Longest a single download may take in all, however steadily it trickles.
    static constexpr std::chrono::seconds kDownloadDeadline{120};

    // The markup with every "morvex-asset" reference (stored assets, and
    // project files below `root`) replaced by a data URL of the file's bytes,
    // typed by its extension, with the reference's "#fragment" kept. Any
    // other reference stays. A reference that names no readable file, or one
    // larger than the limit, fails the whole copy.
    static Result<std::string> portable(std::string_view html,
                                        const std::optional<std::filesystem::path>& root);

    // portable(), then every http and https reference ("&amp;" read as "&")
    // downloaded, one after another, and replaced by a data URL of the
    // answer's type ("application/octet-stream" when it names none), keeping
    // the "#fragment". Only an answer with status 200 counts: anything else,
    // a failed or too large download, fails the whole copy.
    static Result<std::string> snapshot(std::string_view html,
                                        const std::optional<std::filesystem::path>& root);
};

} // namespace morvex
