#include "canvas/CanvasFrameView.h"
#include "canvas/CanvasThumbnailView.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/GridRowStrips.h"
#include "canvas/GridTexture.h"
#include "canvas/PanPictures.h"
#include "canvas/RemoteCursorOverlay.h"
#include "canvas/StillAccessibility.h"
#include "canvas/StillImageNode.h"
#include "canvas/UncoveredArea.h"
#include "canvas/WholeStillNodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gdk/gdk.h>
#include <gdkmm/texture.h>
#include <gtkmm/snapshot.h>
#include <optional>
#include <utility>

namespace morvex {
namespace {

// The grid tile's own background, filled under the dots.
const Gdk::RGBA kBackground(kGridBackgroundGrey / 255.0, kGridBackgroundGrey / 255.0,
                            kGridBackgroundGrey / 255.0, 1.0);
// The desktop's usual accent blue, for the marquee and drawing outlines.
const Gdk::RGBA kPointerAccent(0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0, 1.0);
constexpr double kMarqueeFillAlpha = 0.12;
// How long stills' sizes on screen must hold before they are drawn from
// copies at those sizes: longer than the gap between a zoom's steps.
constexpr std::chrono::milliseconds kExactCopiesDelay{150};

// A rectangle (widget coordinates) filled and edged with a 1-point accent border.
void appendOutlinedRect(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const CanvasRect& area,
                        const Gdk::RGBA& fill) {
    const CanvasRect rect = drawablePlacement(area);
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y),
                           static_cast<float>(rect.width), static_cast<float>(rect.height));
    if (fill.get_alpha() > 0) snapshot->append_color(fill, &bounds);
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &bounds, 0);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colors[4] = {*kPointerAccent.gobj(), *kPointerAccent.gobj(), *kPointerAccent.gobj(),
                               *kPointerAccent.gobj()};
    gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colors);
}

// `area` with its edges moved to the nearest device pixels. The background
// is filled in bands meeting at its covers' edges; a software renderer
// blends a fill's fractional edge, and two fills blended on one pixel row
// leave a seam of what lies under them.
CanvasRect areaOnDevicePixels(const CanvasRect& area, int scale) {
    double left = onDevicePixels(area.x, scale), top = onDevicePixels(area.y, scale);
    return {left, top, onDevicePixels(area.x + area.width, scale) - left,
            onDevicePixels(area.y + area.height, scale) - top};
}

bool keepsRenderingOffScreen(const CanvasSubview& view) {
    const auto* frame = dynamic_cast<const CanvasFrameView*>(&view);
    return frame && frame->isSnapshotWorker();
}

} // namespace

Gtk::SizeRequestMode CanvasView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CanvasView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                               int& naturalBaseline) const {
    // The canvas takes whatever size it is given.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CanvasView::size_allocate_vfunc(int width, int height, int) {
    m_core->layout();
    placeChildren({0, 0, static_cast<double>(width), static_cast<double>(height)});
}

void CanvasView::placeChildren(const CanvasRect& visible) {
    m_placedCamera = m_core->camera();
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        auto* view = dynamic_cast<CanvasSubview*>(child);
        if (!view || !child->get_visible()) continue;
        CanvasRect placement = widgetRect(view->frame());
        // A child that was off screen and stays there keeps its old place:
        // with thousands of items most are, and GTK reuses the old
        // allocation should the child ask for one.
        auto placed = m_allocatedFrames.find(child);
        bool wasVisible = placed == m_allocatedFrames.end() || intersects(placed->second, visible);
        if (!wasVisible && !intersects(placement, visible)) continue;
        allocateChild(child->gobj(), placement);
        m_allocatedFrames[child] = placement;
    }
    placeStillAccessibility(visible);
}

void CanvasView::placeStillAccessibility(const CanvasRect& visible) {
    collectStillsMeeting(visible);
    std::vector<StillAccessibility::OnScreen> onScreen;
    for (const MetStill& met : m_stillsMet)
        if (!met.still->isHidden()) onScreen.push_back({met.still, met.placement});
    m_stillAccessibility->update(
        std::move(onScreen),
        [this](GtkWidget* standIn, const CanvasRect& placement) { allocateChild(standIn, placement); });
}

CanvasRect CanvasView::widgetRect(const CanvasRect& frame) const {
    return {frame.x, get_height() - (frame.y + frame.height), frame.width, frame.height};
}

void CanvasView::allocateChild(GtkWidget* child, const CanvasRect& area) {
    const CanvasRect placement = drawablePlacement(area);
    int minimum = 0, natural = 0, baseline = -1;
    // GTK wants a measure before every allocation; the canvas decides the size regardless.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, &baseline, &baseline);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, &baseline, &baseline);
    graphene_point_t origin =
        GRAPHENE_POINT_INIT(static_cast<float>(placement.x), static_cast<float>(placement.y));
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    // Takes the transform.
    gtk_widget_allocate(child, std::max(static_cast<int>(std::lround(placement.width)), 0),
                        std::max(static_cast<int>(std::lround(placement.height)), 0), -1, transform);
}

void CanvasView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto width = static_cast<float>(get_width());
    auto height = static_cast<float>(get_height());
    collectDrawnChildren();
    m_panPictures->cameraDrawn(m_core->camera());
    // The cairo renderer fills at little cost, and one fill that never
    // changes costs GTK nothing to compare between frames, where the bands
    // around the stills change with every still that does.
    std::vector<CanvasRect> background = drawnWithCairo(gobj())
                                             ? std::vector<CanvasRect>{{0, 0, width, height}}
                                             : uncoveredArea({0, 0, width, height}, opaqueStillAreas());
    for (const CanvasRect& uncovered : background) {
        graphene_rect_t fill =
            GRAPHENE_RECT_INIT(static_cast<float>(uncovered.x), static_cast<float>(uncovered.y),
                               static_cast<float>(uncovered.width), static_cast<float>(uncovered.height));
        snapshot->append_color(kBackground, &fill);
    }
    if (std::optional<GridPlacement> grid = gridPlacement()) snapshotGrid(snapshot, *grid);
    snapshotChildren(snapshot);
    snapshotPointerOverlays(snapshot);
    if (m_remotePresence) m_remotePresence->snapshot(snapshot, height);
}

void CanvasView::collectDrawnChildren() {
    CanvasRect visible{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
    // Item views off screen cost nothing to skip, and there may be thousands;
    // but a web view that is not drawn runs no animation frames, and a
    // snapshot worker's page must finish rendering to be captured, so
    // workers are drawn wherever they are (out of sight, into a snapshot
    // thrown away).
    // Stills, most of the views, are never workers, and only those on
    // screen are looked at; the few widgets go among them by their keys.
    collectStillsMeeting(visible);
    m_drawnChildren.clear();
    auto met = m_stillsMet.cbegin();
    auto stillsBelow = [&](SubviewOrder::Key key) {
        for (; met != m_stillsMet.cend() && met->key < key; ++met)
            m_drawnChildren.push_back({met->still, met->still, met->placement});
    };
    for (const auto& [key, view] : m_subviews.widgets()) {
        CanvasRect placement = widgetRect(view->frame());
        if (!intersects(placement, visible) && !keepsRenderingOffScreen(*view)) continue;
        stillsBelow(key);
        m_drawnChildren.push_back({view, nullptr, placement});
    }
    stillsBelow(~SubviewOrder::Key{0});
}

const std::vector<CanvasRect>& CanvasView::opaqueStillAreas() {
    m_opaqueAreas.clear();
    for (const DrawnChild& child : m_drawnChildren) {
        std::optional<CanvasRect> area =
            child.still ? child.still->opaqueArea(child.placement) : std::nullopt;
        // A point inside its edges: where the renderer rounds a fractional
        // edge, the fill and the still overlap there rather than both
        // leaving a pixel out; the still paints over the overlap.
        if (area && area->width > 2 && area->height > 2)
            m_opaqueAreas.push_back(areaOnDevicePixels(
                {area->x + 1, area->y + 1, area->width - 2, area->height - 2}, get_scale_factor()));
    }
    return m_opaqueAreas;
}

void CanvasView::snapshotPointerOverlays(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (auto outline = m_core->drawingOutline()) {
        const auto& [red, green, blue, alpha] = outline->fill;
        appendOutlinedRect(snapshot, widgetRect(outline->frame), Gdk::RGBA(red, green, blue, alpha));
    }
    if (const auto& marquee = m_core->marqueeFrame()) {
        Gdk::RGBA fill = kPointerAccent;
        fill.set_alpha(kMarqueeFillAlpha);
        appendOutlinedRect(snapshot, widgetRect(*marquee), fill);
    }
    // A layer dragged out of its page: the frame that would receive it, and
    // the layer's outline following the pointer.
    if (const auto& target = m_core->layerDragTargetFrame()) {
        Gdk::RGBA fill = kPointerAccent;
        fill.set_alpha(kMarqueeFillAlpha / 2);
        appendOutlinedRect(snapshot, widgetRect(*target), fill);
    }
    if (const auto& layer = m_core->layerDragPreviewFrame()) {
        Gdk::RGBA fill = kPointerAccent;
        fill.set_alpha(kMarqueeFillAlpha * 2);
        appendOutlinedRect(snapshot, widgetRect(*layer), fill);
    }
}

void CanvasView::snapshotUnseen(Gtk::Widget& child) {
    // Its page renders on being drawn; the picture itself would be clipped
    // away, yet a software renderer would still copy and convert the whole
    // page at every frame to draw nothing.
    GtkSnapshot* unseen = gtk_snapshot_new();
    gtk_widget_snapshot_child(GTK_WIDGET(gobj()), child.gobj(), unseen);
    if (GskRenderNode* node = gtk_snapshot_free_to_node(unseen)) gsk_render_node_unref(node);
}

void CanvasView::snapshotChildren(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    CanvasRect visible{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
    m_stillRunUpperLayers.reset(visible);
    for (const DrawnChild& child : m_drawnChildren) {
        // A hidden widget is invisible to GTK already; a still only says so.
        if (child.still) {
            if (child.still->isHidden()) continue;
            // Layer by layer, a still's every layer comes before the upper
            // layers of the stills below it: where they overlap, the run ends.
            CanvasThumbnailView::DrawnAreas areas = child.still->drawnAreas(child.placement);
            if (m_stillRunUpperLayers.overlapsAny(areas.whole)) snapshotStillRun(*snapshot);
            m_stillRun.push_back(&child);
            m_stillRunUpperLayers.add(areas.upperLayers);
        } else if (auto* widget = dynamic_cast<Gtk::Widget*>(child.view)) {
            snapshotStillRun(*snapshot);
            // A worker's page goes on rendering while a picture stands in for it.
            bool seen = intersects(child.placement, visible);
            if (keepsRenderingOffScreen(*child.view) && (!seen || m_panPictures->panning()))
                snapshotUnseen(*widget);
            if (seen) m_panPictures->draw(gobj(), widget->gobj(), snapshot->gobj());
        }
    }
    snapshotStillRun(*snapshot);
    m_wholeStillNodes->frameDrawn();
    if (std::exchange(m_stillsAwaitCopies, false))
        m_exactCopiesFrame = m_queue.postAfter(kExactCopiesDelay, [this] { queue_draw(); });
    // Children that are no item views (menus) go on top; stand-ins draw nothing.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (!dynamic_cast<CanvasSubview*>(child) && !StillAccessibility::isStandIn(*child))
            snapshot_child(*child, snapshot);
}

void CanvasView::snapshotStillRun(Gtk::Snapshot& snapshot) {
    if (m_stillRun.empty()) return;
    if (drawnWithCairo(gobj())) {
        for (const DrawnChild* child : m_stillRun)
            snapshotWholeStill(snapshot, *child);
    } else {
        // Drawn a layer at a time, the renderer draws each layer's like nodes,
        // plates, icons or texts, in one go rather than switching at every
        // node, which a software renderer pays for dearly. The picture is the
        // same: within a layer the stills keep their order, and no still's
        // layer lies over another's upper layer below it.
        for (CanvasThumbnailView::Layer layer : CanvasThumbnailView::kLayers)
            for (const DrawnChild* child : m_stillRun)
                child->still->snapshotLayer(snapshot, child->placement, *this, layer);
    }
    for (const DrawnChild* child : m_stillRun)
        if (child->still->awaitsExactCopy()) m_stillsAwaitCopies = true;
    m_stillRun.clear();
    m_stillRunUpperLayers.clear();
}

// The cairo renderer draws node by node, in any order alike. GTK finds what
// changed between two frames by pairing their nodes in order, and pairs a
// moved node only with one moved alike: a still that changes, comes or goes,
// or a live view put among the stills, then costs the frame only the area it
// covers. Nodes of one kind in a row would pair each still after it with its
// neighbour's, and GTK would draw the whole canvas again.
void CanvasView::snapshotWholeStill(Gtk::Snapshot& snapshot, const DrawnChild& child) {
    const CanvasRect& placement = child.placement;
    // By whole points, so that its pixels fall where they would unmoved.
    double left = std::floor(placement.x), top = std::floor(placement.y);
    // What is left, to a 256th of a point: a pan by whole points moves every
    // still by as much, but not exactly so in floating point, and the node
    // drawn for where it was serves where it is.
    auto fraction = [](double points) { return std::round(points * 256) / 256; };
    CanvasRect bounds{fraction(placement.x - left), fraction(placement.y - top), placement.width,
                      placement.height};
    WholeStillNodes::Key key{child.still->drawingRevision(), bounds, get_scale_factor(),
                             pango_context_get_serial(get_pango_context()->gobj())};
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(left), static_cast<float>(top));
    GskRenderNode* moved = m_wholeStillNodes->reused(child.still, key, offset);
    if (!moved) {
        auto still = Gtk::Snapshot::create();
        child.still->snapshot(*still, bounds, *this);
        GskRenderNode* content = gtk_snapshot_to_node(still->gobj());
        if (!content) return;
        // Clipped to what it draws, which it never passes: the renderer walks
        // every node at every frame, and cairo passes over a clipped still's
        // nodes at once, where each of them would otherwise be worked out
        // before being clipped away. Made here, as a snapshot leaves out a
        // clip that clips nothing.
        CanvasRect drawnArea = child.still->drawnAreas(bounds).whole;
        graphene_rect_t clip =
            GRAPHENE_RECT_INIT(static_cast<float>(drawnArea.x), static_cast<float>(drawnArea.y),
                               static_cast<float>(drawnArea.width), static_cast<float>(drawnArea.height));
        GskRenderNode* drawn = gsk_clip_node_new(content, &clip);
        gsk_render_node_unref(content);
        // A stand-in drawn while its exact copy waits is drawn once, not kept.
        moved = m_wholeStillNodes->keep(
            child.still, child.still->awaitsExactCopy() ? WholeStillNodes::Key{} : key, drawn, offset);
        gsk_render_node_unref(drawn);
    }
    gtk_snapshot_append_node(snapshot.gobj(), moved);
}

std::optional<CanvasView::GridPlacement> CanvasView::gridPlacement() {
    const CanvasGridLayer& grid = m_core->grid();
    const std::shared_ptr<const GridTexture>& tileImage = grid.tileImage();
    if (!tileImage || tileImage->pixelSize <= 0 || grid.columns() == 0 || grid.rows() == 0)
        return std::nullopt;
    // Strips wider than this are drawn as several side by side: some GL
    // drivers take no larger textures.
    constexpr int kWidestStrip = 4096;
    int repeats = std::clamp(kWidestStrip / tileImage->pixelSize, 1, grid.columns());
    const GridStrips* strips = stripsFor(tileImage, repeats);
    // Tiles follow each other every whole number of pixels, the texture's
    // own size, a little more than the layer's tile width: on fractional
    // pixels opaque tiles would leave a seam of partly covered pixels
    // between them; the dots drift by less than a pixel across the view for it.
    double scale = grid.backingScale();
    auto tile = static_cast<float>(tileImage->pixelSize / scale);
    float coveredHeight = tile * static_cast<float>(grid.rows());
    // The grid is laid out upward from its position; the widget's y runs
    // downward. On whole pixels the texture is drawn as it is, dots sharp,
    // rather than resampled half a pixel off.
    auto onPixels = [scale](double points) { return static_cast<float>(onDevicePixels(points, scale)); };
    float left = onPixels(grid.position().x);
    float top = onPixels(get_height() - grid.position().y) - coveredHeight;
    return GridPlacement{strips, GRAPHENE_RECT_INIT(left, top, tile, tile), scale, grid.columns(),
                         grid.rows()};
}

void CanvasView::snapshotGrid(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const GridPlacement& grid) {
    // The view is filled flat and only the pixel rows that dots cross are
    // drawn from a texture, as strips across the view: a software renderer
    // shades a texture's pixel dearer than a flat colour's, and paid that
    // for every pixel of the view at every frame of a pan when whole tiles
    // were drawn. The strips hold the tile's rows as they are, so the
    // picture is the same.
    auto scale = static_cast<float>(grid.backingScale);
    float tile = grid.firstTile.size.width;
    int chunks = (grid.columns + grid.strips->repeats - 1) / grid.strips->repeats;
    float chunkWidth = tile * static_cast<float>(grid.strips->repeats);
    // Strip by strip, so that the renderer draws each texture's nodes in one go.
    for (const GridStripTexture& strip : grid.strips->strips)
        for (int row = 0; row < grid.rows; ++row)
            for (int chunk = 0; chunk < chunks; ++chunk) {
                graphene_rect_t at = GRAPHENE_RECT_INIT(
                    grid.firstTile.origin.x + chunkWidth * static_cast<float>(chunk),
                    grid.firstTile.origin.y + tile * static_cast<float>(row) +
                        static_cast<float>(strip.top) / scale,
                    static_cast<float>(strip.width) / scale, static_cast<float>(strip.height) / scale);
                snapshot->append_texture(strip.texture, &at);
            }
}

const CanvasView::GridStrips* CanvasView::stripsFor(const std::shared_ptr<const GridTexture>& tile,
                                                    int repeats) {
    std::erase_if(m_gridStrips, [](const GridStrips& entry) { return entry.tile.expired(); });
    for (const GridStrips& entry : m_gridStrips)
        if (entry.repeats == repeats && entry.tile.lock() == tile) return &entry;
    GridStrips uploaded{tile, repeats, {}};
    for (GridRowStrip& strip : gridRowStrips(*tile, repeats)) {
        auto stride = static_cast<std::size_t>(strip.width) * 4;
        GBytes* bytes = g_bytes_new(strip.rgba.data(), strip.rgba.size());
        GdkTexture* texture =
            gdk_memory_texture_new(strip.width, strip.height, GDK_MEMORY_R8G8B8A8, bytes, stride);
        g_bytes_unref(bytes);
        uploaded.strips.push_back({strip.top, strip.height, strip.width, Glib::wrap(texture)});
    }
    // One set per tile the grid keeps, and one more for a width just left.
    if (m_gridStrips.size() > CanvasGridLayer::kRecentTextureLimit) m_gridStrips.erase(m_gridStrips.begin());
    m_gridStrips.push_back(std::move(uploaded));
    return &m_gridStrips.back();
}

} // namespace morvex
