#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/ProjectPaths.h"
#include "storybook/TextTrim.h"
#include "storybook/WorkspaceService.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace morvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesignPagesFolder = ".morvex/design-pages";
constexpr std::string_view kGitDirPrefix = "gitdir:";

// Where Git keeps the repository's state. A linked working tree or a
// submodule has a ".git" file naming that folder, relative to the working
// tree or absolute; everything else has the ".git" folder itself.
fs::path gitFolder(const fs::path& repositoryRoot) {
    auto entry = repositoryRoot / ".git";
    std::error_code error;
    if (!fs::is_regular_file(entry, error)) return entry;
    std::ifstream file(entry, std::ios::binary);
    if (!file) return entry;
    std::string text(std::istreambuf_iterator<char>(file), {});
    if (!text.starts_with(kGitDirPrefix)) return entry;
    fs::path target(std::string(trimmedWhitespace(std::string_view(text).substr(kGitDirPrefix.size()))));
    return standardizedPath(target.is_absolute() ? target : repositoryRoot / target);
}

} // namespace

void AppStore::updateWorkspaceRevision(std::function<void()> done) {
    const auto& connection = m_model.workspace();
    if (!connection) {
        if (done) done();
        return;
    }
    auto probe = ++m_revisionProbeGeneration;
    auto root = connection->repositoryRoot;
    WorkspaceRevision::read(root, [weak = weak_from_this(), probe, root,
                                   done = std::move(done)](std::optional<WorkspaceRevision> revision) {
        if (auto self = weak.lock()) self->didReadWorkspaceRevision(probe, root, std::move(revision));
        if (done) done();
    });
}

void AppStore::didReadWorkspaceRevision(long long probe, const std::string& repositoryRoot,
                                        std::optional<WorkspaceRevision> revision) {
    // A newer read, or another project, owns the result now.
    if (probe != m_revisionProbeGeneration || !revision) return;
    const auto& connection = m_model.workspace();
    if (!connection || connection->repositoryRoot != repositoryRoot) return;

    // The first read after the revision was forgotten only records it.
    bool changed = m_workspaceRevision && *m_workspaceRevision != *revision;
    m_workspaceRevision = std::move(revision);
    m_currentBranch = m_workspaceRevision->branch;
    publish(Published::currentBranch);
    if (!changed) return;

    // A checkout, pull or commit: what the tab shows may be stale, and a
    // bootstrap or health check under way was made for the old revision.
    setWorkspaceUpdating(true);
    ++m_bootstrapGeneration;
    setCatalogLoadPhase(CatalogLoadPhase::idle);
    m_loadingSource.reset();
    m_canvasView.reload();
    scheduleWorkspaceRecovery();
}

void AppStore::scheduleWorkspaceRecovery() {
    if (m_backgroundWorkStopped) return;
    auto generation = ++m_workspaceRecoveryGeneration;
    // Each schedule replaces the last, so a burst of changes leads to one
    // recovery once the working copy has settled.
    m_workspaceRecovery = m_queue.postAfter(kWorkspaceRecoveryDelay, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self) return;
        self->updateWorkspaceRevision([weak, generation] {
            auto self = weak.lock();
            if (self && self->isCurrentRecovery(generation)) self->repairWorkspace(generation);
        });
    });
}

bool AppStore::isCurrentRecovery(long long generation) const {
    return generation == m_workspaceRecoveryGeneration;
}

void AppStore::repairWorkspace(long long generation) {
    // True when this read or an earlier one saw the revision move.
    bool revisionChanged = m_workspaceUpdating;
    auto next = [weak = weak_from_this(), generation, revisionChanged] {
        if (auto self = weak.lock()) self->refreshAfterRecovery(generation, revisionChanged);
    };
    if (revisionChanged) return ensureStorybookReadyAndWait(false, false, next);
    if (m_previewHealth != PreviewHealth::connected) return next();
    auto address = knownStorybookURL();
    if (!address) return next();
    m_workspaceService->storyIndex(
        *address, [weak = weak_from_this(), generation, address = *address, next](Result<std::string> index) {
            auto self = weak.lock();
            if (!self) return;
            // An unreachable server is the health check's to report, and one
            // found gone meanwhile the bootstrap's to reconnect: it forgets
            // the failures of the time away and reloads those previews.
            if (!index || self->m_previewHealth != PreviewHealth::connected) return next();
            if (!self->isCurrentRecovery(generation) || self->knownStorybookURL() != address) return;
            self->reapplyRecoveredIndex(*index);
            next();
        });
}

void AppStore::reapplyRecoveredIndex(std::string_view indexBytes) {
    // Applied even when unchanged: the files behind the stories may have moved.
    auto orphansBefore = orphanedCanvasItemIDs();
    applyCatalog(indexBytes);
    auto orphansAfter = orphanedCanvasItemIDs();
    for (const auto& id : orphansBefore)
        if (!orphansAfter.contains(id)) m_canvasView.retryItemPreview(id);
}

void AppStore::refreshAfterRecovery(long long generation, bool revisionChanged) {
    // A superseded recovery leaves the updating state to the one that replaced it.
    if (!isCurrentRecovery(generation)) return;
    setWorkspaceUpdating(false);
    auto next = [weak = weak_from_this(), generation, revisionChanged] {
        if (auto self = weak.lock()) self->reloadAfterRecovery(generation, revisionChanged);
    };
    if (m_previewHealth == PreviewHealth::connected && (outdatedCount() > 0 || m_catalogIsStale) &&
        m_catalogLoadPhase == CatalogLoadPhase::idle)
        return refreshOutdatedAndWait(next);
    next();
}

void AppStore::reloadAfterRecovery(long long generation, bool revisionChanged) {
    if (!isCurrentRecovery(generation)) return;
    // A working copy that did not move and no preview that failed leave the
    // canvas as it is: every opening of a document would redraw it for nothing.
    if (!revisionChanged && m_previewFailures.empty()) return;
    // Failed previews alone load again on their own; a pass over a large
    // page for them would hold the window for nothing.
    if (revisionChanged) m_canvasView.reload();
    if (revisionChanged && m_previewHealth == PreviewHealth::connected) {
        // Every live preview of the page shown loads the new revision's code.
        m_retrySchedule.clear();
        std::set<Uuid> live;
        for (const auto& item : m_model.selectedItems())
            if (storyContent(item) || designPageContent(item)) live.insert(item.id);
        m_canvasView.reloadLiveStoryPreviews(std::nullopt, live);
        return;
    }
    // Collected first: a retried view may report at once and change the failures.
    std::vector<Uuid> failed;
    for (const auto& [id, failure] : m_previewFailures)
        failed.push_back(id);
    for (const auto& id : failed)
        m_canvasView.retryItemPreview(id);
}

void AppStore::restartFileWatcher() {
    m_fileWatcher.stop();
    auto root = designSystemRoot();
    if (!root) return;
    std::vector<fs::path> paths{*root};
    if (const auto& connection = m_model.workspace()) paths.push_back(gitFolder(connection->repositoryRoot));
    paths.push_back(m_model.designPageRoot() / kDesignPagesFolder);
    m_fileWatcher.start(paths, [weak = weak_from_this()] {
        auto self = weak.lock();
        // A tab in the background takes up changes when it becomes active again.
        if (!self || self->m_canvasView.applicationActivity() != ApplicationActivity::active) return;
        self->recomputeFreshness();
        self->scheduleWorkspaceRecovery();
    });
}

} // namespace morvex
