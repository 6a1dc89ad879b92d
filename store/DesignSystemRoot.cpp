/*
 * Derives the folders that story sources resolve in from a workspace connection, and checks that
 * the catalog's harness story comes from the expected design-page folder. The absolute-path test
 * in designSystemRoot() guards the other two free functions too, as both give up when it yields
 * nothing. The AppStore methods only supply the tab's model and catalog.
 */
#include "store/DesignSystemRoot.h"

#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "store/AppStore.h"
#include "storybook/ProjectPaths.h"

namespace morvex {

std::optional<std::filesystem::path> designSystemRoot(const std::optional<WorkspaceConnection>& connection) {
    if (!connection || !std::filesystem::path(connection->repositoryRoot).is_absolute()) return std::nullopt;
    return storybookRootURL(*connection);
}

std::optional<StorySourceRoots> storySourceRoots(const std::optional<WorkspaceConnection>& connection) {
    auto root = designSystemRoot(connection);
    if (!root) return std::nullopt;
    // A root implies a connection, so dereferencing it here needs no second test.
    return StorySourceRoots{*root, standardizedPath(connection->repositoryRoot)};
}

bool isDesignPreviewRegistered(const std::optional<WorkspaceConnection>& connection,
                               const StoryCatalog& catalog, const std::filesystem::path& designPageRoot) {
    auto root = designSystemRoot(connection);
    if (!root) return false;
    auto harness = catalog.storiesByID.find(designPagesHarnessStoryID());
    // A harness story listed without an import path counts as not registered.
    if (harness == catalog.storiesByID.end() || !harness->second.importPath) return false;
    auto registered = resolvedPath(*root / *harness->second.importPath);
    auto expected = resolvedPath(designPageRoot / kDesignPagesHarnessFile);
    return registered.string() == expected.string();
}

// The morvex:: prefix is needed in these members: unqualified, the name would find the member
// itself.
std::optional<std::filesystem::path> AppStore::designSystemRoot() const {
    return morvex::designSystemRoot(m_model.workspace());
}

std::optional<StorySourceRoots> AppStore::storySourceRoots() const {
    return morvex::storySourceRoots(m_model.workspace());
}

bool AppStore::isDesignPreviewRegistered() const {
    return morvex::isDesignPreviewRegistered(m_model.workspace(), *m_catalog, m_model.designPageRoot());
}

} // namespace morvex
