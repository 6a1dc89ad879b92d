#pragma once

#include "document/ImageImport.h"
#include "platform/Error.h"

#include <chrono>
#include <string_view>

namespace morvex {

// An image downloaded from an http or https address and stored like a local
// image file, with the same checks and the same 50,000,000-byte limit.
struct RemoteImageImport {
    static constexpr std::string_view kSchemeMessage = "Use an HTTP or HTTPS image URL.";
    static constexpr std::string_view kDownloadMessage =
        "The linked image couldn’t be downloaded, or exceeds 50 MB.";
    static constexpr std::chrono::seconds kTimeout{30};

    // Answers only a 200 whose announced length, if any, fits; the body is
    // cut off as soon as it passes the limit, so an unannounced oversized
    // body costs at most one byte more than the limit. Blocking for up to
    // `timeout` per wait and about twice that in all, so for a worker.
    static Result<ImportedImage> importRemoteImage(std::string_view url,
                                                   std::chrono::seconds timeout = kTimeout);
};

} // namespace morvex
