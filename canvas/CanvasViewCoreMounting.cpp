/*
 * Keeps the views on the canvas in step with the page's items. A reload runs one measured pass: a
 * full one while the document is presented and the application is not suspended, a reduced one
 * otherwise. The full pass has reconcileThumbnails settle which items are stills, then gives the
 * others live views in m_artboards and unmounts what is no longer wanted. Passes can re-enter one
 * another, so they hold the item list and copy sets and ids before changing the maps. Comments,
 * stacking order and cached captures are kept per item alongside the views.
 */
#include "canvas/CanvasStacking.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/CommentSyncKey.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/DestroyedAside.h"
#include "platform/Logger.h"
#include "platform/UuidSet.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace morvex {
namespace {

bool isWebPageOrHTML(const CanvasNode& item) {
    auto kind = contentKind(item.content);
    return kind == CanvasNode::ContentKind::webpage || kind == CanvasNode::ContentKind::html;
}

// The ids found in exactly one of the sets: {1, 2} and {2, 3} give {1, 3}.
std::set<Uuid> symmetricDifference(const std::set<Uuid>& a, const std::set<Uuid>& b) {
    std::set<Uuid> result;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                  std::inserter(result, result.end()));
    return result;
}

} // namespace

// Inside a batch the pass is only noted in m_reloadPending, so several changes need not each run
// one.
void CanvasViewCore::reload() {
    if (m_reloadBatchDepth > 0) {
        m_reloadPending = true;
        return;
    }
    m_performance.measure("reload", [&] { reloadMeasured(); });
}

// A document with at most kStillsMadeAtOnce items is reloaded within the call. A larger one waits
// for a frame, and waits again for as long as the model is saving.
void CanvasViewCore::reloadAfterAFrameWhenLarge() {
    if (m_model.allItems().size() <= kStillsMadeAtOnce) return reload();
    if (m_thumbnailDocumentID != m_model.documentID()) resetDocumentCaches();
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    // Keeping the handle lets reloadMeasured cancel this, so a pass made sooner stands in for the
    // delayed one.
    m_reloadAfterFrame = m_queue.postAfterFrame([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Another file is being read to replace the page: the page is made
        // only if it stays.
        if (self->m_model.isOpening()) {
            // openingEnded posts the owed pass, unless a pass made before then has cleared the
            // flag.
            self->m_passOwedToOpening = true;
            return;
        }
        // The page goes to disk on the save worker (an agent saving what it
        // just opened): the save's answer, due on this thread, comes before
        // the pass, and the pass is not made at all if another file is
        // opened meanwhile.
        if (self->m_model.isSaving()) return self->reloadAfterAFrameWhenLarge();
        self->reload();
    });
}

void CanvasViewCore::openingEnded() {
    if (std::exchange(m_passOwedToOpening, false)) reloadAfterAFrameWhenLarge();
}

void CanvasViewCore::reloadMeasured() {
    m_reloadAfterFrame.cancel();
    m_passOwedToOpening = false;
    updateCanvasGrid();
    // Held for the pass: passes re-enter this one (ending play mode, clearing
    // the selection), and each must see the page as it then is.
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    if (m_isDocumentPresented && m_applicationActivity != ApplicationActivity::suspended)
        fullPass(items);
    else
        reducedPass(items);
}

// Serves a document out of sight or a suspended application. It keeps views that are selected,
// playing, in interaction or leased for a capture, and unmounts the rest. Leased items on the page
// even get a view made for them, so a capture can go on unseen.
void CanvasViewCore::reducedPass(const std::vector<CanvasNode>& items) {
    bool suspended = m_applicationActivity == ApplicationActivity::suspended;
    if (suspended)
        for (auto& [id, still] : m_thumbnails)
            still->setHidden(false);
    std::set<Uuid> pageIDs;
    for (const auto& item : items)
        pageIDs.insert(item.id);
    std::set<Uuid> protectedIDs = m_selectedNodeIDs;
    protectedIDs.merge(interactionOwnedIDs());
    if (m_playingItemID) protectedIDs.insert(*m_playingItemID);
    for (const auto& [id, count] : m_componentCaptureLeases)
        protectedIDs.insert(id);
    // The ids are copied first because unmount erases from m_artboards, which would break a loop
    // over it.
    std::vector<Uuid> mounted;
    for (const auto& [id, view] : m_artboards)
        mounted.push_back(id);
    for (const auto& id : mounted)
        if (!pageIDs.contains(id) || !protectedIDs.contains(id)) unmount(id);

    auto baseURL = designSystemBaseURL();
    std::vector<Uuid> leased;
    for (const auto& [id, count] : m_componentCaptureLeases)
        leased.push_back(id);
    for (const auto& id : leased) {
        auto item =
            std::find_if(items.begin(), items.end(), [&](const CanvasNode& node) { return node.id == id; });
        if (item == items.end()) continue;
        std::shared_ptr<CanvasFrameView> view;
        if (auto found = m_artboards.find(id); found != m_artboards.end()) {
            view = found->second;
        } else {
            view = makePreviewFrameView(*item);
            m_artboards[id] = view;
            attachNodeView(*view);
        }
        // A leased view has to run even while the others are suspended below.
        view->setPreviewSuspended(false, nullptr);
        configureArtboard(*view, *item, baseURL, true);
    }
    if (suspended) {
        for (auto& [id, view] : m_artboards) {
            if (holdsCaptureLease(id)) continue;
            auto still = m_thumbnails.find(id);
            view->setPreviewSuspended(true,
                                      still == m_thumbnails.end() ? nullptr : still->second->storedImage());
        }
    }
    std::vector<Uuid> stills;
    for (const auto& [id, still] : m_thumbnails)
        stills.push_back(id);
    for (const auto& id : stills)
        if (!pageIDs.contains(id)) forgetStill(id);
    // With this set empty, the next full pass sees the frames it makes live as flipped, and so
    // configures their views even when nothing else about them changed.
    m_viewportLiveFrameIDs.clear();
    m_rasterizedFrameIDs.clear();
    waitForStills({});
    m_retainedComponentIDs.clear();
    // A tab out of sight would hold a second page for as long as it stays so.
    destroyHeldAside(std::move(m_keyedPage));
}

void CanvasViewCore::fullPass(const std::vector<CanvasNode>& items) {
    // Copied before reconcileThumbnails, which can change the set; comparing the two afterwards
    // shows which frames went live or stopped being so.
    std::set<Uuid> previousLive = m_viewportLiveFrameIDs;
    // A copy: a pass that re-enters this one makes the set anew.
    UuidSet stillIDs = reconcileThumbnails(items);
    std::set<Uuid> flipped = symmetricDifference(previousLive, m_viewportLiveFrameIDs);
    std::set<Uuid> live;
    for (const auto& item : items)
        if (!stillIDs.contains(item.id)) live.insert(item.id);

    if (m_playingItemID && !live.contains(*m_playingItemID)) {
        // Ending play mode runs a pass of its own over the page as it now is;
        // going on with this one would undo what that pass decided.
        setPlayingItem(std::nullopt);
        return;
    }

    // With live items {1, 2} and mounted views {2, 3}, inserted ends as {1} and removed as {3}.
    // When both end empty the pass is not structural.
    std::set<Uuid> inserted = live, removed;
    for (const auto& [id, view] : m_artboards) {
        inserted.erase(id);
        if (!live.contains(id)) removed.insert(id);
    }
    bool structural = !inserted.empty() || !removed.empty();
    m_lastReconcile = {items.size(), inserted.size(), removed.size()};
    logInfo("CanvasInvalidation", "canvas reconcile items=" + std::to_string(items.size()) +
                                      " inserted=" + std::to_string(inserted.size()) +
                                      " removed=" + std::to_string(removed.size()));

    // unmount gives back the place a view took, so a structural pass can redraw just those areas
    // instead of the whole surface.
    std::vector<CanvasRect> vacated;
    for (const auto& id : removed)
        if (auto frame = unmount(id)) vacated.push_back(*frame);

    auto baseURL = designSystemBaseURL();
    for (const auto& item : items) {
        if (stillIDs.contains(item.id)) continue;
        std::shared_ptr<CanvasFrameView> view;
        if (auto found = m_artboards.find(item.id); found != m_artboards.end()) view = found->second;
        // A view that is selected, playing, leased or in interaction is not replaced, since a new
        // view would lose what is going on in it. The block after this one makes the replacement.
        if (view && m_htmlComponentPreviewsEnabled && m_viewportLiveFrameIDs.contains(item.id) &&
            m_componentHTMLCache.contains(item.id) && view->isSnapshotWorker() &&
            !m_selectedNodeIDs.contains(item.id) && m_playingItemID != item.id &&
            !holdsCaptureLease(item.id) && !view->ownsInteraction()) {
            // The worker's capture is in: a view that shows the captured markup replaces it.
            unmount(item.id);
            view.reset();
        }
        if (!view) {
            view = makePreviewFrameView(item);
            attachNodeView(*view);
            m_artboards[item.id] = view;
            configureArtboard(*view, item, baseURL, true);
            continue;
        }
        // A structural pass leaves a web page or HTML view alone when its size is the same and it
        // did not flip; a pass in which no view comes or goes configures them again.
        bool unchanged = structural && view->logicalSize == CanvasSize{item.width, item.height} &&
                         !flipped.contains(item.id) && isWebPageOrHTML(item);
        if (!unchanged) configureArtboard(*view, item, baseURL, true);
    }

    // Clearing the selection can run a pass of its own, so the steps after this look views up by
    // id instead of relying on those found above.
    if (m_selectedID && std::none_of(items.begin(), items.end(),
                                     [&](const CanvasNode& item) { return item.id == *m_selectedID; }))
        select(std::nullopt, true);

    // Views change places only as they come and go or the page changes.
    if (structural || !m_stillsReusedByLastReconcile) syncItemStacking(items);
    m_surface.floatingComments().setFrame(commentsPanelFrame());
    syncFloatingCommentsIfNeeded(items);

    for (const auto& id : inserted)
        if (auto view = m_artboards.find(id); view != m_artboards.end()) view->second->raiseCommentOverlays();
    if (structural) {
        for (const auto& frame : vacated)
            if (frame.width > 0 && frame.height > 0) m_surface.setNeedsDisplay(frame);
    } else {
        for (auto& [id, view] : m_artboards)
            view->raiseCommentOverlays();
        m_surface.setNeedsDisplay(std::nullopt);
    }
    m_surface.setNeedsPlacement();
}

// An entry with a count of 0 is not a lease.
bool CanvasViewCore::holdsCaptureLease(const Uuid& id) const {
    auto lease = m_componentCaptureLeases.find(id);
    return lease != m_componentCaptureLeases.end() && lease->second != 0;
}

std::set<Uuid> CanvasViewCore::interactionOwnedIDs() const {
    std::set<Uuid> owned;
    for (const auto& [id, view] : m_artboards)
        if (view->ownsInteraction()) owned.insert(id);
    return owned;
}

void CanvasViewCore::attachNodeView(CanvasSubview& view) {
    if (!m_surface.containsSubview(view)) m_surface.insertSubview(view, m_surface.floatingComments());
}

// The view leaves the map before it is released and removed, so code called from those steps no
// longer finds it. Returns the frame it had, or nothing if the item was not mounted.
std::optional<CanvasRect> CanvasViewCore::unmount(const Uuid& id) {
    auto found = m_artboards.find(id);
    if (found == m_artboards.end()) return std::nullopt;
    std::shared_ptr<CanvasFrameView> view = std::move(found->second);
    m_artboards.erase(found);
    CanvasRect frame = view->frame();
    view->releaseWebViewForReuse();
    m_surface.removeSubview(*view);
    // Without its key the item counts as new, so the next view for it gets its comment callbacks
    // in syncComments.
    m_commentSyncKeys.erase(id);
    return frame;
}

// Replaces the item's still and takes the old one off the surface. The frame is set here rather
// than left to the next pass; for an item not on the page it is left as it was.
void CanvasViewCore::setStillView(const Uuid& id, std::shared_ptr<CanvasStillView> view) {
    if (auto old = m_thumbnails.find(id); old != m_thumbnails.end()) m_surface.removeSubview(*old->second);
    attachNodeView(*view);
    installStillCallbacks(*view, id);
    if (auto item = pageItem(id)) view->setFrame(screenRect(*item));
    m_thumbnails[id] = std::move(view);
    // Made outside a pass: the next one places and ranks the stills again.
    m_stillPassInputs.reset();
}

// Clears what is kept under this id: the still, its key, cached markup, retries and pending work.
// A new cache keyed by item id needs a line here, or its entry outlives the item.
void CanvasViewCore::forgetStill(const Uuid& id) {
    dropSpilledStill(id);
    m_surface.forgetStoredPictureSize(id);
    if (auto still = m_thumbnails.find(id); still != m_thumbnails.end()) {
        m_surface.removeSubview(*still->second);
        m_thumbnails.erase(still);
    }
    m_thumbnailKeys.erase(id);
    m_componentHTMLCache.remove(id);
    m_pendingComponentImages.erase(id);
    m_componentRetries.erase(id);
    m_componentRefreshIDs.erase(id);
    m_componentLastUsed.erase(id);
    if (m_storyControlsCache) m_storyControlsCache->forget(id);
    m_metadataPriorityIDs.erase(id);
}

// The cached markup and the retry record go first, so that configuring the view does not start
// from the earlier result. An item without a mounted view is left alone.
void CanvasViewCore::retryItemPreview(const Uuid& id) {
    auto mounted = m_artboards.find(id);
    auto item = pageItem(id);
    if (mounted == m_artboards.end() || !item) return;
    m_componentHTMLCache.remove(id);
    m_componentRetries.erase(id);
    m_componentRefreshIDs.insert(id);
    std::shared_ptr<CanvasFrameView> view = mounted->second;
    view->prepareRetry();
    configureArtboard(*view, *item, designSystemBaseURL(), false);
}

// An item matches if either list names it or its story; with neither list given, every item
// matches. Matching components lose their cached markup even when they have no view, so a later
// one is not made from the old result.
void CanvasViewCore::reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& storyIDs,
                                             const std::optional<std::set<Uuid>>& itemIDs) {
    auto baseURL = designSystemBaseURL();
    // Held: configuring a view may change the model's list.
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    for (const auto& item : items) {
        const std::string* storyID = nullptr;
        if (const auto* story = storyContent(item))
            storyID = &story->storyID;
        else if (const auto* page = designPageContent(item))
            storyID = &page->storyID;
        bool matches = (!storyIDs && !itemIDs) || (itemIDs && itemIDs->contains(item.id)) ||
                       (storyIDs && storyID && storyIDs->contains(*storyID));
        if (!matches) continue;
        bool component = storyID != nullptr;
        if (component) {
            m_componentHTMLCache.remove(item.id);
            m_componentRetries.erase(item.id);
            m_componentRefreshIDs.insert(item.id);
        }
        auto mounted = m_artboards.find(item.id);
        if (mounted == m_artboards.end() || htmlContent(item)) continue;
        std::shared_ptr<CanvasFrameView> view = mounted->second;
        view->prepareRetry();
        // A component view that is not in use is left to the reconcile scheduled below; other
        // views are configured at once.
        bool leftToReconcile = m_htmlComponentPreviewsEnabled && component &&
                               !m_selectedNodeIDs.contains(item.id) && m_playingItemID != item.id &&
                               !holdsCaptureLease(item.id) && !view->ownsInteraction();
        if (!leftToReconcile) configureArtboard(*view, item, baseURL, false);
    }
    scheduleThumbnailReconcile();
}

std::optional<std::filesystem::path> CanvasViewCore::designSystemBaseURL() const {
    if (!m_model.workspace()) return std::nullopt;
    return storybookRootURL(*m_model.workspace());
}

// An item's rank is its index, shared by its live view and its still, and the pass number tells
// ranks set now from those of earlier passes. The surface is reordered only when restackedSubviews
// returns an order.
void CanvasViewCore::syncItemStacking(const std::vector<CanvasNode>& items) {
    std::uint64_t pass = ++m_stackingPasses;
    for (std::size_t rank = 0; rank < items.size(); ++rank) {
        if (auto view = m_artboards.find(items[rank].id); view != m_artboards.end())
            view->second->setStackingRank(pass, rank);
        if (auto still = m_thumbnails.find(items[rank].id); still != m_thumbnails.end())
            still->second->setStackingRank(pass, rank);
    }
    auto rankOf = [pass](const CanvasSubview& view) { return view.stackingRank(pass); };
    if (auto order = restackedSubviews(m_surface.subviews(), rankOf)) m_surface.setSubviews(*order);
}

void CanvasViewCore::syncComments(const Uuid& itemID, CanvasFrameView& view) {
    std::vector<CanvasComment> comments;
    for (const auto& comment : m_model.comments())
        if (comment.itemID == itemID) comments.push_back(comment);
    std::string key = commentSyncKey(comments);
    auto known = m_commentSyncKeys.find(itemID);
    // No key yet: the view is new to the item, and hears how to report its comments.
    if (known == m_commentSyncKeys.end()) installCommentCallbacks(view);
    // A view with no recorded key goes on even when the item has no comments, so it is given the
    // empty list once.
    if (known != m_commentSyncKeys.end() && known->second == key) return;
    m_commentSyncKeys[itemID] = std::move(key);
    view.updateComments(comments);
}

// The floating comments are shown only when an open comment belongs to an item of this page;
// comments with another status or on other pages do not count.
void CanvasViewCore::syncFloatingCommentsIfNeeded(const std::vector<CanvasNode>& items) {
    // Open threads are few and the page's items many: the items are looked up among the threads.
    std::unordered_set<Uuid> commented;
    for (const auto& comment : m_model.comments())
        if (comment.status == CanvasComment::Status::open) commented.insert(comment.itemID);
    bool open = !commented.empty() && std::any_of(items.begin(), items.end(), [&](const CanvasNode& item) {
        return commented.contains(item.id);
    });
    m_surface.floatingComments().setHidden(!open);
}

} // namespace morvex
