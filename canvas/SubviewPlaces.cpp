#include "canvas/SubviewPlaces.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

// Past this many cells a child is a candidate everywhere rather than a
// thousand cells' entry.
constexpr std::int64_t kMostCells = 64;
// Cells further out than this stand for the ones beyond: frames of no
// finite size end up there rather than overflowing.
constexpr double kFarthestCell = 1e9;

std::int64_t cellOf(double coordinate) {
    double cell = std::floor(coordinate / SubviewPlaces::kCellSide);
    if (!(cell > -kFarthestCell)) return static_cast<std::int64_t>(-kFarthestCell);
    if (!(cell < kFarthestCell)) return static_cast<std::int64_t>(kFarthestCell);
    return static_cast<std::int64_t>(cell);
}

void eraseOne(std::vector<CanvasSubview*>& views, const CanvasSubview* view) {
    auto at = std::find(views.begin(), views.end(), view);
    if (at == views.end()) return;
    *at = views.back();
    views.pop_back();
}

} // namespace

SubviewPlaces::CellSpan SubviewPlaces::cellsUnder(const CanvasRect& area) {
    // A cell's edge a child only meets counts as under it: a candidate too many is harmless.
    return {cellOf(area.x), cellOf(area.x + area.width), cellOf(area.y), cellOf(area.y + area.height)};
}

std::uint64_t SubviewPlaces::cellKey(std::int64_t column, std::int64_t row) {
    return (static_cast<std::uint64_t>(column) << 32) ^ static_cast<std::uint32_t>(row);
}

void SubviewPlaces::place(CanvasSubview* view, const CanvasRect& frame) {
    CellSpan span = cellsUnder(frame);
    auto known = m_frames.find(view);
    if (known != m_frames.end()) {
        const CellSpan& was = known->second;
        if (was.firstColumn == span.firstColumn && was.lastColumn == span.lastColumn &&
            was.firstRow == span.firstRow && was.lastRow == span.lastRow)
            return;
        forget(view, was);
    }
    m_frames[view] = span;
    if (span.cells() > kMostCells) {
        m_wide.push_back(view);
        return;
    }
    for (auto column = span.firstColumn; column <= span.lastColumn; ++column)
        for (auto row = span.firstRow; row <= span.lastRow; ++row)
            m_cells[cellKey(column, row)].push_back(view);
}

void SubviewPlaces::remove(CanvasSubview* view) {
    auto known = m_frames.find(view);
    if (known == m_frames.end()) return;
    forget(view, known->second);
    m_frames.erase(known);
}

void SubviewPlaces::forget(CanvasSubview* view, const CellSpan& span) {
    if (span.cells() > kMostCells) return eraseOne(m_wide, view);
    for (auto column = span.firstColumn; column <= span.lastColumn; ++column)
        for (auto row = span.firstRow; row <= span.lastRow; ++row) {
            auto cell = m_cells.find(cellKey(column, row));
            if (cell == m_cells.end()) continue;
            eraseOne(cell->second, view);
            if (cell->second.empty()) m_cells.erase(cell);
        }
}

void SubviewPlaces::clear() {
    m_frames.clear();
    m_cells.clear();
    m_wide.clear();
}

void SubviewPlaces::near(const CanvasRect& area, std::vector<CanvasSubview*>& found) const {
    found.assign(m_wide.begin(), m_wide.end());
    CellSpan span = cellsUnder(area);
    // An area wider than the grid holds is every child.
    if (span.cells() > static_cast<std::int64_t>(m_cells.size()) * 4 + kMostCells) {
        for (const auto& [view, cells] : m_frames)
            if (cells.cells() <= kMostCells) found.push_back(view);
        return;
    }
    std::size_t single = found.size();
    bool spanning = false;
    for (auto column = span.firstColumn; column <= span.lastColumn; ++column)
        for (auto row = span.firstRow; row <= span.lastRow; ++row) {
            auto cell = m_cells.find(cellKey(column, row));
            if (cell == m_cells.end()) continue;
            for (auto* view : cell->second) {
                found.push_back(view);
                spanning = spanning || m_frames.at(view).cells() > 1;
            }
        }
    // A child over several cells is found in each.
    if (spanning) {
        std::sort(found.begin() + static_cast<std::ptrdiff_t>(single), found.end());
        found.erase(std::unique(found.begin() + static_cast<std::ptrdiff_t>(single), found.end()),
                    found.end());
    }
}

} // namespace morvex
