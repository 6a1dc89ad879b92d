#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// An agent may point an image edit at a local file or put the picture inline
// as a "data:" URL. The page only shows stored assets and web addresses, and a
// document must not depend on a file staying where it is, so such sources are
// taken into the frame-asset store before the page sees the request.

// The local file a "file:" URL names; none for any other text, a plain path
// included.
std::optional<std::filesystem::path> fileURLPath(std::string_view text);

// Whether imageSourcesImported() would read or write files for `request`: it,
// or one of its "updates", is an "image" edit whose "imageURL" is text.
bool importsImageSources(const nlohmann::json& request);

// The request with the "imageURL" of an "image" edit made a stored asset: a
// file URL is imported as an image (size and type checked), inline images are
// stored and replaced by their "morvex-asset://stored/" URL, any other source
// (http, https, already stored) is left as it is. Every object of an
// "updates" array is rewritten the same way. The first import that fails
// fails the whole request. Blocking: for a worker thread.
Result<nlohmann::json> imageSourcesImported(nlohmann::json request);

// imageSourcesImported() on a worker thread when it has files to touch, at
// once otherwise; `done` runs on the main loop.
void importImageSources(MainQueue& queue, nlohmann::json request,
                        std::function<void(Result<nlohmann::json>)> done);

} // namespace morvex
