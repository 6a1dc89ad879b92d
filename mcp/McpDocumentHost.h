#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace morvex {

class AppStore;
class CanvasModel;
class CanvasViewClient;
class CanvasViewCore;

// One open document tab as the endpoint reaches it. The application
// implements it over a tab context; tools reach the tab's objects through it.
// Every object it hands out lives as long as the tab. Main thread only.
class McpDocument {
  public:
    virtual ~McpDocument() = default;

    // The tab's model. Its document may change under it (a new canvas,
    // another file opened into the tab).
    virtual CanvasModel& model() = 0;
    // The tab's store over that model: the edit road, undo and redo, the
    // selected item, the page editor's session and the project service.
    virtual AppStore& store() = 0;
    // The tab's canvas view as the store sees it: the selection.
    virtual CanvasViewClient& canvasView() = 0;
    // The tab's canvas is the one shown in its window.
    virtual bool isPresented() const = 0;
    // The tab's canvas counts the application as active: neither in its
    // background grace period nor suspended.
    virtual bool isApplicationActive() const = 0;
    // Moves the tab's camera so every item of the current page shows; waits
    // for a size when the view has none yet.
    virtual void fitAll() = 0;
    // Opens a document file in the tab by the tab's own road: read into the
    // model, the camera fitted, its design pages written again, its Storybook
    // asked for and the file noted as recent. `done` runs once, on the main
    // loop, maybe later: a tab reads a large file on a worker.
    virtual void openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) = 0;
    // The tab's canvas without its widget: camera, performance recorder and
    // resource counters. None for a tab without one.
    virtual std::shared_ptr<CanvasViewCore> canvasCore() { return nullptr; }
};

// The application as the endpoint sees it. Main thread only.
class McpDocumentHost {
  public:
    virtual ~McpDocumentHost() = default;

    // Every open tab that is not a Home tab, in tab order.
    virtual std::vector<std::shared_ptr<McpDocument>> openDocuments() = 0;
    // The document tab that became active last (its window became key, it
    // was activated or shown); a Home tab never counts. None before any did.
    virtual std::shared_ptr<McpDocument> activeDocument() = 0;
};

} // namespace morvex
