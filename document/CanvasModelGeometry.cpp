/*
 * Moves, sizes, restacks and arranges the items of the selected page. Single frame edits meet in
 * updateFrame, which clamps the values, marks the document dirty, tells the owner and schedules a
 * delayed snapshot of the frames; viewport presets, restacking and layouts end in noteChange
 * instead. Measuring a story takes two calls: requestStorySize stores a token in
 * m_pendingStorySizes, and applyStorySize accepts a size only with that token. A frame set by hand
 * or a preset in between drops the token, so a late measurement cannot undo it.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/GeometryMemory.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

constexpr double kLayoutOrigin = 80;

// An absent value passes, because it means "leave this side alone"; NaN and infinities fail.
bool isFiniteOrAbsent(const std::optional<double>& value) {
    return !value || std::isfinite(*value);
}

// The origin of each item, in order, for arranging `page`.
std::vector<CanvasPoint> layoutOrigins(const std::vector<CanvasNode>& page, std::string_view direction,
                                       double gap, std::optional<int> columns) {
    std::vector<CanvasPoint> origins;
    origins.reserve(page.size());
    // Any direction other than "vertical" and "grid" falls through to the last branch and gives a
    // single row.
    if (direction == "vertical") {
        double y = kLayoutOrigin;
        for (const auto& item : page) {
            origins.push_back({kLayoutOrigin, y});
            y += item.height + gap;
        }
    } else if (direction == "grid") {
        // Without a column count the grid is roughly square: 5 items give sqrt(5) = 2.24, rounded
        // up to 3 columns, so rows of 3 and 2.
        int count =
            columns.value_or(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(page.size())))));
        // Zero or negative counts become one column. Zero would divide by zero below, and a
        // negative number would turn into a huge unsigned one.
        const std::size_t across = count < 2 ? 1 : static_cast<std::size_t>(count);
        double widest = 0;
        double tallest = 0;
        for (const auto& item : page) {
            widest = std::max(widest, item.width);
            tallest = std::max(tallest, item.height);
        }
        // All cells share the size of the widest and tallest item, so mixed sizes cannot overlap
        // when the gap is not negative. With widest 200, gap 20 and 3 columns, item 4 sits in
        // column 1, row 1, at x = 1 * 220 + 80 = 300.
        const double cellWidth = widest + gap;
        const double cellHeight = tallest + gap;
        for (std::size_t k = 0; k < page.size(); ++k)
            origins.push_back({static_cast<double>(k % across) * cellWidth + kLayoutOrigin,
                               static_cast<double>(k / across) * cellHeight + kLayoutOrigin});
    } else {
        double x = kLayoutOrigin;
        for (const auto& item : page) {
            origins.push_back({x, kLayoutOrigin});
            x += item.width + gap;
        }
    }
    return origins;
}

} // namespace

// Absent fields keep their value, but one non-finite field rejects the whole update, so a frame is
// never half applied.
void CanvasModel::updateFrame(const Uuid& id, const FrameUpdate& frame) {
    if (!isFiniteOrAbsent(frame.x) || !isFiniteOrAbsent(frame.y) || !isFiniteOrAbsent(frame.width) ||
        !isFiniteOrAbsent(frame.height))
        return;
    // The id may live inside an item that an owner's callback replaces.
    const Uuid itemID = id;
    CanvasNode* item = selectedItem(itemID);
    if (!item) return;

    // A size set by hand wins over any measurement still on its way.
    if (frame.width || frame.height) m_pendingStorySizes.erase(itemID);
    if (frame.x) item->x = drawableCoordinate(*frame.x);
    if (frame.y) item->y = drawableCoordinate(*frame.y);
    if (frame.width) item->width = clampedItemSide(*frame.width);
    if (frame.height) item->height = clampedItemSide(*frame.height);

    // The dirty flag is set here rather than through noteChange; the journal entry follows when
    // the scheduled snapshot is written.
    if (!m_suppressAutosave) m_isDirty = true;
    // Called after all fields are written. The callback may replace items, so `item` must not be
    // used below this line.
    if (onGeometryChange) onGeometryChange(itemID);
    schedulePersistGeometrySnapshot();
}

void CanvasModel::setNodeWorldFrame(const Uuid& id, const CanvasRect& frame) {
    if (!isFinite(frame)) return;
    CanvasRect rect = standardized(frame);
    // All four fields are given, so a pure move through this method also cancels a pending story
    // measurement.
    updateFrame(id, {rect.x, rect.y, rect.width, rect.height});
}

// Without a preset the stored viewport is cleared and the item keeps its present size.
void CanvasModel::applyViewport(const Uuid& id, const std::optional<ViewportPreset>& preset) {
    if (preset && !(std::isfinite(preset->width) && std::isfinite(preset->height))) return;
    const Uuid itemID = id;
    CanvasNode* item = selectedItem(itemID);
    if (!item) return;

    std::optional<std::string> viewport = preset ? std::optional(preset->id) : std::nullopt;
    // Only stories and local component pages carry a viewport. Other items leave through the last
    // branch before their size or pending measurement is touched.
    if (auto* story = std::get_if<StoryArtboardContent>(&item->content))
        story->viewport = std::move(viewport);
    else if (auto* page = std::get_if<LiveDesignPageContent>(&item->content); page && isLocalComponent(*item))
        page->viewport = std::move(viewport);
    else
        return;

    // Dropped even when the preset is being cleared, so an older measurement cannot resize the
    // item afterwards.
    m_pendingStorySizes.erase(itemID);
    if (preset) {
        item->width = clampedItemSide(preset->width);
        item->height = clampedItemSide(preset->height);
    }
    noteChange();
}

void CanvasModel::requestStorySize(const Uuid& id) {
    const CanvasNode* item = selectedItem(id);
    if (!item || !isStorySizeEligible(*item)) return;
    // A fresh token outdates any measurement made for an earlier request.
    m_pendingStorySizes[item->id] = Uuid::random();
    // No frame has changed yet, so listeners are called directly and noteChange is left out.
    if (onChange) onChange();
}

// Takes a measured size only if `request` is still the latest token for the item; a reply to a
// superseded request is ignored.
void CanvasModel::applyStorySize(const Uuid& id, const Uuid& request, CanvasSize size) {
    if (!size.isFinite()) return;
    const Uuid itemID = id;
    auto pending = m_pendingStorySizes.find(itemID);
    if (pending == m_pendingStorySizes.end() || pending->second != request) return;
    const CanvasNode* item = selectedItem(itemID);
    // The token stays in place on this exit, so the same measurement can still be applied once the
    // item is on the selected page and eligible.
    if (!item || !isStorySizeEligible(*item)) return;
    // Must come before updateFrame, which erases the same key and would leave `pending` dangling.
    m_pendingStorySizes.erase(pending);
    updateFrame(itemID, {.width = size.width, .height = size.height});
}

// Later in the list means further in front. Chosen items keep their order among themselves in all
// four moves.
void CanvasModel::reorderItems(const std::set<Uuid>& ids, StackMove move) {
    if (ids.empty()) return;
    const auto page = items();
    auto reordered = page;
    auto chosen = [&](const CanvasNode& item) { return ids.contains(item.id); };
    switch (move) {
    case StackMove::forward:
        // Walks from the front so each item moves at most one step: with A and B chosen, A B C D
        // becomes A C B D, then C A B D. Walking the other way would carry a chosen item all the
        // way to the front.
        for (std::size_t i = reordered.size(); i-- > 1;)
            if (chosen(reordered[i - 1]) && !chosen(reordered[i])) std::swap(reordered[i - 1], reordered[i]);
        break;
    case StackMove::backward:
        // The mirror of the forward case: with C and D chosen, A B C D becomes A C B D, then A C D
        // B. A chosen item directly behind another chosen one blocks it, so a block at the back
        // stays put.
        for (std::size_t i = 1; i < reordered.size(); ++i)
            if (chosen(reordered[i]) && !chosen(reordered[i - 1])) std::swap(reordered[i - 1], reordered[i]);
        break;
    case StackMove::toFront:
        std::stable_partition(reordered.begin(), reordered.end(),
                              [&](const auto& item) { return !chosen(item); });
        break;
    case StackMove::toBack:
        std::stable_partition(reordered.begin(), reordered.end(), chosen);
        break;
    }
    bool unchanged = std::equal(page.begin(), page.end(), reordered.begin(), reordered.end(),
                                [](const CanvasNode& a, const CanvasNode& b) { return a.id == b.id; });
    // Moving something to the front that is already there records no change.
    if (unchanged) return;
    setItems(std::move(reordered));
    noteChange();
}

void CanvasModel::layout(std::string_view direction, double gap, std::optional<int> columns) {
    if (!std::isfinite(gap)) return;
    const auto page = items();
    if (page.empty()) return;
    const auto origins = layoutOrigins(page, direction, gap, columns);
    // Huge items can push a sum past the largest double.
    if (!std::all_of(origins.begin(), origins.end(), [](const CanvasPoint& p) { return p.isFinite(); }))
        return;

    // `k` counts only items of the selected page. This relies on items() listing the same items in
    // the order of m_allItems; otherwise an item would get another's origin or `k` would run past
    // the end.
    std::size_t k = 0;
    for (auto& item : m_allItems) {
        if (resolvedPageID(item) != m_selectedPageID) continue;
        // A long row of wide items would reach beyond what the canvas draws.
        item.x = drawableCoordinate(origins[k].x);
        item.y = drawableCoordinate(origins[k].y);
        ++k;
    }
    noteChange();
}

void CanvasModel::schedulePersistGeometrySnapshot() {
    if (!m_fileURL) return;
    // The task captures a bare `this`, so it must not run once the model is gone.
    m_geometryPersistTask =
        m_queue.postAfter(std::chrono::milliseconds(250), [this] { persistGeometrySnapshot(); });
}

void CanvasModel::persistGeometrySnapshot() {
    // A direct call makes the waiting timer needless, so it is cancelled to avoid a second write.
    m_geometryPersistTask.cancel();
    // Checked again because the file may have been unset while the timer was waiting.
    if (!m_fileURL) return;
    // The journal is never behind the kept frames, so a recovery can trust it over them.
    journalChange();
    // Qualified because the member of the same name hides the free function.
    morvex::persistGeometrySnapshot(*m_fileURL, m_documentID, items());
}

void CanvasModel::restoreGeometrySnapshotIfCurrent(const std::filesystem::path& file) {
    auto snapshot = currentGeometrySnapshot(file, m_documentID);
    if (!snapshot) return;
    // The loop writes to m_allItems directly, without selectedItem, so the mutation has to be
    // noted here.
    noteMutation();
    for (auto& item : m_allItems)
        if (resolvedPageID(item) == m_selectedPageID) applyGeometrySnapshot(*snapshot, item);
}

} // namespace morvex
