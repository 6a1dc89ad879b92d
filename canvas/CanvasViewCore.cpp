/*
 * Builds the canvas view's core and ties it to its model, window and layout. The factory hooks up
 * the model's change notices and then mounts the page. From there a general change runs a full
 * reload, while a geometry change tries to get by with placing the views again. Item lookups go
 * through a shared copy of the page, kept per model revision, and an id index built over that copy
 * on demand. Layout refreshes the grid, a pending fit, the collaborators' cursors and the comments
 * panel from the surface's current size.
 */
#include "canvas/CanvasViewCore.h"

#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"
#include "platform/DestroyedAside.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace morvex {

// The environment can turn previews on but not off: "0" with a setting of true still gives true.
bool htmlComponentPreviewsEnabled(const char* environmentValue, std::optional<bool> applicationSetting) {
    if (environmentValue && std::strcmp(environmentValue, "1") == 0) return true;
    return applicationSetting.value_or(false);
}

std::shared_ptr<CanvasViewCore> CanvasViewCore::create(CanvasModel& model, MainQueue& queue,
                                                       CanvasSurface& surface, CanvasViewHooks& hooks) {
    // The callbacks need weak_from_this(), which is empty until a shared_ptr owns the object, so
    // they are installed here and not in the constructor.
    auto core = std::make_shared<CanvasViewCore>(Passkey{}, model, queue, surface, hooks);
    core->installModelCallbacks();
    core->reload();
    return core;
}

// The four references are kept, so their objects must outlive the core. The environment is read
// once, here; with no setting passed, only "1" enables previews.
CanvasViewCore::CanvasViewCore(Passkey, CanvasModel& model, MainQueue& queue, CanvasSurface& surface,
                               CanvasViewHooks& hooks)
    : m_model(model), m_queue(queue), m_surface(surface), m_hooks(hooks),
      // Linux applications carry no property list; the setting is simply absent.
      m_htmlComponentPreviewsEnabled(
          morvex::htmlComponentPreviewsEnabled(std::getenv("MORVEX_HTML_COMPONENT_PREVIEWS"), std::nullopt)) {
}

void CanvasViewCore::installModelCallbacks() {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_model.onChange = [weak] {
        // The lock also keeps the core alive until the pass it starts has returned.
        if (auto self = weak.lock()) {
            ++self->m_pageNotices;
            self->reload();
        }
    };
    m_model.onGeometryChange = [weak](const Uuid& id) {
        if (auto self = weak.lock()) {
            ++self->m_pageNotices;
            self->updateGeometry(id);
        }
    };
}

std::shared_ptr<const std::vector<CanvasNode>> CanvasViewCore::pageItems() const {
    if (!m_pageItems || m_pageItemsRevision != m_model.revision()) {
        // The page as it was dies on a worker, once nobody holds it.
        destroyHeldAside(
            std::exchange(m_pageItems, std::make_shared<const std::vector<CanvasNode>>(m_model.items())));
        m_pageItemsRevision = m_model.revision();
    }
    return m_pageItems;
}

// An item with a still gets a full reload when it has no mounted view or its size differs from
// that view's logical size. If it only moved, say from x 10 to x 50 at 300 by 200, placing the
// views again is enough.
void CanvasViewCore::updateGeometry(const Uuid& id) {
    if (m_thumbnails.contains(id)) {
        if (auto item = pageItem(id)) {
            auto mounted = m_artboards.find(id);
            if (mounted == m_artboards.end() ||
                mounted->second->logicalSize != CanvasSize{item->width, item->height}) {
                reload();
                return;
            }
        }
    }
    updateWorkspaceCursors(false);
    syncArtboardFrames(false);
}

std::optional<CanvasNode> CanvasViewCore::pageItem(const Uuid& id) const {
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    // Compares ownership, not addresses: the weak reference keeps the old control block allocated,
    // so a new copy of the page cannot be mistaken for the indexed one.
    bool indexed =
        !m_indexedPage.owner_before(page) && !page.owner_before(m_indexedPage) && !m_indexedPage.expired();
    if (!indexed) {
        UuidMap<std::size_t> index;
        index.reserve(page->size());
        // An id a file holds twice finds its first item, as a walk would.
        for (std::size_t at = 0; at < page->size(); ++at)
            index.emplace((*page)[at].id, at);
        destroyAside(std::exchange(m_pageItemIndex, std::move(index)));
        m_indexedPage = page;
        ++m_pageIndexBuilds;
    }
    const std::size_t* at = m_pageItemIndex.find(id);
    // Hands out a copy, which stays valid when the page is replaced.
    return at ? std::optional<CanvasNode>((*page)[*at]) : std::nullopt;
}

CanvasRect CanvasViewCore::visibleViewport() const {
    return morvex::visibleViewport(m_surface.boundsSize(), m_viewportInsets);
}

// Setting the insets only stores them; layout() passes this frame on to the panel.
CanvasRect CanvasViewCore::commentsPanelFrame() const {
    return morvex::commentsPanelFrame(m_surface.boundsSize(), m_viewportInsets);
}

void CanvasViewCore::layout() {
    updateCanvasGrid();
    CanvasSize bounds = m_surface.boundsSize();
    // A pending fit waits for a real size, more than 1 in both directions.
    if (m_pendingFitAll && bounds.width > 1 && bounds.height > 1) fitAll();
    // Repeated layouts at one size schedule no further reconcile.
    if (bounds != m_lastViewportBounds) {
        m_lastViewportBounds = bounds;
        scheduleThumbnailReconcile();
    }
    updateWorkspaceCursors(false);
    m_surface.floatingComments().setFrame(commentsPanelFrame());
}

void CanvasViewCore::updateCanvasGrid() {
    m_performance.measure("updateCanvasGrid", [&] {
        // The state before the update is kept for comparison, so an unchanged grid asks for no
        // redraw.
        CanvasPoint before = m_grid.position();
        auto texture = m_grid.tileImage();
        CanvasSize size = m_grid.viewportSize();
        // A view outside any window draws for the common high-density screen.
        double backingScale = m_surface.windowBackingScale().value_or(2);
        m_grid.update(m_surface.boundsSize(), gridSpacing(m_camera.scale), backingScale,
                      m_camera.translation);
        if (m_grid.position() != before || m_grid.tileImage() != texture || m_grid.viewportSize() != size)
            m_surface.setNeedsDisplay(std::nullopt);
    });
}

void CanvasViewCore::didMoveToWindow(bool inWindow) {
    // Voice comments and the held Ctrl are the widget's, which drops them as it changes windows.
    if (!inWindow) {
        endPlay();
        m_performance.stop();
        return;
    }
    m_surface.focusCanvas();
}

} // namespace morvex
