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

FreshnessInputs freshnessInputs(const AppStore& store) {
    return {.catalog = store.catalog(),
            .catalogIndexFingerprint = store.lastCatalogIndexFingerprint(),
            .storybookRoot = store.designSystemRoot(),
            .onCanvasStoryIDs = store.onCanvasStoryIDs(),
            .designPages = store.liveDesignPageEntries()};
}

// No set is told as no filter, which matches everything; an empty one must match nothing.
template <typename T> std::optional<std::set<T>> unlessEmpty(std::set<T> values) {
    if (values.empty()) return std::nullopt;
    return values;
}

} // namespace

std::string AppStore::freshnessStorageKey() const {
    return documentPath(m_model).value_or("") + "|" + repositoryRoot(m_model).value_or("");
}

void AppStore::loadFreshnessBaselinesIfNeeded() {
    auto key = freshnessStorageKey();
    if (key == m_lastFreshnessStorageKey) return;
    m_lastFreshnessStorageKey = std::move(key);
    // Replaced, not merged: another file or project has baselines of its own.
    m_freshnessBaselines = FreshnessBaselineStore::load(documentPath(m_model), repositoryRoot(m_model));
}

void AppStore::persistFreshnessBaselines() const {
    FreshnessBaselineStore::save(m_freshnessBaselines, documentPath(m_model), repositoryRoot(m_model));
}

std::set<std::string> AppStore::onCanvasStoryIDs() const {
    std::set<std::string> ids;
    for (const auto& item : m_model.items())
        if (const auto* story = storyContent(item)) ids.insert(story->storyID);
    return ids;
}

std::vector<LiveDesignPageEntry> AppStore::liveDesignPageEntries() const {
    std::vector<LiveDesignPageEntry> entries;
    for (const auto& item : m_model.items())
        if (const auto* page = designPageContent(item)) entries.push_back({item.id, *page});
    return entries;
}

void AppStore::recomputeFreshness() {
    loadFreshnessBaselinesIfNeeded();
    auto inputs = freshnessInputs(*this);
    m_freshnessBaselines = ComponentFreshnessTracker::seedingMissingBaselines(inputs, m_freshnessBaselines);
    persistFreshnessBaselines();
    auto result = ComponentFreshnessTracker::evaluate(inputs, m_freshnessBaselines,
                                                      m_lastCatalogIndexFingerprint.has_value());
    m_staleComponentIDs = std::move(result.staleComponentIDs);
    publish(Published::staleComponentIDs);
    m_orphanedStoryIDs = std::move(result.orphanedStoryIDs);
    publish(Published::orphanedStoryIDs);
    m_staleDesignPageIDs = std::move(result.staleDesignPageIDs);
    publish(Published::staleDesignPageIDs);
    m_catalogIsStale = result.catalogIsStale;
    publish(Published::catalogIsStale);
}

void AppStore::refreshComponent(const ComponentGroup& component) {
    std::set<std::string> storyIDs;
    for (const auto& story : component.stories)
        storyIDs.insert(story.id);
    m_canvasView.reloadLiveStoryPreviews(storyIDs, std::nullopt);
    if (designSystemRoot()) {
        m_freshnessBaselines = ComponentFreshnessTracker::acceptingCurrentAsBaseline(
            freshnessInputs(*this), std::vector{component}, std::set<Uuid>{}, m_freshnessBaselines, false);
        persistFreshnessBaselines();
    }
    recomputeFreshness();
}

void AppStore::refreshOutdated() {
    m_queue.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->refreshOutdatedAndWait({});
    });
}

void AppStore::refreshOutdatedAndWait(std::function<void()> done) {
    std::vector<ComponentGroup> outdated;
    std::set<std::string> storyIDs = m_orphanedStoryIDs;
    for (const auto& section : m_catalog.sections)
        for (const auto& component : section.components)
            if (m_staleComponentIDs.contains(component.title)) {
                outdated.push_back(component);
                for (const auto& story : component.stories)
                    storyIDs.insert(story.id);
            }
    // What was outdated before the index is read again is what gets refreshed.
    auto finish = [weak = weak_from_this(), outdated = std::move(outdated), storyIDs = std::move(storyIDs),
                   itemIDs = m_staleDesignPageIDs, done = std::move(done)] {
        if (auto self = weak.lock()) {
            if (!storyIDs.empty() || !itemIDs.empty())
                self->m_canvasView.reloadLiveStoryPreviews(unlessEmpty(storyIDs), unlessEmpty(itemIDs));
            self->m_freshnessBaselines = ComponentFreshnessTracker::acceptingCurrentAsBaseline(
                freshnessInputs(*self), outdated, itemIDs, self->m_freshnessBaselines, true);
            self->persistFreshnessBaselines();
            self->recomputeFreshness();
        }
        if (done) done();
    };
    if (m_catalogIsStale || m_catalog.sections.empty())
        return ensureStorybookReadyAndWait(false, false, finish);
    finish();
}

void AppStore::acceptAllCurrentBaselines() {
    m_freshnessBaselines = ComponentFreshnessTracker::acceptingCurrentAsBaseline(
        freshnessInputs(*this), std::nullopt, std::nullopt, m_freshnessBaselines, true);
    persistFreshnessBaselines();
    recomputeFreshness();
}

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
    if (m_previewHealth != PreviewHealth::connected) return {};
    std::vector<CanvasNode> items;
    for (const auto& item : m_model.items()) {
        const auto* story = storyContent(item);
        const auto* page = designPageContent(item);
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

std::size_t AppStore::outdatedCount() const {
    return m_staleComponentIDs.size() + m_staleDesignPageIDs.size() + m_orphanedStoryIDs.size();
}

} // namespace morvex
