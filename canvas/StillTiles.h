#pragma once

#include "canvas/StillTileSide.h"
#include "document/CanvasGeometry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

typedef struct _GdkTexture GdkTexture;
namespace Gtk {
class Snapshot;
class Widget;
} // namespace Gtk

namespace morvex {

class CanvasThumbnailView;

// The canvas's stills composed into square tiles of the page, one texture
// each, per zoom: a moving canvas hands the renderer a few textures instead
// of a node for every plate, picture, icon and text of hundreds of stills,
// which a software renderer could not draw at the display's pace. A tile is
// drawn again only when what it holds changed: a still in it, out of it or
// drawn differently, or the page moved by less than a whole pixel. Tiles
// lie on whole pixels, so the picture is the one the stills draw directly.
// Main thread only.
class StillTiles {
  public:
    // What tiles hold at most; the least recently shown go first.
    static constexpr std::size_t kByteBudget = 48u << 20;
    // What composing tiles may take of a frame; one tile is composed at
    // least, and the rest show their stills directly until a later frame.
    static constexpr std::chrono::microseconds kComposingPerFrame{3000};

    struct Still {
        CanvasThumbnailView* still = nullptr;
        // Where it is drawn, in the widget's coordinates (y down).
        CanvasRect placement;
    };

    StillTiles();
    ~StillTiles();
    StillTiles(const StillTiles&) = delete;
    StillTiles& operator=(const StillTiles&) = delete;

    // Draws `stills` (back to front, the ones near the view included, so
    // that a tile knows all it holds) where they meet `visible`. `origin`
    // is where the page's origin lies in the widget's coordinates, `zoom`
    // the camera's scale; while the zoom changes from frame to frame no
    // tile is composed, for none would be shown twice.
    void snapshot(Gtk::Snapshot& snapshot, Gtk::Widget& host, const std::vector<Still>& stills,
                  const CanvasRect& visible, CanvasPoint origin, double zoom);
    // Whether a tile that showed was drawn directly for want of time: another frame finishes it.
    bool incomplete() const { return m_incomplete; }
    std::size_t byteCount() const { return m_bytes; }
    std::size_t tileCount() const { return m_tiles.size(); }
    // How many tiles were composed since the canvas was made, to tell whether a change drew one again.
    std::uint64_t composedCount() const { return m_composed; }
    void clear();

  private:
    // A still as a tile holds it: which, how it looked, and where in the
    // tile, in 1/256 pixels.
    struct Member {
        const CanvasThumbnailView* still = nullptr;
        std::uint64_t version = 0;
        std::int64_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Member&) const = default;
    };
    struct Tile {
        GdkTexture* texture = nullptr;
        std::vector<Member> members;
        std::uint64_t lastShown = 0;
        std::size_t bytes = 0;
    };
    // Zoom, device scale, column, row.
    using Key = std::tuple<double, int, std::int64_t, std::int64_t>;

    void compose(Tile& tile, Gtk::Widget& host, const std::vector<const Still*>& members,
                 const CanvasRect& area, int deviceScale);
    void release(Tile& tile);
    void keepWithinBudget(double zoom);

    std::map<Key, Tile> m_tiles;
    std::size_t m_bytes = 0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_composed = 0;
    double m_lastZoom = 0;
    bool m_incomplete = false;
};

} // namespace morvex
