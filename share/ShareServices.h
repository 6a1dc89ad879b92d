#pragma once

#include <functional>
#include <memory>

namespace morvex {

class CloudDocumentController;
class MainQueue;
class WorkspaceDocumentController;
class WorkspaceHub;

// The tab's save-as: asks for a ".morvex" file and saves there. `copy` only
// changes the proposed name; `inRepository` starts the panel in the project's
// repository. `done` hears whether a file was written.
using ShareSaveAs = std::function<void(bool copy, bool inRepository, std::function<void(bool saved)> done)>;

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
};

} // namespace morvex
