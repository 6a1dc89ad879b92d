#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/StillSpillPlan.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <optional>

namespace morvex {
namespace {

// Pictures being written at once: each is a copy of its pixels on the way
// to disk, so more at a time would only hold more memory.
constexpr int kSpillsAtOnce = 4;
// Where pictures cannot go to disk, far stills keep this many pixels instead.
constexpr double kUnspilledFarPixels = 96;

} // namespace

std::size_t CanvasViewCore::spilledStillCount() const {
    std::size_t count = 0;
    for (const auto& [id, still] : m_thumbnails)
        count += !still->hasStoredImage() && still->spilledPixelDimension > 0;
    return count;
}

std::set<Uuid> CanvasViewCore::stillsKeptInMemory() const {
    std::set<Uuid> kept = m_viewportLiveFrameIDs;
    kept.insert(m_selectedNodeIDs.begin(), m_selectedNodeIDs.end());
    if (m_playingItemID) kept.insert(*m_playingItemID);
    for (const auto& [id, count] : m_componentCaptureLeases)
        kept.insert(id);
    // A live item's still shows the moment the item stops being live.
    for (const auto& [id, view] : m_artboards)
        kept.insert(id);
    return kept;
}

void CanvasViewCore::enforceStillBudget() {
    enforceStillBudget(*pageItems());
}

void CanvasViewCore::enforceStillBudget(const std::vector<CanvasNode>& items) {
    if (m_thumbnails.empty()) return;
    // Within the budget with nothing on disk, nothing moves either way; a
    // pass over a large page that no picture reached yet asks only this.
    if (m_spilledStills.empty() && stillBytesInMemory() <= PreviewBudget::current().thumbnailBytes) return;
    std::set<Uuid> kept = stillsKeptInMemory();
    std::vector<StillSpillCandidate> candidates;
    candidates.reserve(m_thumbnails.size());
    for (const auto& item : items) {
        auto found = m_thumbnails.find(item.id);
        if (found == m_thumbnails.end()) continue;
        const CanvasStillView& still = *found->second;
        auto spilled = m_spilledStills.find(item.id);
        bool writing = spilled != m_spilledStills.end() && spilled->second.writing;
        candidates.push_back({
            .id = item.id,
            .screenRect = screenRect(item),
            // A picture on its way to disk leaves memory soon and is not moved twice.
            .pixelBytes = writing ? 0 : still.pixelBytes(),
            .kept = kept.contains(item.id) || writing,
            .spilled = !still.hasStoredImage() && still.spilledPixelDimension > 0,
            .spilledBytes = spilled == m_spilledStills.end() ? 0 : spilled->second.bytes,
        });
    }
    auto plan = StillSpillPlan::make(candidates, visibleViewport(), PreviewBudget::current().thumbnailBytes);
    for (const auto& id : plan.restore)
        restoreSpilledStill(id);
    for (const auto& id : plan.spill) {
        if (m_spillingUnavailable) {
            m_thumbnails.at(id)->limitPixelDimension(kUnspilledFarPixels);
            continue;
        }
        if (m_spillsInFlight >= kSpillsAtOnce) break;
        spillStill(id);
    }
}

std::size_t CanvasViewCore::stillBytesInMemory() const {
    std::size_t total = 0;
    for (const auto& [id, still] : m_thumbnails)
        total += still->pixelBytes();
    return total;
}

void CanvasViewCore::restoreStillsComingIntoView(const std::vector<CanvasNode>& items) {
    if (m_spilledStills.empty()) return;
    CanvasRect viewport = visibleViewport();
    CanvasRect near = StillSpillPlan::nearZone(viewport);
    std::size_t room = StillSpillPlan::lowWater(PreviewBudget::current().thumbnailBytes);
    // Run at every camera step over every item: most lie far off and are
    // passed over before any look-up, and the memory held is added up only
    // once a spilled still comes near.
    std::optional<std::size_t> total;
    for (const auto& item : items) {
        CanvasRect rect = screenRect(item);
        if (!intersects(rect, near)) continue;
        auto spilled = m_spilledStills.find(item.id);
        if (spilled == m_spilledStills.end() || !spilled->second.onDisk || spilled->second.restoring)
            continue;
        if (!total) total = stillBytesInMemory();
        bool visible = intersects(rect, viewport);
        if (!visible && *total + spilled->second.bytes > room) continue;
        *total += spilled->second.bytes;
        restoreSpilledStill(item.id);
    }
}

void CanvasViewCore::scheduleStillBudgetCheck() {
    if (m_stillBudgetTask.isActive()) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_stillBudgetTask = m_queue.postAfter(std::chrono::milliseconds(0), [weak] {
        if (auto self = weak.lock()) self->enforceStillBudget();
    });
}

void CanvasViewCore::spillStill(const Uuid& id) {
    std::shared_ptr<CanvasStillView> still = m_thumbnails.at(id);
    std::shared_ptr<const StillImage> image = still->storedImage();
    if (!image) return;
    SpilledStill& entry = m_spilledStills[id];
    if (entry.onDisk && entry.written.lock() == image) {
        // What is on disk is what the still shows: only memory is given up.
        still->spilledPixelDimension = still->imageMaximumPixelDimension();
        still->setImage(nullptr);
        return;
    }
    entry = {.written = image, .bytes = still->pixelBytes(), .writing = true};
    ++m_spillsInFlight;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_surface.spillStill(id, image, [weak, id, generation = m_spillGeneration](bool kept) {
        if (auto self = weak.lock()) self->stillSpilled(id, generation, kept);
    });
}

void CanvasViewCore::stillSpilled(const Uuid& id, unsigned generation, bool kept) {
    if (generation != m_spillGeneration) return;
    --m_spillsInFlight;
    auto entry = m_spilledStills.find(id);
    auto still = m_thumbnails.find(id);
    if (entry == m_spilledStills.end() || !entry->second.writing || still == m_thumbnails.end()) {
        scheduleStillBudgetCheck();
        return;
    }
    entry->second.writing = false;
    if (!kept) {
        m_spilledStills.erase(entry);
        m_spillingUnavailable = true;
        scheduleStillBudgetCheck();
        return;
    }
    entry->second.onDisk = true;
    // The still may have been given a new picture meanwhile, or be needed
    // again: it gives up only the picture written, and only while it may.
    std::shared_ptr<const StillImage> shown = still->second->storedImage();
    auto item = pageItem(id);
    bool visible = item && intersects(screenRect(*item), visibleViewport());
    if (shown && shown == entry->second.written.lock() && !visible && !stillsKeptInMemory().contains(id)) {
        still->second->spilledPixelDimension = still->second->imageMaximumPixelDimension();
        still->second->setImage(nullptr);
    }
    scheduleStillBudgetCheck();
}

void CanvasViewCore::restoreSpilledStill(const Uuid& id) {
    auto entry = m_spilledStills.find(id);
    auto still = m_thumbnails.find(id);
    if (entry == m_spilledStills.end() || still == m_thumbnails.end() || !entry->second.onDisk ||
        entry->second.restoring || still->second->storedImage())
        return;
    entry->second.restoring = true;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_surface.restoreSpilledStill(
        id, static_cast<int>(still->second->maximumPixelDimension()),
        [weak, id, generation = m_spillGeneration](std::shared_ptr<const StillImage> image) {
            if (auto self = weak.lock()) self->spilledStillRestored(id, generation, std::move(image));
        });
}

void CanvasViewCore::spilledStillRestored(const Uuid& id, unsigned generation,
                                          std::shared_ptr<const StillImage> image) {
    if (generation != m_spillGeneration) return;
    auto entry = m_spilledStills.find(id);
    auto still = m_thumbnails.find(id);
    if (entry == m_spilledStills.end() || still == m_thumbnails.end()) return;
    entry->second.restoring = false;
    // A picture that came meanwhile is newer than the one on disk.
    if (still->second->storedImage()) {
        dropSpilledStill(id);
        return;
    }
    if (!image) {
        // The copy is lost: the item is rendered again, as one never captured.
        dropSpilledStill(id);
        still->second->capturedPixelLimit = 0;
        if (auto item = pageItem(id); item && isComponent(*item)) m_componentRefreshIDs.insert(id);
        scheduleThumbnailReconcile();
        return;
    }
    still->second->spilledPixelDimension = 0;
    still->second->setImage(std::move(image));
    entry->second.written = still->second->storedImage();
    scheduleStillBudgetCheck();
}

void CanvasViewCore::dropSpilledStill(const Uuid& id) {
    if (auto still = m_thumbnails.find(id); still != m_thumbnails.end())
        still->second->spilledPixelDimension = 0;
    if (m_spilledStills.erase(id)) m_surface.forgetSpilledStill(id);
}

void CanvasViewCore::resetSpilledStills() {
    for (auto& [id, still] : m_thumbnails)
        still->spilledPixelDimension = 0;
    m_spilledStills.clear();
    m_spillsInFlight = 0;
    ++m_spillGeneration;
    m_stillBudgetTask.cancel();
    m_surface.forgetSpilledStill(std::nullopt);
}

} // namespace morvex
