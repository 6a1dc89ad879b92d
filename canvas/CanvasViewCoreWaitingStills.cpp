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
    std::vector<StoredPictureLoad> firstPictures;
    std::size_t made = 0;

    // The model's items are walked in order from where the last turn left
    // off; a change to them may have moved every item, so the walk starts over.
    const std::vector<CanvasNode>& all = m_model.allItems();
    // A turn takes a few milliseconds at most, as the machine goes. Each
    // still goes into the maps at once: into maps this large, that is most
    // of a still's cost, and the turn's time must count it.
    auto turnEnds = std::chrono::steady_clock::now() + kWaitingStillsTurn;
    if (m_waitingStillsCursor.revision != m_model.revision()) m_waitingStillsCursor = {m_model.revision(), 0};
    std::size_t& next = m_waitingStillsCursor.index;
    for (; next < all.size() && made < kStillsMadePerTurn; ++next) {
        if (made % 16 == 15 && std::chrono::steady_clock::now() > turnEnds) break;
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
        ThumbnailIdentity identity = stillIdentity(item, inputs);
        startStillAfresh(item, identity.pictureFingerprint, still, component, true, limit, firstPictures);
        attachNodeView(*still);
        m_waitingStillsNeedAPass = m_waitingStillsNeedAPass || (component ? m_componentCaptureTurnsLeftOver &&
                                                                                !noticeHoldsCaptureBack(item)
                                                                          : m_htmlCaptureTurnsLeftOver);
        m_thumbnailKeys.emplace(item.id, std::move(identity.key));
        m_thumbnails.emplace(item.id, std::move(still));
        ++made;
    }
    // Walked to the end: those not found have left the page.
    if (next == all.size()) m_waitingStillIDs = UuidSet();
    loadStoredPictures(firstPictures);

    if (!m_waitingStillIDs.empty()) return postWaitingStillsTurn();
    // The stills came in above every item: in a turn of its own, as it walks
    // the whole page, they take their places in the page's order, and a
    // pass may then capture them.
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_waitingStillsOrdering = m_queue.postAfter(std::chrono::milliseconds(1), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->syncItemStacking(*self->pageItems());
        if (self->m_waitingStillsNeedAPass) self->scheduleThumbnailReconcile();
        self->m_waitingStillsNeedAPass = false;
    });
}

} // namespace morvex
