#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <filesystem>

namespace morvex {

// The local Storybook configuration that adds design pages to a project,
// written by the design-pages subsystem. A managed server is started with the
// folder preparePreview() returns as its configuration folder.
class PreviewOverlay {
  public:
    virtual ~PreviewOverlay() = default;

    // Whether the overlay in the design root is the current revision.
    virtual bool hasCurrentOverlay(const std::filesystem::path& designRoot) const = 0;
    // Writes the overlay into the design root's ".storybook" folder and
    // returns that folder.
    virtual Result<std::filesystem::path> preparePreview(const WorkspaceConnection& workspace,
                                                         const std::filesystem::path& designRoot) = 0;
};

} // namespace morvex
