/*
 * Draws the stills of a canvas through cached textures, one for each square tile of the page. Each
 * frame sorts the stills into the tiles that show, compares what a tile should hold with what its
 * texture was made from, and then appends the texture, composes it anew, or draws the stills
 * directly. Time and a changing zoom limit the composing; a byte budget, enforced after the
 * drawing, limits what stays cached. A tile owns one reference to its texture, which release gives
 * back, so a tile has to be released before it leaves the map.
 */
#include "canvas/StillTiles.h"

#include "canvas/CanvasThumbnailView.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <gtkmm/native.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

namespace morvex {
namespace {

// A position or size in the tile, in steps fine enough that two placements
// with the same steps draw the same pixels.
std::int64_t inSteps(double points) {
    // Rounding to the nearest 1/256 hides the tiny differences left by subtracting large
    // coordinates, which would otherwise make an unchanged tile look changed.
    return std::llround(points * 256);
}

graphene_rect_t grapheneRect(const CanvasRect& rect) {
    return GRAPHENE_RECT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y),
                              static_cast<float>(rect.width), static_cast<float>(rect.height));
}

CanvasRect sharedPart(const CanvasRect& a, const CanvasRect& b) {
    double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet get a width or height of 0, not a negative one.
    return {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

void drawDirectly(Gtk::Snapshot& snapshot, Gtk::Widget& host,
                  const std::vector<const StillTiles::Still*>& stills, const CanvasRect& clip) {
    graphene_rect_t bounds = grapheneRect(clip);
    // A still reaching over several tiles is a member of each of them. Without the clip it would
    // paint over its neighbours' tiles too, and its translucent parts would show twice.
    gtk_snapshot_push_clip(snapshot.gobj(), &bounds);
    for (const StillTiles::Still* still : stills)
        still->still->snapshot(snapshot, still->placement, host);
    gtk_snapshot_pop(snapshot.gobj());
}

} // namespace

StillTiles::StillTiles() = default;

StillTiles::~StillTiles() {
    clear();
}

void StillTiles::clear() {
    for (auto& [key, tile] : m_tiles)
        release(tile);
    m_tiles.clear();
}

void StillTiles::release(Tile& tile) {
    if (tile.texture) g_object_unref(tile.texture);
    tile.texture = nullptr;
    // The total falls by exactly what compose added; a tile without a texture has 0 bytes, so
    // releasing it again changes nothing.
    m_bytes -= tile.bytes;
    tile.bytes = 0;
}

void StillTiles::snapshot(Gtk::Snapshot& snapshot, Gtk::Widget& host, const std::vector<Still>& stills,
                          const CanvasRect& visible, CanvasPoint origin, double zoom) {
    ++m_frame;
    m_incomplete = false;
    // Compared with the previous frame's zoom, which starts at 0, so the first frame at a real
    // zoom composes nothing either. Tiles still cached for the new zoom are used all the same.
    bool composing = zoom == m_lastZoom;
    m_lastZoom = zoom;
    if (visible.width <= 0 || visible.height <= 0) return;
    int deviceScale = std::max(host.get_scale_factor(), 1);
    double sidePixels = kStillTileSide * deviceScale;
    // Tiles start on the whole pixel at or before the page's origin, and
    // follow each other every whole number of pixels.
    double baseX = std::floor(origin.x * deviceScale), baseY = std::floor(origin.y * deviceScale);
    // Rounding down, not toward zero, keeps the tiles left of the origin apart from the first one:
    // at scale 1 with a base of 0, x = -1 falls in column -1 and x = 1 in column 0.
    auto column = [&](double x) {
        return static_cast<std::int64_t>(std::floor((x * deviceScale - baseX) / sidePixels));
    };
    auto row = [&](double y) {
        return static_cast<std::int64_t>(std::floor((y * deviceScale - baseY) / sidePixels));
    };
    std::int64_t firstColumn = column(visible.x), lastColumn = column(visible.x + visible.width);
    std::int64_t firstRow = row(visible.y), lastRow = row(visible.y + visible.height);
    auto columns = static_cast<std::size_t>(lastColumn - firstColumn + 1);
    auto rows = static_cast<std::size_t>(lastRow - firstRow + 1);

    std::vector<std::vector<const Still*>> held(columns * rows);
    for (const Still& still : stills) {
        CanvasRect area = still.still->drawnAreas(still.placement).whole;
        // Clamping to the visible range leaves left greater than right for a still beside the
        // view, so the loops below do not run for it and the index into held stays in range.
        std::int64_t left = std::max(column(area.x), firstColumn);
        std::int64_t right = std::min(column(area.x + area.width), lastColumn);
        std::int64_t top = std::max(row(area.y), firstRow);
        std::int64_t bottom = std::min(row(area.y + area.height), lastRow);
        // Stills are added in the order given, which keeps each tile's members back to front.
        for (std::int64_t r = top; r <= bottom; ++r)
            for (std::int64_t c = left; c <= right; ++c)
                held[static_cast<std::size_t>(r - firstRow) * columns +
                     static_cast<std::size_t>(c - firstColumn)]
                    .push_back(&still);
    }

    auto started = std::chrono::steady_clock::now();
    bool composedOne = false;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            const std::vector<const Still*>& members = held[r * columns + c];
            auto tileColumn = firstColumn + static_cast<std::int64_t>(c);
            auto tileRow = firstRow + static_cast<std::int64_t>(r);
            Key key{zoom, deviceScale, tileColumn, tileRow};
            auto found = m_tiles.find(key);
            if (members.empty()) {
                if (found != m_tiles.end()) {
                    release(found->second);
                    m_tiles.erase(found);
                }
                continue;
            }
            CanvasRect area{(baseX + static_cast<double>(tileColumn) * sidePixels) / deviceScale,
                            (baseY + static_cast<double>(tileRow) * sidePixels) / deviceScale, kStillTileSide,
                            kStillTileSide};
            // Positions are relative to the tile, so a pan by whole device pixels, which moves the
            // tile and its stills alike, gives equal members. At scale 1, moving the origin from 0
            // to 0.5 leaves the tile at 0 but shifts its stills by 128 steps, so it is composed
            // again. The order counts too: two stills trading places make a difference.
            std::vector<Member> wanted;
            wanted.reserve(members.size());
            for (const Still* still : members)
                wanted.push_back({still->still, still->still->displayVersion(),
                                  inSteps(still->placement.x - area.x), inSteps(still->placement.y - area.y),
                                  inSteps(still->placement.width), inSteps(still->placement.height)});
            bool current = found != m_tiles.end() && found->second.members == wanted;
            if (!current) {
                // The clock is read before a tile is composed, not during it, so a frame can run
                // over the limit by the last tile it began.
                bool inTime = !composedOne || std::chrono::steady_clock::now() - started < kComposingPerFrame;
                if (!composing || !inTime) {
                    if (found != m_tiles.end()) {
                        // The old texture shows outdated content and cannot stand in for the tile,
                        // so its memory is given back now.
                        release(found->second);
                        m_tiles.erase(found);
                    }
                    drawDirectly(snapshot, host, members, sharedPart(area, visible));
                    m_incomplete = true;
                    continue;
                }
                if (found == m_tiles.end()) found = m_tiles.try_emplace(key).first;
                compose(found->second, host, members, area, deviceScale);
                // Recorded even when composing gave no texture: the tile then counts as current,
                // and its stills are drawn directly without a new attempt each frame until its
                // members change.
                found->second.members = std::move(wanted);
                composedOne = true;
            }
            Tile& tile = found->second;
            // Marks the tile for keepWithinBudget, which passes over tiles with this frame's
            // number.
            tile.lastShown = m_frame;
            if (tile.texture) {
                graphene_rect_t at = grapheneRect(area);
                // The snapshot's node takes its own reference to the texture, so a later release
                // of the tile does not pull it from under a frame still being rendered.
                gtk_snapshot_append_texture(snapshot.gobj(), tile.texture, &at);
            } else {
                drawDirectly(snapshot, host, members, sharedPart(area, visible));
            }
        }
    keepWithinBudget(zoom);
}

void StillTiles::compose(Tile& tile, Gtk::Widget& host, const std::vector<const Still*>& members,
                         const CanvasRect& area, int deviceScale) {
    // Goes first so that each early return below leaves a tile with no texture and 0 bytes, which
    // the caller draws directly.
    release(tile);
    ++m_composed;
    Gtk::Native* native = host.get_native();
    GskRenderer* renderer = native ? gtk_native_get_renderer(native->gobj()) : nullptr;
    if (!renderer) return;
    Glib::RefPtr<Gtk::Snapshot> drawing = Gtk::Snapshot::create();
    GtkSnapshot* raw = drawing->gobj();
    // The scale is set before the shift, so the shift counts in view points and the tile's corner
    // lands on the texture's 0, 0. At scale 2 with area.x = 256, a point at x = 300 is drawn at
    // (300 - 256) * 2 = 88.
    gtk_snapshot_scale(raw, static_cast<float>(deviceScale), static_cast<float>(deviceScale));
    graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(-area.x), static_cast<float>(-area.y));
    gtk_snapshot_translate(raw, &shift);
    for (const Still* still : members)
        still->still->snapshot(*drawing, still->placement, host);
    GskRenderNode* node = gtk_snapshot_to_node(raw);
    // The node is null when the stills drew nothing.
    if (!node) return;
    auto side = static_cast<float>(kStillTileSide * deviceScale);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, side, side);
    tile.texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!tile.texture) return;
    // Counted at four bytes a pixel: at scale 2 a tile is 512 by 512 pixels, or 1 MiB, so 48 of
    // them fill the budget.
    tile.bytes = static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4;
    m_bytes += tile.bytes;
}

void StillTiles::keepWithinBudget(double zoom) {
    // Tiles of other zooms go first, then those shown longest ago; never one shown this frame.
    auto rank = [zoom](const std::pair<const Key, Tile>& entry) {
        // Pairs compare their first part first and false sorts before true, so a tile of another
        // zoom ranks lowest however recently it was shown.
        return std::make_pair(std::get<0>(entry.first) == zoom, entry.second.lastShown);
    };
    while (m_bytes > kByteBudget) {
        auto oldest = m_tiles.end();
        for (auto entry = m_tiles.begin(); entry != m_tiles.end(); ++entry) {
            if (entry->second.lastShown == m_frame) continue;
            if (oldest == m_tiles.end() || rank(*entry) < rank(*oldest)) oldest = entry;
        }
        // Everything left was shown this frame, so the total may stay over budget until a later
        // frame.
        if (oldest == m_tiles.end()) return;
        release(oldest->second);
        m_tiles.erase(oldest);
    }
}

} // namespace morvex
