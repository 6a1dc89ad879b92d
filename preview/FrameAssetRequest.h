#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// What a "morvex-asset" request is answered with.
struct FrameAssetResponse {
    std::string bytes;
    std::string mimeType;
};

// The file an asset URL names: "morvex-asset://stored/<name>" in the asset
// store, "morvex-asset://project/<path>" below `repositoryRoot`. None for
// other hosts, a project URL without a root, and any path that leads out of
// its folder, also through symbolic links. Project pages may come from other
// people, so a project URL names only a plain file of the project and never
// a hidden one (".env", ".git"), as confinedProjectFile() takes it. Whether
// a stored file exists is not checked.
std::optional<std::filesystem::path>
frameAssetFile(std::string_view url, const std::optional<std::filesystem::path>& repositoryRoot);

// The MIME type the file's extension names; "application/octet-stream" when none does.
std::string frameAssetMimeType(const std::filesystem::path& file);

// The file's bytes and type, or the error the page is told: "Linked frame
// asset is missing. Reconnect the project or restore the asset." Reads the
// whole file; safe to call off the main thread.
Result<FrameAssetResponse>
answerFrameAssetRequest(std::string_view url, const std::optional<std::filesystem::path>& repositoryRoot);

} // namespace morvex
