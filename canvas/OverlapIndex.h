#pragma once

#include "document/CanvasGeometry.h"

#include <cstdint>
#include <vector>

namespace morvex {

// Rectangles, and the question whether another overlaps any of them.
// Indexed by a coarse grid over a region, so that a screen of thousands is
// checked in about linear time; rectangles reaching past the region are
// checked too, through its edge cells. Edges that only meet do not overlap,
// nor do empty rectangles.
class OverlapIndex {
  public:
    static constexpr double kCellSide = 32;

    // Empties it, indexing `region` from now on.
    void reset(const CanvasRect& region);
    void clear() { reset(m_region); }
    bool overlapsAny(const CanvasRect& area) const;
    void add(const CanvasRect& area);
    bool empty() const { return m_areas.empty(); }

  private:
    struct CellSpan {
        int firstColumn, lastColumn, firstRow, lastRow;
    };
    CellSpan cellsUnder(const CanvasRect& area) const;

    CanvasRect m_region;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<CanvasRect> m_areas;
    // The areas over each cell, row by row; and the cells holding any, to empty.
    std::vector<std::vector<std::uint32_t>> m_cells;
    std::vector<std::uint32_t> m_usedCells;
};

} // namespace morvex
