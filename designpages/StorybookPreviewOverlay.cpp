#include "designpages/StorybookPreviewOverlay.h"

#include "designpages/DesignPageMaterializer.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "storybook/ProjectPaths.h"
#include "storybook/StorybookDiscovery.h"
#include "storybook/WorkspaceError.h"

#include <algorithm>
#include <fstream>

namespace morvex {

namespace fs = std::filesystem;

namespace {

Error overlayFileError(std::string_view what, const fs::path& path, const std::error_code& error) {
    return Error{std::string(what) + " " + path.string() + ": " + error.message(), "designPages.overlay"};
}

// Leaves a link that already points at `target`; anything else at `link`
// makes way for a new one.
Result<void> ensureOverlayLink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(link, error)) && fs::read_symlink(link, error) == target && !error)
        return {};
    fs::remove(link, error);
    fs::create_symlink(target, link, error);
    if (error) return std::unexpected(overlayFileError("Could not link", link, error));
    return {};
}

Error outsideDesignRoot(const fs::path& path) {
    return Error{"Morvex did not write the preview overlay: " + path.string() +
                     " leads outside the document's design-page folder.",
                 std::string(kInvalidDesignSourcePath)};
}

// A folder of the design root that is really a link elsewhere would carry
// every write below it out of the root.
Result<void> ensureInsideDesignRoot(const fs::path& path, const fs::path& root) {
    if (isSameOrInside(resolvedPath(path), resolvedPath(root))) return {};
    return std::unexpected(outsideDesignRoot(path));
}

} // namespace

bool StorybookPreviewOverlay::hasCurrentOverlay(const fs::path& designRoot) const {
    // Only the first line counts: nothing more of the file is read.
    std::ifstream file(designRoot / ".storybook" / "main.ts", std::ios::binary);
    std::string start(kFirstLine.size() + 1, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    return start.starts_with(kFirstLine) && (start.size() == kFirstLine.size() || start.back() == '\n');
}

std::optional<fs::path> StorybookPreviewOverlay::packagesFolder(const fs::path& storybookRoot) {
    std::error_code error;
    for (fs::path folder = standardizedPath(storybookRoot);; folder = folder.parent_path()) {
        if (fs::exists(fs::symlink_status(folder / "node_modules", error))) return folder;
        if (folder == folder.root_path() || folder.parent_path() == folder) return std::nullopt;
    }
}

Result<fs::path> StorybookPreviewOverlay::preparePreview(const WorkspaceConnection& workspace,
                                                         const fs::path& designRoot) {
    const fs::path storybookRoot = standardizedPath(storybookRootURL(workspace));
    auto projectConfig = StorybookDiscovery::configURL(storybookRoot);
    if (!projectConfig) return std::unexpected(WorkspaceError::missingStorybook(storybookRoot.string()));
    const fs::path projectConfigFolder = projectConfig->parent_path();
    const fs::path localRoot = standardizedPath(designRoot);
    const fs::path overlayFolder = localRoot / ".storybook";

    // The overlay names these folders in script text, which is UTF-8.
    if (!writeJson(
            nlohmann::json::array({storybookRoot.string(), localRoot.string(), projectConfig->string()})))
        return fail("Morvex cannot point Storybook at " + storybookRoot.string() +
                        ": its path is not UTF-8 text.",
                    "designPages.overlay");
    auto host = hostPackage(storybookRoot);

    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(overlayFolder, error))) {
        // A dangling link would have its target made outside the root.
        auto target = fs::canonical(overlayFolder, error);
        if (error || !isSameOrInside(target, resolvedPath(localRoot)))
            return std::unexpected(outsideDesignRoot(overlayFolder));
    }
    fs::create_directories(overlayFolder, error);
    if (error) return std::unexpected(overlayFileError("Could not create", overlayFolder, error));
    TRY_VOID(ensureInsideDesignRoot(overlayFolder, localRoot));

    // Pages and the harness import the project's packages by name from
    // inside the design root.
    const fs::path localPackages = localRoot / "node_modules";
    auto packages = packagesFolder(storybookRoot);
    if (packages && *packages != packages->root_path()) {
        TRY_VOID(ensureOverlayLink(localPackages, *packages / "node_modules"));
    } else {
        fs::remove(localPackages, error);
    }

    // Preview files, manager files and assets of the project's config folder
    // apply to the overlay as they are; only its main file is replaced.
    fs::directory_iterator entries(projectConfigFolder, error);
    if (error) return std::unexpected(overlayFileError("Could not list", projectConfigFolder, error));
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return std::unexpected(overlayFileError("Could not list", projectConfigFolder, error));
        const auto name = entries->path().filename().string();
        if (name.starts_with("main.")) continue;
        TRY_VOID(ensureOverlayLink(overlayFolder / name, entries->path()));
    }

    const fs::path harness = localRoot / kDesignPagesFolderPath / kDesignPagesHarnessName;
    auto text = overlayText({.projectConfig = *projectConfig,
                             .projectRoot = storybookRoot,
                             .localRoot = localRoot,
                             .harnessStory = harness},
                            host);
    // The rename replaces whatever "main.ts" was, a link included, never
    // what a link points to.
    TRY_VOID(writeFileAtomically(overlayFolder / "main.ts", text));
    return overlayFolder;
}

} // namespace morvex
