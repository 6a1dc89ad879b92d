/*
 * Builds one flat JSON object by walking the canvas's live views, its stills and the items of the
 * selected page, then adding figures the canvas, its caches and the budget already hold. The two
 * tally functions cover the whole canvas, while the visible detail views and missing component
 * images are drawn from the selected page's items alone. Items, viewport and scale are read first
 * because the later counts are measured against them. Nothing is kept between calls here, so each
 * call counts again.
 */
#include "canvas/PreviewResourceCounts.h"

#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/ComponentPreviewPolicy.h"
#include "canvas/PreviewBudget.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/DescendantProcessMemory.h"
#include "store/InspectorRowWarmer.h"

#include <algorithm>
#include <cstddef>

namespace morvex {
namespace {

using ResourceCount = std::int64_t;

ResourceCount resourceFlag(bool on) {
    return on ? 1 : 0;
}

// Makes sizes signed, so that they are stored as the same JSON number type as the other counters;
// nlohmann would keep a plain size_t as an unsigned number.
ResourceCount resourceCountOf(std::size_t size) {
    return static_cast<ResourceCount>(size);
}

// Live views whose page is ready, among `ids`.
ResourceCount readyLiveViewsAmong(const CanvasViewCore& canvas, const std::vector<Uuid>& ids) {
    // An id without a live view is passed over like one still loading, so the result can be lower
    // than the number of ids.
    ResourceCount ready = 0;
    for (const auto& id : ids)
        if (auto view = canvas.artboards().find(id);
            view != canvas.artboards().end() &&
            view->second->presentation().phase == FramePresentation::Phase::ready)
            ++ready;
    return ready;
}

// Active and suspended split the views between them, and their sum is the number of live views.
// The other counts overlap with these and with each other: a suspended view that shows cached HTML
// is in both suspended and staticHTML.
struct LiveViewTally {
    ResourceCount active = 0;
    ResourceCount suspended = 0;
    double activePixels = 0;
    ResourceCount staticHTML = 0;
    ResourceCount componentRuntime = 0;
    ResourceCount playingComponents = 0;
    ResourceCount uncoveredLoading = 0;
};

LiveViewTally tallyLiveViews(const CanvasViewCore& canvas, double backingScale) {
    LiveViewTally tally;
    for (const auto& [id, view] : canvas.artboards()) {
        FrameViewResourceState state = view->resourceState();
        FramePresentation presentation = view->presentation();
        bool showsCachedHTML = presentation.surface == FramePresentation::Surface::cachedHTML;
        if (state.previewSuspended) {
            ++tally.suspended;
        } else {
            ++tally.active;
            // The scale applies to each axis, hence twice: a web view of 1000 by 500 at scale 2
            // adds 2,000,000 pixels. A view without a web view size still counts as active but
            // adds nothing here.
            if (state.editorWebViewSize)
                tally.activePixels += state.editorWebViewSize->width * state.editorWebViewSize->height *
                                      backingScale * backingScale;
        }
        if (showsCachedHTML) ++tally.staticHTML;
        // A view that shows cached HTML is not counted as a running component even when its live
        // preview is enabled. Playing, below, is counted whichever surface the view shows.
        if (state.livePreviewEnabled && !showsCachedHTML) ++tally.componentRuntime;
        if (state.livePreviewEnabled && view->isPlaying()) ++tally.playingComponents;
        // A view still loading behind a cover is left out, so this counts the views whose loading
        // can be seen.
        if (presentation.phase != FramePresentation::Phase::ready && !state.loadingCovered)
            ++tally.uncoveredLoading;
    }
    return tally;
}

// The ready, failed and pixelBytes totals take in every still, on screen or not. The fields that
// begin with visible take in only stills that are not hidden and that meet the viewport.
struct StillTally {
    ResourceCount ready = 0;
    ResourceCount failed = 0;
    ResourceCount visibleMaxPixels = 0;
    ResourceCount visible = 0;
    ResourceCount visibleReady = 0;
    std::size_t pixelBytes = 0;
};

StillTally tallyStills(const CanvasViewCore& canvas, const CanvasRect& viewport) {
    StillTally tally;
    for (const auto& [id, still] : canvas.thumbnails()) {
        if (still->storedImage()) ++tally.ready;
        if (still->isFailed()) ++tally.failed;
        tally.pixelBytes += still->pixelBytes();
        // Must come after the totals above: moved up, it would drop the memory and failures of
        // off-screen stills from them.
        if (still->isHidden() || !intersects(still->frame(), viewport)) continue;
        // The largest single dimension, not a sum: visible stills of 512 and 2048 pixels give
        // 2048, and no visible still gives 0.
        tally.visibleMaxPixels =
            std::max<ResourceCount>(tally.visibleMaxPixels, still->imageMaximumPixelDimension());
        ++tally.visible;
        if (still->hasStoredImage()) ++tally.visibleReady;
    }
    return tally;
}

// The items of the selected page, in document order, without copying them:
// the exercise reads the counters after every step of a large canvas.
std::vector<const CanvasNode*> selectedPageItemsOf(const CanvasModel& model) {
    // The pointers lead into the model's own items, so they hold only as long as the model is not
    // changed.
    std::vector<const CanvasNode*> items;
    const Uuid& page = model.selectedPageID();
    for (const auto& item : model.allItems())
        if (model.resolvedPageID(item) == page) items.push_back(&item);
    return items;
}

// Components on screen with nothing to show when their live view steps aside.
ResourceCount missingVisibleComponentImages(const CanvasViewCore& canvas,
                                            const std::vector<const CanvasNode*>& items,
                                            const CanvasRect& viewport) {
    ResourceCount missing = 0;
    for (const CanvasNode* item : items) {
        if (!isComponent(*item) || !intersects(canvas.screenRect(*item), viewport)) continue;
        // A component may have no still at all or one without an image yet; both count as missing.
        auto still = canvas.thumbnails().find(item->id);
        if (still == canvas.thumbnails().end() || !still->second->storedImage()) ++missing;
    }
    return missing;
}

} // namespace

nlohmann::json previewResourceCounts(const CanvasViewCore& canvas) {
    return previewResourceCounts(canvas, ComponentPreviewPolicy::physicalMemory());
}

nlohmann::json previewResourceCounts(const CanvasViewCore& canvas, std::uint64_t physicalMemory) {
    CanvasRect viewport = canvas.visibleViewport();
    // With no window scale to read, 2 is assumed, which counts four pixels for each square point
    // in the estimate.
    double backingScale = canvas.windowBackingScale().value_or(2);
    PreviewBudget budget = PreviewBudget::forPhysicalMemory(physicalMemory);
    std::vector<const CanvasNode*> items = selectedPageItemsOf(canvas.model());
    // May be null; both row counters then read 0, so that their keys stay in the result.
    const InspectorRowWarmer* rows = canvas.inspectorRowWarmer();
    auto& webProcessMemory = DescendantProcessMemory::webProcesses();
    webProcessMemory.refresh();

    const std::set<Uuid>& detailIDs = canvas.viewportLiveFrameIDs();
    // Narrows the detail views to those whose item is on the selected page and meets the viewport.
    // An id that fails either test still counts in detailViews and readyDetailViews.
    std::vector<Uuid> visibleDetail;
    for (const CanvasNode* item : items)
        if (detailIDs.contains(item->id) && intersects(canvas.screenRect(*item), viewport))
            visibleDetail.push_back(item->id);
    std::vector<Uuid> detail(detailIDs.begin(), detailIDs.end());
    ResourceCount rasterizedDetail = 0;
    for (const auto& id : detailIDs)
        if (canvas.rasterizedFrameIDs().contains(id)) ++rasterizedDetail;

    LiveViewTally live = tallyLiveViews(canvas, backingScale);
    StillTally stills = tallyStills(canvas, viewport);
    // Each activity flag is compared with its own state, so the two are never both 1.
    ApplicationActivity activity = canvas.applicationActivity();
    const ComponentHTMLCache& htmlCache = canvas.componentHTMLCache();
    // Reported twice: alone and within the pool total. With 3 idle preview views and 2 static
    // ones, pooledBrowsers is 5 and pooledStaticBrowsers 2.
    std::size_t pooledStatic = canvas.recycledStaticWebViewCount();

    // Each entry is a pair that begins with a string, which is what makes nlohmann build an object
    // and not an array. Larger units are cut down, not rounded: 2,900,000 pixels read as 2 and
    // 1,023 bytes as 0 KiB. Megapixels are decimal millions, while KiB and MiB divide by powers of
    // 1024.
    return {
        {"activeBrowsers", live.active},
        {"activeBrowserMegapixelsEstimate", static_cast<ResourceCount>(live.activePixels / 1'000'000)},
        {"htmlDetailMegapixelBudget", static_cast<ResourceCount>(budget.htmlPixels / 1'000'000)},
        {"documentPresented", resourceFlag(canvas.isDocumentPresented())},
        {"visibleDetailViews", resourceCountOf(visibleDetail.size())},
        {"applicationActive", resourceFlag(activity == ApplicationActivity::active)},
        {"backgroundSuspended", resourceFlag(activity == ApplicationActivity::suspended)},
        {"suspendedPreviewViews", live.suspended},
        {"readyVisibleDetailViews", readyLiveViewsAmong(canvas, visibleDetail)},
        {"selectedViews", resourceCountOf(canvas.selectedNodeIDs().size())},
        {"staticHTMLViews", live.staticHTML},
        {"componentRuntimeViews", live.componentRuntime},
        {"playingComponentViews", live.playingComponents},
        {"dominantComponentFrames", resourceFlag(canvas.dominantComponentID().has_value())},
        {"cachedHTMLComponents", resourceCountOf(htmlCache.entries().size())},
        {"cachedHTMLKiB", resourceCountOf(htmlCache.byteCount() / 1024)},
        {"componentWorkerBudget", budget.componentRenders},
        {"thumbnailBudgetMiB", resourceCountOf(budget.thumbnailBytes / (1024 * 1024))},
        {"visibleThumbnailMaxPixels", stills.visibleMaxPixels},
        {"visibleThumbnails", stills.visible},
        {"readyVisibleThumbnails", stills.visibleReady},
        {"componentMetadataCacheEntries", resourceCountOf(canvas.storyControlsCacheEntries())},
        {"nativeInspectorRows", resourceCountOf(rows ? rows->rowCount() : 0)},
        {"pendingInspectorRows", resourceCountOf(rows ? rows->pendingCount() : 0)},
        {"retainedComponentViews", resourceCountOf(canvas.retainedComponentIDs().size())},
        {"componentBrowserLoads", canvas.componentBrowserCreationCount()},
        {"uncoveredLoadingComponentViews", live.uncoveredLoading},
        {"pendingComponentImages", resourceCountOf(canvas.componentRefreshIDs().size())},
        {"missingVisibleComponentImages", missingVisibleComponentImages(canvas, items, viewport)},
        {"liveViews", resourceCountOf(canvas.artboards().size())},
        {"thumbnailViews", resourceCountOf(canvas.thumbnails().size())},
        {"detailViews", resourceCountOf(detailIDs.size())},
        {"readyDetailViews", readyLiveViewsAmong(canvas, detail)},
        {"rasterizedDetailViews", rasterizedDetail},
        {"readyThumbnails", stills.ready},
        {"failedThumbnails", stills.failed},
        {"pooledBrowsers", resourceCountOf(canvas.recycledPreviewWebViewCount() + pooledStatic)},
        {"pooledStaticBrowsers", resourceCountOf(pooledStatic)},
        {"staticBrowserReuses", canvas.staticBrowserReuseCount()},
        {"thumbnailPixelMiB", resourceCountOf(stills.pixelBytes / (1024 * 1024))},
        {"spilledThumbnails", resourceCountOf(canvas.spilledStillCount())},
        // The web processes themselves, as the kernel counts them: the views'
        // own estimates miss what their pages allocate. The figures are those
        // of the last reading, and each call asks for the next one.
        {"webProcesses", webProcessMemory.processCount()},
        {"webProcessPssMiB", webProcessMemory.pssMiB()},
    };
}

} // namespace morvex
