/*
 * Keeps the store's story catalog matched to the document's Storybook address and tells observers
 * about each change. A change of source key clears what belonged to the old project, shows that
 * project's cached stories if there are some, and posts a readiness check. Index bytes that arrive
 * go through applyCatalog, which either installs a new catalog or keeps the old one and records
 * the failure. Generation counters mark work begun for an earlier catalog or address as out of
 * date. The remaining functions derive wording and yes-or-no hints from the preview health, the
 * catalog and the page's items.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/DestroyedAside.h"
#include "platform/OffMainLoop.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/StoryIndexParser.h"
#include "storybook/StorySearchIndex.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace morvex {

namespace {

constexpr std::string_view kStorybookNotRunning = "Storybook isn’t running.";
constexpr std::string_view kNoStories = "No stories found in the Storybook index.";

std::string lowercased(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of non-ASCII text can be where char is signed.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

void AppStore::setCatalog(StoryCatalog catalog) {
    // The revision counts changes of content, while the generation below counts every call, even
    // one that sets an equal catalog. The comparison has to come before the exchange, which moves
    // the new catalog away.
    if (catalog.sections != m_catalog->sections || catalog.allTags != m_catalog->allTags) ++m_catalogRevision;
    // A worker may still read the catalog replaced; tens of thousands of
    // stories also take a while to free.
    destroyHeldAside(std::exchange(m_catalog, std::make_shared<const StoryCatalog>(std::move(catalog))));
    // The generation moves and the old index goes before the notice is published, so an observer
    // that asks for the search index from within the notice gets one made from the new catalog.
    // Dropping the build here loses no waiting caller: its completion callback holds the build
    // too.
    ++m_catalogGeneration;
    m_storySearchIndex.reset();
    m_storySearchIndexBuild.reset();
    publish(Published::catalog);
}

// The callers waiting on one making of the index, and the catalog it is made from.
struct AppStore::StorySearchIndexBuild {
    // Value of m_catalogGeneration when the build began; a different value at completion means the
    // index describes a replaced catalog.
    std::uint64_t generation = 0;
    std::vector<StorySearchIndexReady> waiting;
};

// Calls back at once when an index is kept, otherwise later, so callers must cope with both.
// Requests made during a build join it: three calls in a row for a new catalog start one build and
// leave three entries waiting.
void AppStore::withStorySearchIndex(StorySearchIndexReady ready) {
    if (m_storySearchIndex) return ready(m_storySearchIndex);
    if (!m_storySearchIndexBuild) startStorySearchIndexBuild();
    m_storySearchIndexBuild->waiting.push_back(std::move(ready));
}

void AppStore::startStorySearchIndexBuild() {
    auto build = std::make_shared<StorySearchIndexBuild>();
    build->generation = m_catalogGeneration;
    // Stored before the function returns, because withStorySearchIndex adds its callback through
    // this pointer straight afterwards.
    m_storySearchIndexBuild = build;
    // Copying, folding and sorting tens of thousands of stories takes many frames.
    runOffMainLoop(
        m_queue, [catalog = m_catalog] { return std::make_shared<const StorySearchIndex>(*catalog); },
        [weak = weak_from_this(), build](std::shared_ptr<const StorySearchIndex> index) {
            // A catalog set meanwhile has a build of its own; this index is
            // answered to those who asked before that, and not kept.
            if (auto self = weak.lock(); self && build->generation == self->m_catalogGeneration) {
                // Both members are settled before the callbacks run. A callback that asks for the
                // index again is then answered directly and doesn't grow the waiting list while it
                // is being walked.
                self->m_storySearchIndexBuild.reset();
                self->m_storySearchIndex = index;
            }
            // This stands outside the check above, so waiting callers get an answer even if the
            // store is gone or its catalog was replaced.
            for (auto& ready : build->waiting)
                ready(index);
        });
}

void AppStore::setCatalogMessage(std::string message) {
    m_catalogMessage = std::move(message);
    publish(Published::catalogMessage);
}

void AppStore::setCatalogLoadPhase(CatalogLoadPhase phase) {
    m_catalogLoadPhase = phase;
    publish(Published::catalogLoadPhase);
}

void AppStore::setCatalogRecoveryAction(CatalogRecoveryAction action) {
    m_catalogRecoveryAction = action;
    publish(Published::catalogRecoveryAction);
}

void AppStore::setConnectionDetails(std::string details, std::string code) {
    m_connectionDetails = std::move(details);
    m_connectionDetailsCode = std::move(code);
    publish(Published::connectionDetails);
}

// Puts the catalog, message, recovery action and load phase back to their starting values. The
// preview health and the last source key stay as they were, so the key alone won't make
// handleCatalogSourceChangeIfNeeded run again.
void AppStore::resetCatalog() {
    setCatalog(StoryCatalog{});
    setCatalogMessage(std::string(kInitialCatalogMessage));
    setCatalogRecoveryAction(CatalogRecoveryAction::none);
    ++m_bootstrapGeneration;
    setCatalogLoadPhase(CatalogLoadPhase::idle);
    m_loadingSource.reset();
}

// Does nothing while the key is unchanged, so it can be called after any document change. The
// first call has no earlier key and counts as a change of project. With an address, the stories on
// show stay until the readiness check brings new ones; without one, everything is emptied,
// including stories just read from the cache.
void AppStore::handleCatalogSourceChangeIfNeeded() {
    auto address = knownStorybookURL();
    auto key = catalogSourceKey(m_model, address);
    if (key == m_lastCatalogSourceKey) return;
    bool hasAddress = address.has_value();
    // Saving under a new name changes only the file part: same project, same stories.
    if (!m_lastCatalogSourceKey || catalogProjectPart(*m_lastCatalogSourceKey) != catalogProjectPart(key))
        forgetPreviousProject(hasAddress);
    // Replaced only after the comparison above, which needs the old key to tell a new project from
    // a renamed file.
    m_lastCatalogSourceKey = std::move(key);
    loadFreshnessBaselinesIfNeeded();
    restartFileWatcher();
    scheduleWorkspaceRecovery();
    if (hasAddress) return ensureStorybookReady();

    setPreviewHealth(PreviewHealth::disconnected);
    setCatalog(StoryCatalog{});
    setCatalogMessage(std::string(kInitialCatalogMessage));
    setCatalogRecoveryAction(CatalogRecoveryAction::none);
    // A run under way for the old address must not publish its stories now.
    ++m_bootstrapGeneration;
    setCatalogLoadPhase(CatalogLoadPhase::idle);
    m_loadingSource.reset();
    clearFreshnessUI();
}

// Drops the entries whose id the predicate doesn't want kept; an empty predicate drops them all.
// Observers are told only if a failure was removed, not when just the retry schedule changed.
void AppStore::forgetPreviewFailures(const std::function<bool(const Uuid&)>& keeps) {
    auto forgets = [&](const auto& entry) { return !keeps || !keeps(entry.first); };
    std::erase_if(m_retrySchedule, forgets);
    if (std::erase_if(m_previewFailures, forgets) > 0) publish(Published::previewFailures);
}

// Clears the branch, revision, preview failures and property review of the earlier project, then
// fills the catalog from the cache of the workspace the model now holds. The model must therefore
// already have the new workspace when this is called.
void AppStore::forgetPreviousProject(bool hasAddress) {
    m_workspaceRecovery.cancel();
    ++m_workspaceRecoveryGeneration;
    setWorkspaceUpdating(false);
    ++m_revisionProbeGeneration;
    m_workspaceRevision.reset();
    m_currentBranch.reset();
    publish(Published::currentBranch);
    forgetPreviewFailures();
    m_propertyReview.clear();
    publish(Published::propertyReview);

    // Cleared before the cache is tried, so without a readable cache there is no fingerprint left
    // over from the other project.
    m_lastCatalogIndexFingerprint.reset();
    StoryCatalog catalog;
    if (auto file = catalogCacheURL(m_model.workspace()))
        if (auto cached = readCachedStoryIndex(*file)) {
            catalog = std::move(cached->catalog);
            m_lastCatalogIndexFingerprint = std::move(cached->fingerprint);
        }
    setCatalog(std::move(catalog));
    setPreviewHealth(hasAddress ? PreviewHealth::checking : PreviewHealth::disconnected);
}

void AppStore::applyCatalog(std::string_view indexBytes) {
    auto parsed = StoryIndexParser::catalog(indexBytes);
    if (!parsed) {
        // A parsed catalog gets its fingerprint from its stories, but here there are none, so the
        // raw bytes stand in.
        m_lastCatalogIndexFingerprint = storyIndexFingerprint(indexBytes);
        // The stories last known stay listed.
        setCatalogMessage(parsed.error().message);
        setConnectionDetails(parsed.error().message);
        setCatalogRecoveryAction(CatalogRecoveryAction::retry);
        // This health makes recoverConnection open the address panel instead of trying the same
        // server again.
        setPreviewHealth(PreviewHealth::wrongServer);
        return;
    }
    // Computed in a statement of its own because the next line moves the catalog away, and the
    // order in which call arguments are evaluated is not fixed.
    auto fingerprint = ComponentFreshnessTracker::catalogFingerprint(*parsed);
    applyParsedCatalog(indexBytes, std::move(*parsed), std::move(fingerprint));
}

// Takes the raw bytes along with the catalog made from them, since the cache stores the bytes and
// reads them back through readCachedStoryIndex. Both must come from the same index.
void AppStore::applyParsedCatalog(std::string_view indexBytes, StoryCatalog catalog,
                                  std::string fingerprint) {
    m_lastCatalogIndexFingerprint = std::move(fingerprint);
    setCatalog(std::move(catalog));
    if (auto file = catalogCacheURL(m_model.workspace()))
        writeCachedStoryIndexInBackground(*file, std::string(indexBytes));
    // Reads m_catalog because the parameter was moved from above. An index that parses but lists
    // nothing still counts as connected and only gets a message.
    setCatalogMessage(m_catalog->storiesByID.empty() ? std::string(kNoStories) : std::string());
    setCatalogRecoveryAction(CatalogRecoveryAction::none);
    setPreviewHealth(PreviewHealth::connected);
    recomputeFreshness();
    // The canvas reads the stories only through the notices over its
    // previews (a missing story, a design page not yet registered).
    m_canvasView.refreshPreviewNotices();
}

// Only posts the work, so callers such as handleCatalogSourceChangeIfNeeded can finish their own
// state changes first. The weak pointer lets a closed store drop the task.
void AppStore::ensureStorybookReady() {
    m_queue.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ensureStorybookReadyAndWait(false, true);
    });
}

void AppStore::refreshCatalog() {
    m_queue.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->ensureStorybookReadyAndWait(true, true);
    });
}

// Workspace errors are tested first so their own wording survives even if it mentions a refused
// connection. Other errors are matched by code, then by text: "Could not connect to server"
// becomes the message that Storybook isn't running, and unmatched text is returned unchanged.
std::string AppStore::friendlyCatalogError(const Error& error) {
    if (WorkspaceError::caseOf(error)) return error.message;
    // Every failure of the HTTP client is one of reaching the server.
    if (error.code.starts_with("http.")) return std::string(kStorybookNotRunning);
    auto text = lowercased(error.message);
    if (text.contains("could not connect") || text.contains("connection refused"))
        return std::string(kStorybookNotRunning);
    return error.message;
}

bool AppStore::workspaceNeedsSetup() const {
    if (m_previewHealth != PreviewHealth::failed) return false;
    // The phrases must be lowercase, because the text they are sought in has been lowercased.
    // "Cannot find module" in a log matches the second one.
    static constexpr std::array<std::string_view, 6> kMissingSetup = {
        "cannot find package", "cannot find module", "err_module_not_found",
        "module not found",    "command not found",  "no such file or directory"};
    auto text = lowercased(m_connectionDetails + "\n" + m_workspaceService->recentLogOutput());
    return std::ranges::any_of(kMissingSetup, [&](std::string_view phrase) { return text.contains(phrase); });
}

// True only if at least one story is selected and the catalog knows none of the selected ones. Two
// unknown stories give true, two unknown and one known give false, and a selection without stories
// gives false.
bool AppStore::serverHasDifferentStories() const {
    if (m_previewHealth != PreviewHealth::connected || m_catalog->storiesByID.empty()) return false;
    bool anyStory = false;
    for (const auto& item : m_model.selectedItems()) {
        const auto* story = storyContent(item);
        if (!story) continue;
        if (m_catalog->storiesByID.contains(story->storyID)) return false;
        anyStory = true;
    }
    return anyStory;
}

bool AppStore::needsDesignPreviewSetup() const {
    if (m_previewHealth != PreviewHealth::connected) return false;
    auto items = m_model.items();
    bool showsDesignPage =
        std::ranges::any_of(items, [](const CanvasNode& item) { return designPageContent(item) != nullptr; });
    return showsDesignPage && !isDesignPreviewRegistered();
}

// The wording has to agree with what recoverConnection does for the same health. When offline, the
// label depends on whether a start command is configured, though both labels lead to the same
// readiness check.
std::string AppStore::connectionAction() const {
    switch (m_previewHealth) {
    case PreviewHealth::disconnected:
        return "Copy connection prompt";
    case PreviewHealth::checking:
    case PreviewHealth::starting:
    case PreviewHealth::connected:
        return "Refresh previews";
    case PreviewHealth::offline: {
        const auto& connection = m_model.workspace();
        return connection && !connection->startCommand.empty() ? "Start Storybook" : "Reconnect";
    }
    case PreviewHealth::failed:
        return "Retry startup";
    case PreviewHealth::projectMissing:
        return "Locate project…";
    case PreviewHealth::wrongServer:
        return "Change address…";
    }
    return {};
}

} // namespace morvex
