#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/StillPassInputs.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <chrono>

namespace morvex {
namespace {

constexpr auto kWaitingStillsTurn = std::chrono::milliseconds(6);

} // namespace

void CanvasViewCore::waitForStills(std::vector<Uuid> ids) {
    m_waitingStillIDs = UuidSet(ids);
    m_waitingStillsCursor = {};
    if (m_waitingStillIDs.empty()) {
        m_waitingStillsTask.cancel();
        m_waitingStillsNeedAPass = false;
        return;
    }
    if (!m_waitingStillsTask.isActive()) postWaitingStillsTurn();
}

void CanvasViewCore::postWaitingStillsTurn() {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    // Not at once: the window draws only when no other work is ready, and
    // back-to-back turns would hold its frames off till the last still.
    m_waitingStillsTask = m_queue.postAfter(std::chrono::milliseconds(1), [weak] {
        if (auto self = weak.lock()) self->makeWaitingStills();
    });
}

void CanvasViewCore::makeWaitingStills() {
    if (m_waitingStillIDs.empty() || !m_stillPassInputs) return;
    const StillPassInputs& inputs = *m_stillPassInputs;
    ThumbnailPixelLimits limits = pixelLimits();
    std::vector<std::pair<Uuid, std::shared_ptr<CanvasStillView>>> made;
    std::vector<std::pair<Uuid, std::string>> keys;
    std::vector<StoredPictureLoad> firstPictures;
    made.reserve(kStillsMadePerTurn);
    keys.reserve(kStillsMadePerTurn);

    // The model's items are walked in order from where the last turn left
    // off; a change to them may have moved every item, so the walk starts over.
    const std::vector<CanvasNode>& all = m_model.allItems();
    // A turn takes about a frame's worth of work at most, as the machine goes.
    auto turnEnds = std::chrono::steady_clock::now() + kWaitingStillsTurn;
    if (m_waitingStillsCursor.revision != m_model.revision()) m_waitingStillsCursor = {m_model.revision(), 0};
    std::size_t& next = m_waitingStillsCursor.index;
    for (; next < all.size() && made.size() < kStillsMadePerTurn; ++next) {
        if (made.size() % 64 == 63 && std::chrono::steady_clock::now() > turnEnds) break;
        const CanvasNode& item = all[next];
        if (!m_waitingStillIDs.erase(item.id) || m_thumbnails.contains(item.id)) continue;
        std::shared_ptr<CanvasStillView> still = makeStill(item);
        if (!still) {
            // It should run live, which a pass decides; none waits for its still again.
            m_surfaceMakesNoStills = true;
            m_waitingStillsNeedAPass = true;
            continue;
        }
        bool component = isComponent(item);
        CanvasRect rect = screenRect(item);
        double limit = component ? limits.componentThumbnailPixelLimit(item, rect)
                                 : limits.htmlThumbnailPixelLimit(item, rect);
        still->setMaximumPixelDimension(limit);
        still->setSelected(m_selectedNodeIDs.contains(item.id));
        startStillAfresh(item.id, still, component, true, limit, firstPictures);
        attachNodeView(*still);
        m_waitingStillsNeedAPass = m_waitingStillsNeedAPass || (component ? m_componentCaptureTurnsLeftOver &&
                                                                                !noticeHoldsCaptureBack(item)
                                                                          : m_htmlCaptureTurnsLeftOver);
        keys.emplace_back(item.id, stillKey(item, inputs));
        made.emplace_back(item.id, std::move(still));
    }
    // Walked to the end: those not found have left the page.
    if (next == all.size()) m_waitingStillIDs = UuidSet();
    m_thumbnails.emplaceMany(std::move(made));
    m_thumbnailKeys.emplaceMany(std::move(keys));
    loadStoredPictures(firstPictures);

    if (!m_waitingStillIDs.empty()) return postWaitingStillsTurn();
    // The last stills came in above every item: they take their places in
    // the page's order, and a pass may now capture them.
    syncItemStacking(*pageItems());
    if (m_waitingStillsNeedAPass) scheduleThumbnailReconcile();
    m_waitingStillsNeedAPass = false;
}

} // namespace morvex
