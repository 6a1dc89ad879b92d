#pragma once

#include "store/AppStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvex {

// What one portable export of an HTML frame writes: its stored markup, the
// title the file is named after and where project assets are found. Taken
// when the export starts; later edits are not part of the file.
struct PortableHTMLExportRequest {
    std::string html;
    std::string title;
    std::optional<std::filesystem::path> repositoryRoot;
};

// Embeds every asset of the markup (on a worker: files and downloads), then
// asks the store where the file goes and writes it there atomically (on a
// worker again). A failure is shown as the store's alert and nothing is
// written; a cancelled panel writes nothing and says nothing. `finished`
// runs on the main loop once, however the export ends, unless the store is
// gone by then.
void exportPortableHTML(AppStore& store, PortableHTMLExportRequest request, std::function<void()> finished);

} // namespace morvex
