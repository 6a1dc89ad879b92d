/*
 * Captures the page of one item by forcing it live under a counted lease. A request waits its turn
 * while another item holds a lease, then takes its own, reloads to get the item mounted and hands
 * the view to m_storyDesignPageCapture. The document's id travels along from the first call, so a
 * switch of documents at any later step ends the request as cancelled.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

#include <algorithm>

namespace morvex {
namespace {

Error itemGone() {
    return Error{"The frame is no longer on the canvas.", "noSuchItem"};
}

Error captureCancelled() {
    return Error{"The capture stopped because the canvas changed.", std::string(kStoryCaptureCancelled)};
}

} // namespace

void CanvasViewCore::captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done) {
    if (!pageItem(itemID)) return done(std::unexpected(itemGone()));
    takeCaptureTurn(itemID, m_model.documentID(), std::move(done));
}

void CanvasViewCore::takeCaptureTurn(const Uuid& id, const Uuid& documentID,
                                     std::function<void(Result<std::string>)> done) {
    // Checked at each poll as well, since a waiting request enters here again.
    if (m_model.documentID() != documentID) return done(std::unexpected(captureCancelled()));
    // Leases on the same item do not block, so two captures of it may overlap.
    bool otherItemCaptured = std::any_of(m_componentCaptureLeases.begin(), m_componentCaptureLeases.end(),
                                         [&](const auto& lease) { return lease.first != id; });
    if (otherItemCaptured) {
        // Only one item is forced live for captures at a time.
        int key = m_nextCaptureTurnWait++;
        std::weak_ptr<CanvasViewCore> weak = weak_from_this();
        m_captureTurnWaits[key] = m_queue.postAfter(
            kCaptureTurnPoll, [weak, key, id, documentID, done = std::move(done)]() mutable {
                auto self = weak.lock();
                if (!self) return done(std::unexpected(captureCancelled()));
                // This wait is over; if the turn is still taken, the next call files a new one
                // under another key.
                self->m_captureTurnWaits.erase(key);
                self->takeCaptureTurn(id, documentID, std::move(done));
            });
        return;
    }
    // The lease must stand before the reload, whose pass could otherwise leave the item a still
    // with no view to capture.
    ++m_componentCaptureLeases[id];
    reload();
    auto mounted = m_artboards.find(id);
    if (mounted == m_artboards.end() || !m_storyDesignPageCapture) {
        releaseCaptureLease(id, documentID);
        return done(std::unexpected(itemGone()));
    }
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    std::weak_ptr<CanvasFrameView> capturedView = mounted->second;
    m_storyDesignPageCapture(*mounted->second, [weak, id, documentID, capturedView,
                                                done = std::move(done)](Result<std::string> html) {
        auto self = weak.lock();
        if (!self) return done(std::unexpected(captureCancelled()));
        // Released ahead of the checks below, so a cancelled capture gives up its turn too.
        self->releaseCaptureLease(id, documentID);
        auto view = capturedView.lock();
        auto mounted = self->m_artboards.find(id);
        // A page that was replaced meanwhile may show something else.
        if (self->m_model.documentID() != documentID || !view || mounted == self->m_artboards.end() ||
            mounted->second != view)
            return done(std::unexpected(captureCancelled()));
        done(std::move(html));
    });
}

void CanvasViewCore::releaseCaptureLease(const Uuid& id, const Uuid& documentID) {
    // Switching documents already dropped every lease.
    if (m_model.documentID() != documentID) return;
    // With two captures running, the first release leaves a count of 1 and the item live; the
    // second erases the entry, which is what waiting items look for.
    auto lease = m_componentCaptureLeases.find(id);
    if (lease != m_componentCaptureLeases.end() && --lease->second <= 0)
        m_componentCaptureLeases.erase(lease);
    // The item returns to whatever form the budgets give it.
    scheduleComponentDetailRefresh(false);
    scheduleThumbnailReconcile();
}

} // namespace morvex
