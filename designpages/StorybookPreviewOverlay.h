#pragma once

#include "storybook/PreviewOverlay.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The Storybook main configuration that lets a project's own Storybook serve
// a document's design pages without a change to the project: it is written
// into "<design root>/.storybook/main.ts", imports the project's main config,
// keeps every setting of it and adds the harness story, the module aliases
// pages rely on and the project's packages. The other items of the project's
// config folder (preview files, assets) are linked beside it.
//
// Everything is written inside the design root; a link there that leads out
// of it is refused before anything is written through it.
class StorybookPreviewOverlay final : public PreviewOverlay {
  public:
    static constexpr std::string_view kFirstLine = "// Morvex preview overlay revision: 2";

    bool hasCurrentOverlay(const std::filesystem::path& designRoot) const override;
    Result<std::filesystem::path> preparePreview(const WorkspaceConnection& workspace,
                                                 const std::filesystem::path& designRoot) override;

    // What the overlay needs to know of the package the Storybook folder
    // itself is, so that stories importing it by name get its sources.
    struct HostPackage {
        std::string name;
        // Absolute path of its "module" (else "main") file, empty when the
        // package has "exports" or the file is missing.
        std::string entry;
        // An exact-match pattern of the name, "^$" without one.
        std::string pattern;
    };
    static HostPackage hostPackage(const std::filesystem::path& storybookRoot);

    struct OverlayPaths {
        std::filesystem::path projectConfig;
        std::filesystem::path projectRoot;
        std::filesystem::path localRoot;
        std::filesystem::path harnessStory;
    };
    static std::string overlayText(const OverlayPaths& paths, const HostPackage& host);

    // The folder whose "node_modules" the project's packages load from: the
    // Storybook folder or the nearest folder above it that has one.
    static std::optional<std::filesystem::path> packagesFolder(const std::filesystem::path& storybookRoot);
};

} // namespace morvex
