/*
 * Tells which components, stories and design pages are out of date against stored baselines, and
 * takes the current state as the new baseline on request. A recompute first publishes what needs
 * no file, then has the freshness worker hash the sources and publishes the rest. Baselines belong
 * to one pair of document path and repository root; they are loaded when that pair changes and
 * saved after seeding or accepting. Accepting ends in another recompute, which carries the
 * caller's done callback.
 */
#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "storybook/FreshnessBaselineStore.h"

#include <utility>

namespace morvex {

namespace {

std::optional<std::string> documentPath(const CanvasModel& model) {
    if (!model.fileURL()) return std::nullopt;
    return model.fileURL()->string();
}

std::optional<std::string> repositoryRoot(const CanvasModel& model) {
    if (!model.workspace()) return std::nullopt;
    return model.workspace()->repositoryRoot;
}

// Reads the store at the moment of the call. Inside a worker callback the canvas and catalog are
// therefore current, while the fingerprints may be slightly older.
FreshnessInputs freshnessInputs(const AppStore& store, std::map<std::string, std::string> fingerprints) {
    return {.catalog = store.catalog(),
            .catalogIndexFingerprint = store.lastCatalogIndexFingerprint(),
            .sourceRoots = store.storySourceRoots(),
            .onCanvasStoryIDs = store.onCanvasStoryIDs(),
            .designPages = store.liveDesignPageEntries(),
            .componentFingerprints = std::move(fingerprints)};
}

std::vector<ComponentSources> sourcesOf(const std::vector<const ComponentGroup*>& components) {
    std::vector<ComponentSources> sources;
    sources.reserve(components.size());
    for (const auto* component : components)
        sources.push_back(ComponentFreshnessTracker::sourcesOf(*component));
    return sources;
}

// The pointers lead into the given catalog and are good only until it is replaced, so callers turn
// them into sources before they wait for anything.
std::vector<const ComponentGroup*> everyComponent(const StoryCatalog& catalog) {
    std::vector<const ComponentGroup*> components;
    for (const auto& section : catalog.sections)
        for (const auto& component : section.components)
            components.push_back(&component);
    return components;
}

// No set is told as no filter, which matches everything; an empty one must match nothing.
template <typename T> std::optional<std::set<T>> unlessEmpty(std::set<T> values) {
    if (values.empty()) return std::nullopt;
    return values;
}

} // namespace

// Missing parts count as empty text: /a/page and /repo give "/a/page|/repo", and a document with
// neither file nor workspace gives "|".
std::string AppStore::freshnessStorageKey() const {
    return documentPath(m_model).value_or("") + "|" + repositoryRoot(m_model).value_or("");
}

void AppStore::loadFreshnessBaselinesIfNeeded() {
    auto key = freshnessStorageKey();
    // While the key stays the same the baselines in memory are the ones that count, including
    // those seeded or accepted since loading.
    if (key == m_lastFreshnessStorageKey) return;
    m_lastFreshnessStorageKey = std::move(key);
    // Replaced, not merged: another file or project has baselines of its own.
    m_freshnessBaselines = FreshnessBaselineStore::load(documentPath(m_model), repositoryRoot(m_model));
}

void AppStore::persistFreshnessBaselines() {
    auto key = freshnessStorageKey();
    // Each run of applyFreshness ends up here, so an unchanged state is not written again. The key
    // is compared too, since equal baselines under another document or project still have to be
    // saved there.
    if (m_persistedFreshness && m_persistedFreshness->first == key &&
        m_persistedFreshness->second == m_freshnessBaselines)
        return;
    m_persistedFreshness = {key, m_freshnessBaselines};
    m_freshnessWorker.save(m_freshnessBaselines, documentPath(m_model), repositoryRoot(m_model));
}

std::set<std::string> AppStore::onCanvasStoryIDs() const {
    std::set<std::string> ids;
    for (const auto& item : m_model.selectedItems())
        if (const auto* story = storyContent(item)) ids.insert(story->storyID);
    return ids;
}

// Keeps one entry for each item together with its id, because design pages are reported stale by
// item. Stories are gathered as a set of story ids instead, where two artboards of one story count
// once.
std::vector<LiveDesignPageEntry> AppStore::liveDesignPageEntries() const {
    std::vector<LiveDesignPageEntry> entries;
    for (const auto& item : m_model.selectedItems())
        if (const auto* page = designPageContent(item)) entries.push_back({item.id, *page});
    return entries;
}

// With no source roots, apply runs before this method returns; otherwise the worker's answer runs
// it later, and not at all if the store is gone. Callers must have their own state in order before
// calling.
void AppStore::fingerprintComponents(std::vector<ComponentSources> sources,
                                     std::function<void(AppStore&, ComponentFingerprints)> apply) {
    auto roots = storySourceRoots();
    // Without a Storybook folder nothing is read, and nothing needs to wait.
    if (!roots) return apply(*this, {});
    m_freshnessWorker.fingerprint(
        std::move(*roots), std::move(sources),
        [weak = weak_from_this(), apply = std::move(apply)](ComponentFingerprints fingerprints) {
            if (auto self = weak.lock()) apply(*self, std::move(fingerprints));
        });
}

// Only one hashing run is under way at a time. Calls made during it share a single follow-up run:
// if B and C both call while the first run is hashing, both wait in the next list and are told
// together when the second run ends.
void AppStore::recomputeFreshness(std::function<void()> done) {
    if (!m_freshnessRecomputing && !storySourceRoots()) {
        // Without a Storybook folder no source is read: everything is told at once, once.
        if (done) m_freshnessWaiters.push_back(std::move(done));
        // Set although nothing is hashed, so that an observer who asks for a recompute while
        // results are published is queued for the next run and does not start one inside this one.
        m_freshnessRecomputing = true;
        return applyRecomputedFreshness({});
    }
    // Orphaned stories, design pages and the catalog need no file: they are
    // told at once, and the components once their sources are hashed.
    applyFreshness(std::nullopt);
    if (m_freshnessRecomputing) {
        // What changed meanwhile may not be in the sources being hashed.
        m_freshnessRecomputeAgain = true;
        if (done) m_nextFreshnessWaiters.push_back(std::move(done));
        return;
    }
    if (done) m_freshnessWaiters.push_back(std::move(done));
    m_freshnessRecomputing = true;
    fingerprintComponents(
        sourcesOf(ComponentFreshnessTracker::onCanvasComponents(*m_catalog, onCanvasStoryIDs())),
        [](AppStore& self, ComponentFingerprints fingerprints) {
            self.applyRecomputedFreshness(std::move(fingerprints));
        });
}

void AppStore::applyFreshness(const std::optional<ComponentFingerprints>& fingerprints) {
    loadFreshnessBaselinesIfNeeded();
    // The canvas and the catalog are taken as they are now; a component
    // placed since its sources were hashed is left alone until the next run.
    auto inputs = freshnessInputs(*this, fingerprints.value_or(ComponentFingerprints{}));
    // Missing baselines are filled in before the evaluation, so what has just appeared on the
    // canvas is compared with a baseline too.
    m_freshnessBaselines = ComponentFreshnessTracker::seedingMissingBaselines(inputs, m_freshnessBaselines);
    persistFreshnessBaselines();
    auto result = ComponentFreshnessTracker::evaluate(inputs, m_freshnessBaselines,
                                                      m_lastCatalogIndexFingerprint.has_value());
    // Without fingerprints nothing new is known about the components, so the last published set
    // stays until their sources are hashed.
    if (fingerprints) {
        m_staleComponentIDs = std::move(result.staleComponentIDs);
        publish(Published::staleComponentIDs);
    }
    m_orphanedStoryIDs = std::move(result.orphanedStoryIDs);
    publish(Published::orphanedStoryIDs);
    m_staleDesignPageIDs = std::move(result.staleDesignPageIDs);
    publish(Published::staleDesignPageIDs);
    m_catalogIsStale = result.catalogIsStale;
    publish(Published::catalogIsStale);
}

void AppStore::applyRecomputedFreshness(ComponentFingerprints fingerprints) {
    applyFreshness(fingerprints);
    // Cleared only after the results are published; until then a recompute asked for by an
    // observer joins the queue.
    m_freshnessRecomputing = false;
    // Taken out before any waiter is called, because a waiter may itself ask for a recompute and
    // add to the list.
    auto waiters = std::exchange(m_freshnessWaiters, {});
    if (std::exchange(m_freshnessRecomputeAgain, false)) {
        // Moved over before the follow-up starts, because without a Storybook folder that run
        // finishes, and calls its waiters, before recomputeFreshness returns.
        m_freshnessWaiters = std::exchange(m_nextFreshnessWaiters, {});
        recomputeFreshness();
    }
    for (auto& waiter : waiters)
        waiter();
}

// Leaving out the components means every component in the catalog, whereas an empty list means
// none. The sources are hashed anew, so the baseline holds their present state and not that of the
// last run.
void AppStore::acceptCurrentBaselines(std::optional<std::vector<ComponentGroup>> components,
                                      std::optional<std::set<Uuid>> designPageIDs, bool includeCatalog,
                                      std::function<void()> done) {
    std::vector<const ComponentGroup*> accepted;
    if (components)
        for (const auto& component : *components)
            accepted.push_back(&component);
    else
        accepted = everyComponent(*m_catalog);
    // Built before the lambda below moves components away, because accepted may point into that
    // vector.
    auto sources = sourcesOf(accepted);
    fingerprintComponents(
        std::move(sources),
        [components = std::move(components), designPageIDs = std::move(designPageIDs), includeCatalog,
         done = std::move(done)](AppStore& self, ComponentFingerprints fingerprints) mutable {
            // Another document or project may have been opened during the hashing, so the
            // baselines for the present key are loaded before they are changed.
            self.loadFreshnessBaselinesIfNeeded();
            self.m_freshnessBaselines = ComponentFreshnessTracker::acceptingCurrentAsBaseline(
                freshnessInputs(self, std::move(fingerprints)), components, designPageIDs,
                self.m_freshnessBaselines, includeCatalog);
            self.persistFreshnessBaselines();
            // Publishes the flags that follow from the accepted baselines, and only then calls
            // done.
            self.recomputeFreshness(std::move(done));
        });
}

void AppStore::refreshComponent(const ComponentGroup& component, std::function<void()> done) {
    std::set<std::string> storyIDs;
    for (const auto& story : component.stories)
        storyIDs.insert(story.id);
    m_canvasView.reloadLiveStoryPreviews(storyIDs, std::nullopt);
    if (!designSystemRoot()) return recomputeFreshness(std::move(done));
    // The empty set and the false keep design pages and the catalog out, so only this component's
    // baseline is accepted.
    acceptCurrentBaselines(std::vector{component}, std::set<Uuid>{}, false, std::move(done));
}

void AppStore::refreshOutdated() {
    m_queue.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->refreshOutdatedAndWait({});
    });
}

void AppStore::refreshOutdatedAndWait(std::function<void()> done) {
    std::vector<ComponentGroup> outdated;
    // Starts from the orphaned stories, so their artboards are reloaded along with those of the
    // outdated components.
    std::set<std::string> storyIDs = m_orphanedStoryIDs;
    for (const auto& section : m_catalog->sections)
        for (const auto& component : section.components)
            if (m_staleComponentIDs.contains(component.title)) {
                outdated.push_back(component);
                for (const auto& story : component.stories)
                    storyIDs.insert(story.id);
            }
    // What was outdated before the index is read again is what gets refreshed.
    auto finish = [weak = weak_from_this(), outdated = std::move(outdated), storyIDs = std::move(storyIDs),
                   itemIDs = m_staleDesignPageIDs, done = std::move(done)]() mutable {
        auto self = weak.lock();
        // The caller may be waiting on done, so it is called even though nothing can be refreshed
        // any more.
        if (!self) {
            if (done) done();
            return;
        }
        // Two empty sets would turn into two missing filters and reload every preview, so that
        // case is skipped.
        if (!storyIDs.empty() || !itemIDs.empty())
            self->m_canvasView.reloadLiveStoryPreviews(unlessEmpty(storyIDs), unlessEmpty(itemIDs));
        self->acceptCurrentBaselines(std::move(outdated), std::move(itemIDs), true, std::move(done));
    };
    // A stale or empty catalog is read again first, and finish then accepts baselines against the
    // new one.
    if (m_catalogIsStale || m_catalog->sections.empty())
        return ensureStorybookReadyAndWait(false, false, std::move(finish));
    finish();
}

void AppStore::acceptAllCurrentBaselines(std::function<void()> done) {
    acceptCurrentBaselines(std::nullopt, std::nullopt, true, std::move(done));
}

// Clears only what is shown. The baselines stay, so the next recompute can raise the same flags
// again.
void AppStore::clearFreshnessUI() {
    m_staleComponentIDs.clear();
    publish(Published::staleComponentIDs);
    m_orphanedStoryIDs.clear();
    publish(Published::orphanedStoryIDs);
    m_staleDesignPageIDs.clear();
    publish(Published::staleDesignPageIDs);
    m_catalogIsStale = false;
    publish(Published::catalogIsStale);
}

std::vector<CanvasNode> AppStore::orphanedCanvasItems() const {
    // Orphans are reported only while the server is connected; in any other state the list is
    // empty, whatever was found before.
    if (m_previewHealth != PreviewHealth::connected) return {};
    std::vector<CanvasNode> items;
    for (const auto& item : m_model.selectedItems()) {
        const auto* story = storyContent(item);
        const auto* page = designPageContent(item);
        // A story artboard is judged by its own story and a design page by the story it is
        // rendered through, so pages sharing that story are orphaned together.
        const std::string* storyID = story ? &story->storyID : page ? &page->storyID : nullptr;
        if (storyID && m_orphanedStoryIDs.contains(*storyID)) items.push_back(item);
    }
    return items;
}

std::set<Uuid> AppStore::orphanedCanvasItemIDs() const {
    std::set<Uuid> ids;
    for (const auto& item : orphanedCanvasItems())
        ids.insert(item.id);
    return ids;
}

// Adds up unlike things: two stale components, one stale page and one orphaned story give 4, even
// if that story is on several artboards.
std::size_t AppStore::outdatedCount() const {
    return m_staleComponentIDs.size() + m_staleDesignPageIDs.size() + m_orphanedStoryIDs.size();
}

} // namespace morvex
