#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class CloudDocumentController;
class MainQueue;
class WorkspaceDocumentController;
class WorkspaceHub;
class WorkspaceWebCapture;

// The tab's save-as: asks for a ".morvex" file and saves there. `copy` only
// changes the proposed name; `inRepository` starts the panel in the project's
// repository. `done` hears whether a file was written.
using ShareSaveAs = std::function<void(bool copy, bool inRepository, std::function<void(bool saved)> done)>;

// Renders the items as one PNG, as the tab's canvas would show them now
// (its globals and project); `done` runs once on the main loop.
using ShareExportPNG = std::function<void(std::vector<CanvasNode> nodes,
                                          std::function<void(Result<std::vector<std::uint8_t>>)> done)>;
// Asks where a PNG file goes, proposing `name`; `done` hears none when cancelled.
using ShareChoosePNGLocation = std::function<void(
    const std::string& name, std::function<void(std::optional<std::filesystem::path>)> done)>;

// What the share views need of their tab beyond its store and file sync.
struct ShareServices {
    // Runs the short waits (the copy marks, the hand-over to the save panel).
    MainQueue& queue;
    // The process-wide workspace hub in the application.
    WorkspaceHub& hub;
    // The tab's workspace and cloud controllers; either may be null.
    std::shared_ptr<WorkspaceDocumentController> workspace;
    std::shared_ptr<CloudDocumentController> cloud;
    // None: a local copy cannot be saved (the tab is gone) and nothing happens.
    ShareSaveAs saveAs;
    // None: the PNG buttons fail with the renderer's "Couldn’t create PNG."
    // and "Save PNG…" asks nothing.
    ShareExportPNG exportPNG;
    ShareChoosePNGLocation choosePNGLocation;
    // The markup the tab's canvas already captured for its still previews,
    // by item id, taken when a web publish starts; none: nothing captured.
    std::function<std::map<Uuid, std::string>()> pausedHTML;
    // Renders the frames of a web publish; null: publishing fails with the
    // capture message.
    std::shared_ptr<WorkspaceWebCapture> webCapture;
};

} // namespace morvex
