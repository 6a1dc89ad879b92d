#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {

namespace {

// Failed previews are retried 12, 24 and 48 s apart, then every minute.
constexpr int kRetryAttemptLimit = 4;
constexpr std::chrono::seconds kRetryDelayUnit{6};
constexpr std::chrono::seconds kLongestRetryDelay{60};

constexpr std::string_view kNoLongerAnIndex =
    "This address is no longer returning a Storybook index. Check the server and port.";

// The states in which a server was found once; the bootstrap or the person
// is in charge of the others.
bool isWatchedConnection(PreviewHealth health) {
    switch (health) {
    case PreviewHealth::connected:
    case PreviewHealth::offline:
    case PreviewHealth::wrongServer:
    case PreviewHealth::failed:
        return true;
    case PreviewHealth::disconnected:
    case PreviewHealth::checking:
    case PreviewHealth::starting:
    case PreviewHealth::projectMissing:
        break;
    }
    return false;
}

} // namespace

void AppStore::checkConnectionHealth(std::function<void()> done) {
    if (!done) done = [] {};
    // A tab nobody looks at sends nothing, and a running bootstrap owns the connection.
    if (m_canvasView.applicationActivity() != ApplicationActivity::active ||
        !m_canvasView.isShownInVisibleWindow() || m_catalogLoadPhase != CatalogLoadPhase::idle)
        return done();
    auto address = knownStorybookURL();
    if (!address || !isWatchedConnection(m_previewHealth)) return done();
    updateWorkspaceRevision([weak = weak_from_this(), address = std::move(*address), done]() mutable {
        auto self = weak.lock();
        // A moved revision has a workspace recovery scheduled, which fetches the index itself.
        if (!self || self->m_workspaceUpdating) return done();
        self->fetchIndexForHealthCheck(std::move(address), std::move(done));
    });
}

void AppStore::fetchIndexForHealthCheck(std::string address, std::function<void()> done) {
    long long generation = m_bootstrapGeneration;
    // A large index takes a good part of a second to read; the bytes behind
    // the catalog shown are not read again, and others are read off the main loop.
    std::optional<std::string> knownDigest;
    if (m_healthIndexDigest && m_healthIndexDigest->second == m_lastCatalogIndexFingerprint)
        knownDigest = m_healthIndexDigest->first;
    m_workspaceService->servedStoryIndex(
        address, std::move(knownDigest),
        [weak = weak_from_this(), generation, address, done](Result<StoryIndexFetcher::ServedIndex> index) {
            if (auto self = weak.lock())
                self->didFetchHealthIndex(generation, address, std::move(index), done);
            else
                done();
        });
}

bool AppStore::healthResultCounts(long long generation, const std::string& address) const {
    return generation == m_bootstrapGeneration && knownStorybookURL() == address &&
           m_catalogLoadPhase == CatalogLoadPhase::idle;
}

void AppStore::didFetchHealthIndex(long long generation, const std::string& address,
                                   Result<StoryIndexFetcher::ServedIndex> index, std::function<void()> done) {
    if (!healthResultCounts(generation, address)) return done();
    if (!index) {
        // Failures are not counted: only the first one after a success says anything.
        if (m_previewHealth == PreviewHealth::connected) reportUnansweredServer(address, index.error());
        return done();
    }
    if (m_workspaceUpdating) return done();
    if (m_previewHealth == PreviewHealth::connected) {
        auto orphans = orphanedCanvasItemIDs();
        applyIndexIfChanged(std::move(*index), orphans);
        retryFailedPreviews(orphans);
        // Applying and retrying tell observers and the canvas, which may have moved on.
        if (!healthResultCounts(generation, address)) return done();
    }
    if (m_previewHealth == PreviewHealth::connected) return done();
    // The server answers again: the bootstrap reconnects it and reloads the previews.
    ensureStorybookReadyAndWait(false, true, std::move(done));
}

void AppStore::applyIndexIfChanged(StoryIndexFetcher::ServedIndex index,
                                   const std::set<Uuid>& orphansBefore) {
    // Not read: the very bytes of the catalog shown.
    if (!index.catalog) return;
    m_healthIndexDigest = {index.digest, index.fingerprint};
    if (m_lastCatalogIndexFingerprint == index.fingerprint) return;
    applyParsedCatalog(index.bytes, std::move(*index.catalog), std::move(index.fingerprint));
    auto orphansAfter = orphanedCanvasItemIDs();
    // Artboards whose story came back load again at once, without waiting for their turn.
    for (const auto& id : orphansBefore)
        if (!orphansAfter.contains(id)) m_canvasView.retryItemPreview(id);
}

void AppStore::retryFailedPreviews(const std::set<Uuid>& orphans) {
    auto now = m_queue.now();
    // Collected first: a retried view may report at once and change the failures.
    std::vector<Uuid> due;
    for (const auto& [id, failure] : m_previewFailures) {
        // Its story is gone, so retrying cannot help until it returns.
        if (orphans.contains(id)) continue;
        auto& entry = m_retrySchedule[id];
        if (entry.next > now) continue;
        entry.attempts = std::min(entry.attempts + 1, kRetryAttemptLimit);
        entry.next = now + std::min(kRetryDelayUnit * (1 << entry.attempts), kLongestRetryDelay);
        due.push_back(id);
    }
    for (const auto& id : due)
        m_canvasView.retryItemPreview(id);
}

void AppStore::reportUnansweredServer(const std::string& address, const Error& error) {
    bool answersSomethingElse = WorkspaceError::caseOf(error) == WorkspaceErrorCase::invalidStorybookResponse;
    // The stories last known stay listed; only the connection state says the server is away.
    setCatalogMessage(answersSomethingElse ? std::string(kNoLongerAnIndex)
                                           : "The server at " + address +
                                                 " stopped responding. Known stories are still shown below.");
    setCatalogRecoveryAction(CatalogRecoveryAction::retry);
    setPreviewHealth(answersSomethingElse ? PreviewHealth::wrongServer : PreviewHealth::offline);
}

} // namespace morvex
