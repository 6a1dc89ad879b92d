#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/LivePreviewSelection.h"
#include "canvas/StillPassInputs.h"
#include "canvas/ThumbnailKey.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/DestroyedAside.h"
#include "platform/UuidMap.h"
#include "platform/UuidSet.h"
#include "store/InspectorRowWarmer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace morvex {
namespace {

// What a project stylesheet is keyed by: its size and modification time, so
// an edited stylesheet changes the key without the pass reading the file.
std::string stylesheetFingerprint(const std::optional<std::filesystem::path>& root, const std::string& path) {
    if (!root) return {};
    std::error_code error;
    auto file = *root / path;
    auto size = std::filesystem::file_size(file, error);
    if (error) return {};
    auto written = std::filesystem::last_write_time(file, error);
    if (error) return {};
    return path + ":" + std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
}

} // namespace

CanvasRect CanvasViewCore::captureReach() const {
    CanvasSize bounds = m_surface.boundsSize();
    return {-kCaptureReach * bounds.width, -kCaptureReach * bounds.height,
            (1 + 2 * kCaptureReach) * bounds.width, (1 + 2 * kCaptureReach) * bounds.height};
}

ThumbnailPixelLimits CanvasViewCore::pixelLimits() const {
    return {visibleViewport(), m_surface.windowBackingScale().value_or(2), m_camera.scale,
            m_componentMemoryPressure,
            ThumbnailPixelLimits::zoomedOutFloorFor(visibleComponentCount(),
                                                    PreviewBudget::current().thumbnailBytes)};
}

std::size_t CanvasViewCore::visibleComponentCount() const {
    CanvasRect viewport = visibleViewport();
    auto& known = m_visibleComponents;
    if (known && known->revision == m_model.revision() && known->camera == m_camera &&
        known->viewport == viewport)
        return known->count;
    std::size_t count = 0;
    for (const auto& item : m_model.selectedItems())
        count += isComponent(item) && intersects(screenRect(item), viewport);
    known = VisibleComponents{m_model.revision(), m_camera, viewport, count};
    return count;
}

double CanvasViewCore::componentThumbnailPixelLimit(const CanvasNode& item) const {
    return pixelLimits().componentThumbnailPixelLimit(item, screenRect(item));
}

bool CanvasViewCore::needsHTMLThumbnail(const CanvasNode& item) const {
    auto still = m_thumbnails.find(item.id);
    return pixelLimits().needsHTMLThumbnail(item, screenRect(item),
                                            still == m_thumbnails.end() ? nullptr : still->second.get());
}

CanvasViewCore::PageIndex CanvasViewCore::pageIndex() const {
    PageIndex page;
    for (const auto& item : m_model.selectedItems())
        page.emplace(item.id, item);
    return page;
}

double CanvasViewCore::backgroundThumbnailPixelLimit(const Uuid& id, const PageIndex& page) const {
    auto item = page.find(id);
    if (item == page.end()) return pixelLimits().backgroundThumbnailPixelLimit(std::nullopt, {});
    return pixelLimits().backgroundThumbnailPixelLimit(item->second, screenRect(item->second));
}

int CanvasViewCore::recycledBrowserLimit() const {
    return PreviewBudget::current().recycledBrowserLimit(m_viewportLiveFrameIDs.size());
}

std::set<Uuid> CanvasViewCore::desiredViewportLiveFrameIDs() const {
    return desiredViewportLiveFrameIDs(*pageItems());
}

std::set<Uuid> CanvasViewCore::desiredViewportLiveFrameIDs(const std::vector<CanvasNode>& items) const {
    LivePreviewSelection selection{
        .items = items,
        .camera = m_camera,
        .previewFrames = m_workspacePreviewFrames,
        .viewport = visibleViewport(),
        .backingFactor = m_surface.windowBackingScale().value_or(2),
        .previouslyLive = m_viewportLiveFrameIDs,
        .componentPreviewsEnabled = m_htmlComponentPreviewsEnabled,
        .hasCapturedHTML = [this](const Uuid& id) { return m_componentHTMLCache.contains(id); },
        .underPressure = m_componentMemoryPressure,
        .htmlPixelBudget = PreviewBudget::current().htmlPixels,
        .presented = m_isDocumentPresented,
        .suspended = m_applicationActivity == ApplicationActivity::suspended,
    };
    return selection.liveFrameIDs();
}

void CanvasViewCore::setMemoryPressureMonitor(MemoryPressureMonitor* monitor) {
    m_memoryPressureMonitor = monitor;
    m_componentPressureSource.reset();
    listenToMemoryPressure();
}

void CanvasViewCore::listenToMemoryPressure() {
    if (m_componentPressureSource || !m_memoryPressureMonitor) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_componentPressureSource = m_memoryPressureMonitor->listen([weak](MemoryPressureLevel level) {
        if (auto self = weak.lock()) self->memoryPressureChanged(level);
    });
}

void CanvasViewCore::memoryPressureChanged(MemoryPressureLevel level) {
    if (!m_componentPressureSource) return;
    m_componentMemoryPressure = level != MemoryPressureLevel::normal;
    if (!m_componentMemoryPressure) {
        scheduleThumbnailReconcile();
        return;
    }
    if (m_inspectorRowWarmer) m_inspectorRowWarmer->removeAll(true);
    m_recycledPreviewWebViews.clear();
    m_recycledCaptureWebViews.clear();
    m_recycledStaticWebViews.clear();
    // Stills on screen keep their detail; the others shrink hard.
    double limit = level == MemoryPressureLevel::critical ? 160 : 320;
    CanvasRect viewport = visibleViewport();
    for (auto& [id, still] : m_thumbnails)
        if (!intersects(still->frame(), viewport)) still->limitPixelDimension(limit);
    reload();
}

void CanvasViewCore::resetDocumentCaches() {
    std::vector<CanvasSubview*> stills;
    stills.reserve(m_thumbnails.size());
    m_replacedStills.reserve(m_replacedStills.size() + m_thumbnails.size());
    for (auto& [id, still] : m_thumbnails) {
        stills.push_back(still.get());
        m_replacedStills.push_back(std::move(still));
    }
    m_surface.removeSubviews(stills);
    releaseReplacedStills();
    // What the maps still hold is plain data: ids, keys, emptied pointers.
    destroyAside(std::exchange(m_thumbnails, {}));
    destroyAside(std::exchange(m_thumbnailKeys, {}));
    m_surface.forgetStoredPictureSize(std::nullopt);
    m_stillPassInputs.reset();
    destroyAside(std::exchange(m_pageItemIndex, {}));
    m_indexedPage.reset();
    std::vector<Uuid> cached;
    for (const auto& [id, entry] : m_componentHTMLCache.entries())
        cached.push_back(id);
    for (const auto& id : cached)
        m_componentHTMLCache.remove(id);
    m_recycledPreviewWebViews.clear();
    m_recycledCaptureWebViews.clear();
    m_recycledStaticWebViews.clear();
    m_componentRefreshIDs.clear();
    m_componentCaptureLeases.clear();
    if (m_inspectorRowWarmer) m_inspectorRowWarmer->removeAll(false);
    m_metadataPriorityIDs.clear();
    m_componentRetries.clear();
    m_pendingComponentImages.clear();
    m_componentRetryTask.cancel();
    m_componentDetailTask.cancel();
    m_lastComponentMotion.reset();
    m_viewportLiveFrameIDs.clear();
    m_componentLastUsed.clear();
    m_retainedComponentIDs.clear();
    m_dominantComponentID.reset();
    resetSpilledStills();
    waitForStills({});
    m_surfaceMakesNoStills = false;
    m_thumbnailDocumentID = m_model.documentID();
}

void CanvasViewCore::releaseReplacedStills() {
    static constexpr std::size_t kReleasedAtOnce = 1'000;
    if (m_replacedStills.empty() || m_replacedStillsRelease.isActive()) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_replacedStillsRelease = m_queue.postAfter(std::chrono::milliseconds(0), [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto& stills = self->m_replacedStills;
        stills.resize(stills.size() - std::min(stills.size(), kReleasedAtOnce));
        if (stills.empty()) {
            stills.shrink_to_fit();
            // The page that went is freed by now, or soon on the worker.
            returnFreedMemoryAside();
        }
        self->releaseReplacedStills();
    });
}

std::shared_ptr<CanvasStillView> CanvasViewCore::makeStill(const CanvasNode& item) {
    std::shared_ptr<CanvasStillView> still = m_surface.makeStillView(item);
    if (!still) return nullptr;
    setStillChrome(*still, item);
    still->setFrame(screenRect(item));
    installStillCallbacks(*still, item.id);
    return still;
}

ThumbnailIdentity CanvasViewCore::stillIdentity(const CanvasNode& item, const StillPassInputs& inputs) const {
    std::string stylesheet;
    if (const auto* html = htmlContent(item); html && html->useDesignSystem) {
        // An item changed since the pass may name a stylesheet the pass did not read.
        auto known = inputs.stylesheets.find(html->stylesheetPath);
        stylesheet = known != inputs.stylesheets.end()
                         ? known->second
                         : stylesheetFingerprint(designSystemBaseURL(), html->stylesheetPath);
    }
    return thumbnailIdentity(item, {stylesheet, isComponent(item) ? inputs.globals : "", inputs.projectRoot});
}

void CanvasViewCore::startStillAfresh(const CanvasNode& item, std::uint64_t fingerprint,
                                      const std::shared_ptr<CanvasStillView>& still, bool component,
                                      bool created, double limit,
                                      std::vector<StoredPictureLoad>& firstPictures) {
    const Uuid& id = item.id;
    dropSpilledStill(id);
    // 0: not known, as for a still the canvas did not start itself.
    bool heldSomethingElse =
        !created && still->pictureFingerprint != 0 && still->pictureFingerprint != fingerprint;
    still->pictureFingerprint = fingerprint;
    if (component) {
        m_componentHTMLCache.remove(id);
        m_componentRefreshIDs.insert(id);
        m_componentRetries.erase(id);
        if (heldSomethingElse) {
            still->setImage(nullptr);
            still->capturedPixelLimit = 0;
        }
        if (created || heldSomethingElse)
            firstPictures.push_back({still, id, fingerprint, limit, StoredPictureUse::firstImage});
    } else {
        still->setImage(nullptr);
        still->capturedPixelLimit = 0;
    }
    still->setFailed(false);
    still->setPlaceholder(std::string(kPreparingPreview));
}

void CanvasViewCore::setStillChrome(CanvasStillView& still, const CanvasNode& item) {
    still.setTitle(item.title);
    auto secondary = secondaryIconSymbol(item);
    still.setIconSymbols(std::string(iconSymbol(item)),
                         secondary ? std::optional<std::string>(*secondary) : std::nullopt);
}

void CanvasViewCore::installStillCallbacks(CanvasStillView& still, const Uuid& id) {
    // Selecting reloads the canvas, which installs these callbacks again and
    // so ends the one running: each takes what it needs into locals first.
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    still.onActivate = [weak, id] {
        if (auto self = weak.lock()) self->selectFrame(Uuid(id));
    };
    still.onMouseDown = [weak, id](CanvasPoint point) {
        auto self = weak.lock();
        const Uuid item = id;
        if (!self) return;
        self->selectFrame(item);
        // Selecting may have made the item live; the press then belongs to its page.
        if (auto mounted = self->m_artboards.find(item); mounted != self->m_artboards.end())
            mounted->second->activateFromThumbnail(point);
    };
    // The still offers the frame actions menu only while the item runs live:
    // the menu's commands are the live frame's.
    still.onMenu = [weak, id]() -> std::vector<FrameMenuEntry> {
        auto self = weak.lock();
        const Uuid item = id;
        if (!self) return {};
        self->selectFrame(item);
        auto mounted = self->m_artboards.find(item);
        return mounted == self->m_artboards.end() ? std::vector<FrameMenuEntry>{}
                                                  : mounted->second->artboardMenu();
    };
    still.onMenuAction = [weak, id](FrameMenuAction action) {
        auto self = weak.lock();
        const Uuid item = id;
        if (!self) return;
        if (auto mounted = self->m_artboards.find(item); mounted != self->m_artboards.end())
            mounted->second->performMenuAction(action);
    };
}

void CanvasViewCore::loadStoredPictures(const std::vector<StoredPictureLoad>& loads) {
    if (loads.empty()) return;
    struct Waiting {
        std::weak_ptr<CanvasStillView> still;
        double limit;
        StoredPictureUse use;
    };
    // Only weak references: the last owner may let go on the reading thread.
    auto waiting = std::make_shared<std::unordered_map<Uuid, Waiting>>();
    std::vector<StoredPictureRequest> requests;
    requests.reserve(loads.size());
    for (const auto& load : loads) {
        (*waiting)[load.id] = {load.still, load.limit, load.use};
        requests.push_back({load.id, load.fingerprint, static_cast<int>(load.limit)});
    }
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_surface.loadLastGoodSnapshots(m_model.documentID(), std::move(requests),
                                    [weak, waiting](const Uuid& id, std::shared_ptr<const StillImage> image) {
                                        auto self = weak.lock();
                                        auto entry = waiting->find(id);
                                        if (!self || !image || entry == waiting->end()) return;
                                        auto still = entry->second.still.lock();
                                        auto current = self->m_thumbnails.find(id);
                                        if (!still || current == self->m_thumbnails.end() ||
                                            current->second != still)
                                            return;
                                        if (entry->second.use == StoredPictureUse::firstImage) {
                                            if (still->storedImage()) return;
                                        } else {
                                            still->setMaximumPixelDimension(entry->second.limit);
                                        }
                                        still->setImage(std::move(image));
                                    });
}

void CanvasViewCore::loadStoredPicture(const std::shared_ptr<CanvasStillView>& still, const CanvasNode& item,
                                       double limit, StoredPictureUse use) {
    loadStoredPictures({{still, item.id, storedPictureFingerprint(item), limit, use}});
}

void CanvasViewCore::offerToPool(std::vector<std::shared_ptr<PooledWebView>>& pool,
                                 std::shared_ptr<PooledWebView> webView) {
    if (!webView) return;
    if (std::ssize(pool) < recycledBrowserLimit()) pool.push_back(std::move(webView));
}

void CanvasViewCore::retireToStill(const Uuid& id, bool component) {
    auto mounted = m_artboards.find(id);
    if (mounted == m_artboards.end()) return;
    std::shared_ptr<CanvasFrameView> view = std::move(mounted->second);
    m_artboards.erase(mounted);
    bool cachedHTML = view->presentation().surface == FramePresentation::Surface::cachedHTML;
    std::shared_ptr<PooledWebView> webView = view->releaseWebViewForReuse();
    bool capture = view->isSnapshotWorker() && !cachedHTML;
    // A page that never stopped working goes with its process; it would go
    // on working in the pool, and in whatever capture took it next.
    if (capture && view->lastCaptureNeverAnswered) webView.reset();
    if (capture) {
        // The next capture takes a kept view before it makes a process: with
        // no more kept than run at once, captures never hold more processes.
        if (m_isDocumentPresented && !m_componentMemoryPressure &&
            !(component && m_htmlComponentPreviewsEnabled) &&
            std::ssize(m_recycledCaptureWebViews) < PreviewBudget::current().componentRenders)
            offerToPool(m_recycledCaptureWebViews, std::move(webView));
    } else if (m_isDocumentPresented && !m_componentMemoryPressure) {
        if (cachedHTML)
            offerToPool(m_recycledStaticWebViews, std::move(webView));
        else if (!(component && m_htmlComponentPreviewsEnabled))
            // A component page ran in storage of its own; it is not handed on.
            offerToPool(m_recycledPreviewWebViews, std::move(webView));
    }
    m_surface.removeSubview(*view);
    m_commentSyncKeys.erase(id);
}

bool CanvasViewCore::viewportStillLoading() const {
    for (const auto& id : m_viewportLiveFrameIDs) {
        auto mounted = m_artboards.find(id);
        if (mounted != m_artboards.end() && mounted->second->presentation().isPresented()) continue;
        auto still = m_thumbnails.find(id);
        if (still == m_thumbnails.end() || !still->second->isFailed()) return true;
    }
    return false;
}

int CanvasViewCore::renderRank(const Uuid& id) const {
    auto mounted = m_artboards.find(id);
    bool worker = mounted != m_artboards.end() && mounted->second->isSnapshotWorker();
    bool dominant = m_dominantComponentID == id;
    bool priority = m_metadataPriorityIDs.contains(id);
    return (worker ? 0 : 4) + (dominant ? 0 : 2) + (priority ? 0 : 1);
}

void CanvasViewCore::startComponentRetryTimer(TimePoint wallNow) {
    if (m_applicationActivity != ApplicationActivity::active || m_componentRetryTask.isActive()) return;
    bool waiting = std::any_of(m_componentRetries.begin(), m_componentRetries.end(), [&](const auto& entry) {
        return entry.second.retryAt() && *entry.second.retryAt() > wallNow;
    });
    if (!waiting) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_componentRetryTask = m_queue.postAfter(kComponentRetryInterval, [weak] {
        if (auto self = weak.lock()) self->scheduleThumbnailReconcile();
    });
}

const UuidSet& CanvasViewCore::reconcileThumbnails(const std::vector<CanvasNode>& items) {
    m_thumbnailReconcileAfterMotion = false;
    listenToMemoryPressure();
    if (m_thumbnailDocumentID != m_model.documentID()) resetDocumentCaches();

    // Each candidate's id, and whether it is a component's: looked up for
    // every item of the page, so kept flat. An id a file holds twice gets
    // one still, as it has one entry in the maps below.
    UuidMap<bool> candidateKinds;
    std::vector<const CanvasNode*> candidates;
    candidateKinds.reserve(items.size());
    for (const auto& item : items)
        if (htmlContent(item) && !item.isLooseLayer() && candidateKinds.emplace(item.id, false).second)
            candidates.push_back(&item);
    for (const auto& item : items)
        if (isComponent(item) && candidateKinds.emplace(item.id, true).second) candidates.push_back(&item);
    auto isComponentID = [&](const Uuid& id) {
        const bool* component = candidateKinds.find(id);
        return component && *component;
    };

    std::vector<Uuid> stale;
    for (const auto& [id, still] : m_thumbnails)
        if (!candidateKinds.contains(id)) stale.push_back(id);
    for (const auto& id : stale) {
        dropSpilledStill(id);
        m_surface.forgetStoredPictureSize(id);
        m_surface.removeSubview(*m_thumbnails.at(id));
        m_thumbnails.erase(id);
        m_thumbnailKeys.erase(id);
        m_componentHTMLCache.remove(id);
    }

    // Inputs every key of this pass shares, each worked out once.
    std::optional<std::filesystem::path> projectRoot = designSystemBaseURL();
    std::map<std::string, std::string> stylesheets;
    CanvasRect viewport = visibleViewport();
    for (const auto* item : candidates)
        if (const auto* html = htmlContent(*item); html && html->useDesignSystem)
            if (!stylesheets.contains(html->stylesheetPath))
                stylesheets.emplace(html->stylesheetPath,
                                    stylesheetFingerprint(projectRoot, html->stylesheetPath));
    StillPassInputs inputs = stillPassInputs(std::move(stylesheets));
    // Held: a pass that re-enters this one keys the page anew.
    std::shared_ptr<const std::vector<CanvasNode>> keyedPage = m_stillPassInputs ? m_keyedPage : nullptr;
    // The page can change without a notice, and a notice can leave it as it
    // was (the same file opened again): the revision tells the first, the
    // page as the stills were made from it the second.
    bool stillsCurrent = (m_stillPassInputs == inputs && m_stillKeysRevision == m_model.revision()) ||
                         (keyedPage && m_stillPassInputs->equalsBesidesNotices(inputs) &&
                          (keyedPage.get() == &items || *keyedPage == items));
    // Items can change without a notice, as a restore does: the revision
    // tells, though a save moves it too.
    bool keysCurrent = m_stillPassInputs && m_stillPassInputs->holdsTheSameContentAs(inputs) &&
                       m_stillKeysRevision == m_model.revision();
    // Otherwise an edit of one item would key every other still again.
    bool itemsKeepTheirKeys = !keysCurrent && keyedPage && m_stillPassInputs->keysItemsAlike(inputs);
    auto keyedAsItIs = [&](const CanvasNode& item) {
        // Pages keep their order through most changes, so the item is looked for where it stood.
        auto index = static_cast<std::size_t>(&item - items.data());
        return itemsKeepTheirKeys && index < keyedPage->size() && (*keyedPage)[index] == item;
    };
    m_stillsReusedByLastReconcile = stillsCurrent;
    ThumbnailPixelLimits limits = pixelLimits();
    // Many stories on screen at once keep what the screen shows, not more:
    // the sharper picture waits on disk for a zoom in.
    bool zoomedOutTight =
        limits.scale < 0.25 && limits.zoomedOutFloor < ThumbnailPixelLimits::kRoomyZoomedOutFloor;

    std::set<Uuid> owned = interactionOwnedIDs();
    CanvasSize boundsSize = m_surface.boundsSize();
    CanvasRect bounds{0, 0, boundsSize.width, boundsSize.height};
    // An opening makes a still for every story and frame of its page. Past
    // a few milliseconds' worth, those far off screen, and those on screen
    // past that many, are made over the next turns of the main loop, so the
    // window and the endpoint answer meanwhile. Till then each counts as a
    // still, so none of them runs live either. Every still left is a
    // candidate's, so the other candidates have none yet.
    std::size_t unmade = candidates.size() - m_thumbnails.size();
    bool deferring = unmade > kStillsMadeAtOnce && !m_surfaceMakesNoStills;
    std::size_t madeAtOnce = 0;
    CanvasRect nearby{-bounds.width, -bounds.height, 3 * bounds.width, 3 * bounds.height};
    auto mayWaitForItsStill = [&](const CanvasNode& item) {
        const Uuid& id = item.id;
        return (madeAtOnce >= kStillsMadeAtOnce || !intersects(screenRect(item), nearby)) &&
               !owned.contains(id) && !m_selectedNodeIDs.contains(id) && m_selectedID != id &&
               m_playingItemID != id && !holdsCaptureLease(id);
    };
    std::vector<Uuid> deferred;
    // Frames are captured for what the person may see next, on screen and
    // just around it at this zoom; the rest wait till the camera nears them,
    // so a large page at rest stops capturing once its view is done.
    CanvasRect reach = captureReach();
    // Frames near the view that wait for their stills, captured once they
    // have them, after the captures queued below.
    std::vector<Uuid> capturesAfterStills;

    std::vector<const CanvasNode*> withStill;
    std::vector<StoredPictureLoad> firstPictures;
    // Kept aside and put in the maps together, as an opening makes thousands.
    std::vector<std::pair<Uuid, std::shared_ptr<CanvasStillView>>> madeStills;
    std::vector<std::pair<Uuid, std::string>> newKeys;
    for (const auto* item : candidates) {
        const Uuid& id = item->id;
        bool component = isComponent(*item);
        auto found = m_thumbnails.find(id);
        if (stillsCurrent && found != m_thumbnails.end() && m_thumbnailKeys.contains(id)) {
            // Made by the last pass from the same item and view; a trimmed
            // still gets its limit back as every pass gives it.
            withStill.push_back(item);
            CanvasRect rect = screenRect(*item);
            found->second->setMaximumPixelDimension(component
                                                        ? limits.componentThumbnailPixelLimit(*item, rect)
                                                        : limits.htmlThumbnailPixelLimit(*item, rect));
            continue;
        }
        auto knownKey = m_thumbnailKeys.find(id);
        // Only the camera or the view moved: the still shows what it showed.
        bool keyKept = (keysCurrent || keyedAsItIs(*item)) && found != m_thumbnails.end() &&
                       knownKey != m_thumbnailKeys.end();
        if (deferring && found == m_thumbnails.end() && mayWaitForItsStill(*item)) {
            deferred.push_back(id);
            if (htmlContent(*item) && intersects(screenRect(*item), reach)) capturesAfterStills.push_back(id);
            continue;
        }
        ThumbnailIdentity identity;
        if (!keyKept) identity = stillIdentity(*item, inputs);

        std::shared_ptr<CanvasStillView> still;
        bool created = false;
        if (found != m_thumbnails.end()) {
            still = found->second;
        } else {
            still = makeStill(*item);
            created = true;
            ++madeAtOnce;
            // Without a still to show, the item stays live rather than blank.
            if (still)
                madeStills.emplace_back(id, still);
            else
                m_surfaceMakesNoStills = true;
        }
        if (!still) continue;
        withStill.push_back(item);

        CanvasRect rect = screenRect(*item);
        double limit = component ? limits.componentThumbnailPixelLimit(*item, rect)
                                 : limits.htmlThumbnailPixelLimit(*item, rect);
        still->setMaximumPixelDimension(limit);
        if (component && zoomedOutTight && limits.isVisible(rect) &&
            still->imageMaximumPixelDimension() > limit)
            still->limitPixelDimension(limit);
        still->setSelected(m_selectedNodeIDs.contains(id));

        if (!keyKept && (knownKey == m_thumbnailKeys.end() || knownKey->second != identity.key)) {
            startStillAfresh(*item, identity.pictureFingerprint, still, component, created, limit,
                             firstPictures);
            if (knownKey != m_thumbnailKeys.end())
                knownKey->second = std::move(identity.key);
            else
                newKeys.emplace_back(id, std::move(identity.key));
        }

        // A still just made has its chrome from the making.
        if (!keyKept && !created) setStillChrome(*still, *item);
        still->setFrame(rect);
        attachNodeView(*still);
    }
    m_thumbnails.emplaceMany(std::move(madeStills));
    m_thumbnailKeys.emplaceMany(std::move(newKeys));
    loadStoredPictures(firstPictures);

    std::set<Uuid> live = desiredViewportLiveFrameIDs(items);
    TimePoint now = this->now();
    for (const auto& id : m_viewportLiveFrameIDs)
        if (!live.contains(id)) m_componentLastUsed[id] = now;
    m_viewportLiveFrameIDs = std::move(live);

    int poolLimit = recycledBrowserLimit();
    for (auto* pool : {&m_recycledPreviewWebViews, &m_recycledCaptureWebViews, &m_recycledStaticWebViews})
        if (std::ssize(*pool) > poolLimit) pool->resize(static_cast<std::size_t>(poolLimit));

    // Warm components: recently used previews that scrolled away stay live
    // for a while, so scrolling back shows them at once.
    std::set<Uuid> active = m_viewportLiveFrameIDs;
    active.insert(m_selectedNodeIDs.begin(), m_selectedNodeIDs.end());
    if (m_playingItemID) active.insert(*m_playingItemID);
    active.merge(interactionOwnedIDs());
    for (const auto& id : active)
        if (isComponentID(id)) m_componentLastUsed[id] = now;
    std::erase_if(m_componentLastUsed, [&](const auto& entry) { return !isComponentID(entry.first); });
    std::vector<std::pair<Uuid, TimePoint>> recent;
    for (const auto& [id, used] : m_componentLastUsed) {
        auto mounted = m_artboards.find(id);
        if (active.contains(id) || mounted == m_artboards.end() ||
            !mounted->second->presentation().isPresented())
            continue;
        recent.emplace_back(id, used);
    }
    std::stable_sort(recent.begin(), recent.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    PreviewBudget budget = PreviewBudget::current();
    m_retainedComponentIDs.clear();
    if (!m_componentMemoryPressure && m_isDocumentPresented) {
        int cachedHTML = 0, runtime = 0;
        for (const auto& [id, used] : recent) {
            bool showsMarkup =
                m_artboards.at(id)->presentation().surface == FramePresentation::Surface::cachedHTML;
            int& count = showsMarkup ? cachedHTML : runtime;
            if (count < (showsMarkup ? budget.warmCachedHTMLComponents : budget.warmRuntimeComponents)) {
                ++count;
                m_retainedComponentIDs.insert(id);
            }
        }
    }

    UuidSet commented;
    for (const auto& comment : m_model.comments())
        if (comment.status == CanvasComment::Status::open) commented.insert(comment.itemID);
    std::vector<const CanvasNode*> stills;
    for (const auto* item : withStill) {
        const Uuid& id = item->id;
        bool selected = htmlContent(*item) ? m_selectedID == id : m_selectedNodeIDs.contains(id);
        bool keptLive = selected || m_playingItemID == id || holdsCaptureLease(id) ||
                        (commented.contains(id) && intersects(screenRect(*item), viewport)) ||
                        m_viewportLiveFrameIDs.contains(id) || m_retainedComponentIDs.contains(id) ||
                        owned.contains(id);
        if (!keptLive) stills.push_back(item);
    }
    // Looked up for every still below; the ordered set is built once, from sorted ids.
    UuidSet stillIDs;
    stillIDs.reserve(stills.size());
    for (const auto* item : stills)
        stillIDs.insert(item->id);

    std::stable_partition(stills.begin(), stills.end(),
                          [&](const CanvasNode* item) { return intersects(screenRect(*item), bounds); });

    // A few stills run live for a moment so a sharper or new image can be taken.
    bool working = m_applicationActivity == ApplicationActivity::active && !m_componentMemoryPressure;
    std::size_t htmlCaptures = 0;
    if (working && !viewportStillLoading())
        htmlCaptures = m_viewportLiveFrameIDs.empty() ? static_cast<std::size_t>(budget.idleHTMLCaptures) : 1;
    std::vector<Uuid> promoted;
    m_frameCaptureQueue = {};
    for (const auto* item : stills) {
        if (promoted.size() >= htmlCaptures && m_frameCaptureQueue.waiting.size() >= kFrameCapturesQueued) {
            m_frameCaptureQueue.truncated = true;
            break;
        }
        // Only an HTML frame is captured so; a page of stories is passed over without a lookup.
        if (!htmlContent(*item)) continue;
        CanvasRect rect = screenRect(*item);
        if (!intersects(rect, reach) ||
            !limits.needsHTMLThumbnail(*item, rect, m_thumbnails.at(item->id).get()))
            continue;
        if (promoted.size() < htmlCaptures)
            promoted.push_back(item->id);
        else if (htmlCaptures > 0)
            m_frameCaptureQueue.waiting.push_back(item->id);
    }
    // Their stills are made by the time the captures before them end; one
    // that is not leaves what is left to a pass.
    for (const Uuid& id : capturesAfterStills) {
        if (htmlCaptures == 0) break;
        if (m_frameCaptureQueue.waiting.size() >= kFrameCapturesQueued) {
            m_frameCaptureQueue.truncated = true;
            break;
        }
        m_frameCaptureQueue.waiting.push_back(id);
    }
    m_frameCaptureQueue.issued = UuidSet(promoted);
    std::set<Uuid> promotedHTML(promoted.begin(), promoted.end());

    // rendersBefore() for every comparison would look each item up many times over.
    std::vector<std::pair<int, const CanvasNode*>> renderOrder;
    renderOrder.reserve(stills.size());
    for (const auto* item : stills)
        renderOrder.emplace_back(renderRank(item->id), item);
    std::stable_sort(renderOrder.begin(), renderOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t index = 0; index < stills.size(); ++index)
        stills[index] = renderOrder[index].second;
    std::size_t componentRenders =
        working && m_isDocumentPresented ? static_cast<std::size_t>(budget.componentRenders) : 0;
    TimePoint wallNow = now;
    std::size_t rendering = 0;
    m_componentCapturesHeldByNotice = false;
    for (const auto* item : stills) {
        if (rendering >= componentRenders) break;
        const Uuid& id = item->id;
        if (!isComponent(*item)) continue;
        if (!m_componentRefreshIDs.contains(id)) {
            auto still = m_thumbnails.find(id);
            bool wantsFirstImage = m_htmlComponentPreviewsEnabled && !m_componentHTMLCache.contains(id) &&
                                   !still->second->hasStoredImage() &&
                                   still->second->spilledPixelDimension == 0 &&
                                   intersects(screenRect(*item), viewport);
            if (!wantsFirstImage) continue;
        }
        if (auto retry = m_componentRetries.find(id); retry != m_componentRetries.end()) {
            if (retry->second.failures() > 2) continue;
            if (retry->second.retryAt() && *retry->second.retryAt() > wallNow) continue;
        }
        if (noticeHoldsCaptureBack(*item)) {
            m_componentCapturesHeldByNotice = true;
            continue;
        }
        promoted.push_back(id);
        ++rendering;
    }
    // A capture that ends runs a pass, which takes the next still in turn.
    m_htmlCaptureTurnsLeftOver = promotedHTML.size() < htmlCaptures;
    m_componentCaptureTurnsLeftOver = rendering < componentRenders;

    UuidSet promotedIDs(promoted);
    std::vector<Uuid> rasterized;
    rasterized.reserve(stillIDs.size());
    // Each lookup here is made for every still of a large page, so the rare
    // cases (a promoted still, a live view to retire) are asked last.
    for (auto& [id, still] : m_thumbnails) {
        bool isStill = stillIDs.contains(id);
        bool shown = isStill && (!promotedHTML.contains(id) || still->hasStoredImage() || isComponentID(id));
        still->setHidden(!shown);
        if (isStill && !promotedIDs.contains(id)) rasterized.push_back(id);
    }
    // The stills but those promoted, as `rasterized` lists them: copied, not built again.
    UuidSet result = stillIDs;
    for (const auto& id : promoted)
        result.erase(id);
    for (const auto& id : rasterized)
        if (m_artboards.contains(id)) retireToStill(id, isComponentID(id));
    // One wanted live all the same (in a collaborator's view) runs live
    // while it waits; the others stand for their stills.
    for (const auto& id : deferred)
        if (!m_viewportLiveFrameIDs.contains(id)) result.insert(id);
    waitForStills(std::move(deferred));

    std::erase_if(m_componentRetries, [&](const auto& entry) { return !isComponentID(entry.first); });
    m_componentRefreshIDs.eraseIf([&](const Uuid& id) { return !isComponentID(id); });
    startComponentRetryTimer(wallNow);

    m_rasterizedFrameIDs = std::move(result);
    m_stillPassInputs = std::move(inputs);
    m_stillKeysRevision = m_model.revision();
    // The page as keyed before dies on a worker, once nobody holds it.
    destroyHeldAside(std::exchange(m_keyedPage, &items == m_pageItems.get() ? m_pageItems : nullptr));
    enforceStillBudget(items);
    return m_rasterizedFrameIDs;
}

StillPassInputs CanvasViewCore::stillPassInputs(std::map<std::string, std::string> stylesheets) const {
    std::optional<std::filesystem::path> projectRoot = designSystemBaseURL();
    return {
        .pageNotices = m_pageNotices,
        .documentID = m_model.documentID(),
        .pageID = m_model.selectedPageID(),
        .itemCount = m_model.allItems().size(),
        .camera = m_camera,
        .viewport = visibleViewport(),
        .backingScale = m_surface.windowBackingScale().value_or(2),
        .memoryPressure = m_componentMemoryPressure,
        .selectedIDs = m_selectedNodeIDs,
        .stylesheets = std::move(stylesheets),
        .globals = thumbnailGlobalsText(m_model.globals()),
        .projectRoot = projectRoot ? projectRoot->string() : std::string(),
    };
}

bool CanvasViewCore::stillsMatchThePage() const {
    // Stylesheets are read by the pass itself; one changed on disk only makes it rebuild more.
    return m_stillPassInputs && stillPassInputs(m_stillPassInputs->stylesheets) == *m_stillPassInputs;
}

} // namespace morvex
