#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "store/InspectorRowWarmer.h"

namespace morvex {

namespace {

// What an item's cached controls belong to: the document shown (so another
// document never sees them) and the story the item renders.
std::optional<std::string> storyControlsKey(const Uuid& documentID, const CanvasNode& item) {
    if (const auto* story = storyContent(item))
        return documentID.toString() + "\n" + story->baseURL + "\n" + story->storyID;
    if (const auto* page = designPageContent(item))
        return documentID.toString() + "\n" + page->baseURL + "\n" + page->storyID + "\n" + page->source;
    return std::nullopt;
}

} // namespace

std::size_t CanvasViewCore::storyControlsCacheEntries() const {
    return m_storyControlsCache ? m_storyControlsCache->entryCount() : 0;
}

StoryControlsCache& CanvasViewCore::storyControlsCache() {
    if (m_storyControlsCache) return *m_storyControlsCache;
    StoryControlsCacheHost host;
    host.isMounted = [this](const Uuid& id) { return m_artboards.contains(id) && m_storyControlsPageReader; };
    host.readPage = [this](const Uuid& id, const std::string& storyID,
                           std::function<void(Result<nlohmann::json>)> done) {
        auto view = m_artboards.find(id);
        if (view == m_artboards.end() || !m_storyControlsPageReader)
            return done(fail("The preview is not live yet.", StoryControlsReader::kNotMountedCode));
        // The view may retire while its page answers; it stays alive until then.
        auto keep = view->second;
        m_storyControlsPageReader(
            *keep, storyID,
            [keep, done = std::move(done)](Result<nlohmann::json> payload) { done(std::move(payload)); });
    };
    host.renderingKey = [this](const Uuid& id) -> std::optional<std::string> {
        auto key = m_thumbnailKeys.find(id);
        if (key == m_thumbnailKeys.end()) return std::nullopt;
        return key->second;
    };
    host.storyKey = [this](const Uuid& id) -> std::optional<std::string> {
        auto item = pageItem(id);
        return item ? storyControlsKey(m_model.documentID(), *item) : std::nullopt;
    };
    host.wantLive = [this](const Uuid& id) {
        // Asked again, the item is already what the last pass weighed; what
        // kept it a still (a notice, the render budget, a retry's wait)
        // schedules the next pass itself. A pass walks the whole page.
        bool wantedBefore = m_metadataPriorityIDs.contains(id) && m_componentRefreshIDs.contains(id);
        m_metadataPriorityIDs.insert(id);
        m_componentRefreshIDs.insert(id);
        if (wantedBefore) return;
        // A notice that holds its capture back would only be weighed again;
        // the pass that follows the notice's lifting takes the item in.
        if (auto item = pageItem(id); item && noticeHoldsCaptureBack(*item)) {
            m_componentCapturesHeldByNotice = true;
            return;
        }
        scheduleThumbnailReconcile();
    };
    host.stopWanting = [this](const Uuid& id) { m_metadataPriorityIDs.erase(id); };
    host.changed = [this](const Uuid& id, const StoryControlMetadata& metadata) {
        // Rows are built ahead only while the canvas rests and memory allows:
        // building them competes with panning for the main thread.
        bool settled = !m_lastComponentMotion || now() - *m_lastComponentMotion >= kMotionSettle;
        if (m_inspectorRowWarmer && !m_componentMemoryPressure && settled)
            m_inspectorRowWarmer->prepare(metadata.args);
        if (m_hooks.onStoryControlMetadataChanged) m_hooks.onStoryControlMetadataChanged(id);
    };
    m_storyControlsCache = std::make_unique<StoryControlsCache>(m_queue, std::move(host));
    return *m_storyControlsCache;
}

void CanvasViewCore::setStoryControlsPageReader(StoryControlsPageReader reader) {
    m_storyControlsPageReader = std::move(reader);
}

} // namespace morvex
