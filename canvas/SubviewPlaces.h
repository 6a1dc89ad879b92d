#pragma once

#include "document/CanvasGeometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace morvex {

class CanvasSubview;

// Where a canvas's children lie, for finding those in an area without a
// walk of them all: a page of 100,000 stills shows a thousand or so, and
// a frame or a layout wants only those. A coarse grid over unbounded
// coordinates; a child reaching over many cells (zoomed in far) is kept
// aside and is always a candidate.
class SubviewPlaces {
  public:
    static constexpr double kCellSide = 256;

    // Puts the child at `frame`, or moves it there.
    void place(CanvasSubview* view, const CanvasRect& frame);
    void remove(CanvasSubview* view);
    void clear();
    std::size_t size() const { return m_frames.size(); }
    // The children whose frame may touch `area`, each once, in no order:
    // those it overlaps and maybe some next to it, never one it overlaps
    // left out. Fills `found`, emptied first.
    void near(const CanvasRect& area, std::vector<CanvasSubview*>& found) const;

  private:
    struct CellSpan {
        std::int64_t firstColumn, lastColumn, firstRow, lastRow;
        std::int64_t cells() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1); }
    };
    static CellSpan cellsUnder(const CanvasRect& area);
    static std::uint64_t cellKey(std::int64_t column, std::int64_t row);
    void forget(CanvasSubview* view, const CellSpan& span);

    // Each child's cells when it was placed.
    std::unordered_map<CanvasSubview*, CellSpan> m_frames;
    std::unordered_map<std::uint64_t, std::vector<CanvasSubview*>> m_cells;
    std::vector<CanvasSubview*> m_wide;
};

} // namespace morvex
