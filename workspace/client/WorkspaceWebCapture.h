#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// What the frames of a published canvas are rendered with.
struct WorkspaceWebRendering {
    // The canvas globals, handed to every preview.
    StringMap globals;
    // The project folder: the previews' design-system base, and where assets
    // are looked up when there is no repository.
    std::optional<std::filesystem::path> projectRoot;
    // The repository folder: where assets are looked up first.
    std::optional<std::filesystem::path> repositoryRoot;
};

// Renders the frames of a canvas for publishing, out of sight, one request at
// a time. The hub asks; the application's implementation renders in web views
// (preview/WebShareCapture.h); tests give stand-ins. Main thread only; every
// completion runs once, on a later turn of the main loop.
class WorkspaceWebCapture {
  public:
    template <typename T> using Completion = std::function<void(Result<T>)>;

    virtual ~WorkspaceWebCapture() = default;

    // The node rendered (from `staticHTML` when given, so a component is not
    // run again), frozen as script-free markup with every asset it links put
    // inside as a data URL.
    virtual void pausedHTML(const CanvasNode& node, std::optional<std::string> staticHTML,
                            const WorkspaceWebRendering& rendering, Completion<std::string> done) = 0;

    // A PNG of the node at one point per pixel, for the link preview.
    virtual void screenshot(const CanvasNode& node, const WorkspaceWebRendering& rendering,
                            Completion<std::vector<std::uint8_t>> done) = 0;
};

} // namespace morvex
