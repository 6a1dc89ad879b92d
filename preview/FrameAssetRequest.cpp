/*
 * Resolves an asset URL to a file, then reads its bytes and names its type. The URL's host picks
 * the folder, and the path must stay inside it. A refused address and an unreadable file give the
 * same error, so a page cannot tell them apart.
 */
#include "preview/FrameAssetRequest.h"

#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/OutsidePaths.h"

#include <gio/gio.h>

namespace morvex {
namespace {

struct AssetAddress {
    std::string host;
    std::string path;
};

std::optional<AssetAddress> parseAddress(std::string_view url) {
    // GLib needs a terminated string, which a string_view does not promise.
    std::string text(url);
    char* host = nullptr;
    char* path = nullptr;
    // Split, not parsed: parsing would drop ".." segments, and a path that
    // climbs is refused rather than quietly read as another one.
    if (!g_uri_split(text.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, &host, nullptr, &path, nullptr,
                     nullptr, nullptr))
        return std::nullopt;
    AssetAddress address;
    // GLib leaves the host null when the URL has none; the empty string then matches neither known
    // host, and the request is refused.
    if (host) address.host = host;
    if (path) address.path = path;
    g_free(host);
    g_free(path);
    return address;
}

} // namespace

std::optional<std::filesystem::path>
frameAssetFile(std::string_view url, const std::optional<std::filesystem::path>& repositoryRoot) {
    auto address = parseAddress(url);
    if (!address) return std::nullopt;
    // The URL's path arrives with its slash: "/a.png" is looked up as "a.png" in the store.
    if (address->host == "stored") return containedPath(FrameAssetHandler::storage(), address->path);
    if (address->host != "project" || !repositoryRoot) return std::nullopt;
    auto file = confinedProjectFile(*repositoryRoot, *repositoryRoot, address->path);
    if (!file) return std::nullopt;
    return std::move(*file);
}

std::string frameAssetMimeType(const std::filesystem::path& file) {
    std::string fallback = "application/octet-stream";
    if (!file.has_extension()) return fallback;
    gboolean uncertain = FALSE;
    // No data is passed, so the guess rests on the name alone and the file is not opened.
    char* type = g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain);
    if (!type) return fallback;
    char* mime = g_content_type_get_mime_type(type);
    g_free(type);
    if (!mime) return fallback;
    std::string out = mime;
    g_free(mime);
    return out;
}

Result<FrameAssetResponse>
answerFrameAssetRequest(std::string_view url, const std::optional<std::filesystem::path>& repositoryRoot) {
    static constexpr const char* kMissing =
        "Linked frame asset is missing. Reconnect the project or restore the asset.";
    auto file = frameAssetFile(url, repositoryRoot);
    if (!file) return fail(kMissing, "asset.missing");
    // A FIFO in the store or the project would hold the page's request for ever.
    auto bytes = readRegularFile(*file);
    if (!bytes) return fail(kMissing, "asset.missing");
    return FrameAssetResponse{std::move(*bytes), frameAssetMimeType(*file)};
}

} // namespace morvex
