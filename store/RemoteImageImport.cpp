#include "store/RemoteImageImport.h"

#include "platform/BlockingDownload.h"

#include <string>

namespace morvex {

namespace {

// Compared as written: "HTTP://" is not taken for "http://".
bool hasRemoteImageScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    auto scheme = url.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

} // namespace

Result<ImportedImage> RemoteImageImport::importRemoteImage(std::string_view url,
                                                           std::chrono::seconds timeout) {
    if (!hasRemoteImageScheme(url)) return fail(std::string(kSchemeMessage), "scheme");
    auto downloaded = downloadBlocking(
        url, {.maxBytes = ImageImport::kMaximumBytes, .idleTimeout = timeout, .deadline = timeout});
    if (!downloaded) {
        switch (downloaded.error().kind) {
        case DownloadFailure::Kind::invalidAddress:
            return fail(std::string(kDownloadMessage), "invalidURL");
        case DownloadFailure::Kind::transport:
            return fail(std::move(downloaded.error().detail), "transport");
        case DownloadFailure::Kind::status:
            return fail(std::string(kDownloadMessage), "download");
        case DownloadFailure::Kind::timedOut:
            return fail(std::string(kDownloadMessage), "timedOut");
        case DownloadFailure::Kind::tooLarge:
            break;
        }
        // An announced length past the limit is a failed download; a body
        // that grew past it, an image too large.
        if (downloaded.error().announced) return fail(std::string(kDownloadMessage), "download");
        return fail(std::string(ImageImport::kTooLargeMessage), "tooLarge");
    }
    // An empty answer is refused as an empty file is.
    if (downloaded->bytes.empty()) return fail(std::string(ImageImport::kTooLargeMessage), "tooLarge");
    return ImageImport::importImageData(std::move(downloaded->bytes));
}

} // namespace morvex
