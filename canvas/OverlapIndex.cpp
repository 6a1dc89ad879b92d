/*
 * Files each rectangle's index under the grid cells it touches, and answers a query by testing
 * only the rectangles filed under the query's own cells. Adding and asking map rectangles to cells
 * in the same way, so two that overlap share at least one cell. A list of the cells in use lets a
 * reset to the same grid size empty just those.
 */
#include "canvas/OverlapIndex.h"

#include <algorithm>
#include <cmath>

namespace morvex {
namespace {

bool overlap(const CanvasRect& a, const CanvasRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int cellCount(double length) {
    // A length of 100 needs 4 cells of 32, and a length of zero still gets one.
    return std::max(1, static_cast<int>(std::ceil(length / OverlapIndex::kCellSide)));
}

} // namespace

void OverlapIndex::reset(const CanvasRect& region) {
    int columns = cellCount(region.width);
    int rows = cellCount(region.height);
    if (columns != m_columns || rows != m_rows) {
        m_columns = columns;
        m_rows = rows;
        m_cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), {});
    } else {
        for (std::uint32_t cell : m_usedCells)
            m_cells[cell].clear();
    }
    m_usedCells.clear();
    m_areas.clear();
    m_region = region;
}

OverlapIndex::CellSpan OverlapIndex::cellsUnder(const CanvasRect& area) const {
    auto cell = [](double offset, int count) {
        // Clamped before the cast, so an offset far outside the region still fits an int: -50
        // gives -2 and then 0.
        double index = std::floor(offset / kCellSide);
        return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
    };
    double left = area.x - m_region.x, top = area.y - m_region.y;
    return {cell(left, m_columns), cell(left + area.width, m_columns), cell(top, m_rows),
            cell(top + area.height, m_rows)};
}

bool OverlapIndex::overlapsAny(const CanvasRect& area) const {
    if (m_areas.empty() || area.width <= 0 || area.height <= 0) return false;
    CellSpan span = cellsUnder(area);
    for (int row = span.firstRow; row <= span.lastRow; ++row)
        for (int column = span.firstColumn; column <= span.lastColumn; ++column)
            for (std::uint32_t index : m_cells[static_cast<std::size_t>(row * m_columns + column)])
                if (overlap(m_areas[index], area)) return true;
    return false;
}

void OverlapIndex::add(const CanvasRect& area) {
    // Before the first reset there are no cells to file under, so the grid is made here.
    if (m_columns == 0) reset(m_region);
    auto index = static_cast<std::uint32_t>(m_areas.size());
    m_areas.push_back(area);
    // An empty rectangle is stored, so empty() turns false, but it is filed under no cell and no
    // query finds it.
    if (area.width <= 0 || area.height <= 0) return;
    CellSpan span = cellsUnder(area);
    for (int row = span.firstRow; row <= span.lastRow; ++row)
        for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
            auto cell = static_cast<std::uint32_t>(row * m_columns + column);
            // Noted only on its first entry, so a cell is listed once however many rectangles it
            // holds.
            if (m_cells[cell].empty()) m_usedCells.push_back(cell);
            m_cells[cell].push_back(index);
        }
}

} // namespace morvex
