/*
 * Collects from a canvas model what a web publication carries, and picks the link to show for a
 * share. The publication and the fingerprint both read title, items, pages and globals from the
 * model, so they describe the same content only if the model does not change between the two
 * calls.
 */
#include "workspace/client/WorkspaceWebCanvas.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

namespace morvex {

WorkspaceWebPublication webPublicationOf(const CanvasModel& model, WorkspaceReference reference,
                                         std::map<Uuid, std::string> pausedHTML,
                                         std::optional<std::string> sourceFingerprint) {
    WorkspaceWebRendering rendering{.globals = model.globals(), .projectRoot = {}, .repositoryRoot = {}};
    // Without a workspace both roots stay empty and only the globals reach the rendering.
    if (const auto& workspace = model.workspace()) {
        rendering.repositoryRoot = std::filesystem::path(workspace->repositoryRoot);
        rendering.projectRoot = storybookRootURL(*workspace);
    }
    return WorkspaceWebPublication{
        .reference = std::move(reference),
        .title = model.title(),
        .nodes = model.allItems(),
        .pages = model.pages(),
        .pausedHTML = std::move(pausedHTML),
        .rendering = std::move(rendering),
        .sourceFingerprint = std::move(sourceFingerprint),
    };
}

std::optional<std::string> webFingerprintOf(const CanvasModel& model) {
    return WorkspaceWebFingerprint::make(model.title(), model.allItems(), model.pages(), model.globals());
}

std::optional<std::string> webShareLink(const WorkspaceWebShare& share, const std::string& origin,
                                        const WorkspaceWebLinkSettings& settings) {
    // A url in another form counts as absent, not as an error, and the long link is tried instead.
    if (share.url && WorkspaceWebLink::isShortLink(*share.url, settings)) return share.url;
    return WorkspaceWebLink::url(origin, share.token, settings);
}

} // namespace morvex
