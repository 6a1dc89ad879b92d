/*
 * Computes a repeating dot grid as equal tiles sharing one texture plus a small offset. Panning
 * changes only the offset; a new spacing or backing scale fetches a texture and lays the tiles out
 * again, and a new view size only does the latter.
 */
#include "canvas/CanvasGridLayer.h"

#include <algorithm>
#include <cmath>

namespace morvex {
namespace {

constexpr double kLargestTile = 256;

bool isPositive(double value) {
    return std::isfinite(value) && value > 0;
}

double alignment(double origin, double spacing) {
    // fmod keeps the sign of its first argument, so a positive remainder moves back one spacing.
    // With origin 100 and spacing 32, 84 leaves 20 and gives −12; half a spacing on is 4, and
    // three more spacings reach 100.
    double offset = std::fmod(origin - 0.5 * spacing, spacing);
    return offset > 0 ? offset - spacing : offset;
}

} // namespace

double gridSpacing(double scale) {
    return std::max(32 * scale, 12.0);
}

void CanvasGridLayer::update(CanvasSize size, double spacing, double backingScale, CanvasPoint origin) {
    // The negated comparisons reject NaN as well as zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0)) return;
    if (!isPositive(spacing) || !isPositive(backingScale)) return;
    bool textureChanged = spacing != m_spacing || backingScale != m_backingScale;
    if (textureChanged) {
        m_spacing = spacing;
        m_backingScale = backingScale;
        // A whole number of spacings keeps the pattern unbroken across tile seams: spacing 24
        // gives 10 × 24 = 240. A spacing above 256 still gets one full cell.
        m_tileWidth = std::max(std::floor(kLargestTile / spacing), 1.0) * spacing;
        takeTexture();
    }
    if (textureChanged || size != m_viewportSize) layOutTiles(size);
    m_position = {alignment(origin.x, spacing), alignment(origin.y, spacing)};
}

void CanvasGridLayer::takeTexture() {
    auto cached =
        std::find_if(m_recentTextures.begin(), m_recentTextures.end(), [&](const RecentTexture& entry) {
            return entry.spacing == m_spacing && entry.backingScale == m_backingScale;
        });
    if (cached != m_recentTextures.end()) {
        // Copied before the erase, which invalidates the iterator; appending it again marks it as
        // the most recently used.
        RecentTexture entry = *cached;
        m_recentTextures.erase(cached);
        m_tileImage = entry.texture;
        m_recentTextures.push_back(std::move(entry));
        return;
    }
    m_tileImage = renderGridTexture(m_tileWidth, m_spacing, m_backingScale);
    // A failed render is not cached, so coming back to this spacing later tries again.
    if (!m_tileImage) return;
    if (m_recentTextures.size() >= kRecentTextureLimit) m_recentTextures.erase(m_recentTextures.begin());
    m_recentTextures.push_back({m_spacing, m_backingScale, m_tileImage});
}

void CanvasGridLayer::layOutTiles(CanvasSize size) {
    m_viewportSize = size;
    // The extra spacing covers the shift of the tiles toward the origin: 800 points at spacing 32
    // need 832 / 256, rounded up to 4 columns.
    m_columns = static_cast<int>(std::ceil((size.width + m_spacing) / m_tileWidth));
    m_rows = static_cast<int>(std::ceil((size.height + m_spacing) / m_tileWidth));
    std::size_t total = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);
    m_tiles.resize(total);
    for (std::size_t k = 0; k < total; ++k) {
        auto column = static_cast<double>(k % static_cast<std::size_t>(m_columns));
        auto row = static_cast<double>(k / static_cast<std::size_t>(m_columns));
        m_tiles[k] = {column * m_tileWidth, row * m_tileWidth, m_tileWidth, m_tileWidth};
    }
}

} // namespace morvex
