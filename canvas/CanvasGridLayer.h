#pragma once

#include "canvas/GridTexture.h"
#include "document/CanvasGeometry.h"

#include <memory>
#include <vector>

namespace morvex {

// The dotted background: equal square tiles that all show one small texture,
// shifted by less than one dot spacing so that a dot always sits on the
// camera's origin. Textures are rendered only when the spacing or the backing
// scale changes; the four used last are kept for returns to recent zooms.
//
// Coordinates are the view's; the lattice is the same read from the top or
// the bottom, so a y-down view may pass y-down points.
class CanvasGridLayer {
  public:
    struct RecentTexture {
        double spacing = 0;
        double backingScale = 0;
        std::shared_ptr<const GridTexture> texture;
    };

    static constexpr std::size_t kRecentTextureLimit = 4;

    // Lays the grid out for a view of `size`, dots `spacing` points apart,
    // textures at `backingScale` pixels per point, one dot on `origin`. An
    // empty size, or a spacing or backing scale that is not finite and
    // positive, leaves everything as it was.
    void update(CanvasSize size, double spacing, double backingScale, CanvasPoint origin);

    double spacing() const { return m_spacing; }
    double backingScale() const { return m_backingScale; }
    CanvasSize viewportSize() const { return m_viewportSize; }
    // Side of one tile, a whole number of spacings.
    double tileWidth() const { return m_tileWidth; }
    const std::shared_ptr<const GridTexture>& tileImage() const { return m_tileImage; }
    // Least recently used first.
    const std::vector<RecentTexture>& recentTextures() const { return m_recentTextures; }
    // Row by row from `position`, reaching past the view's far edges.
    const std::vector<CanvasRect>& tiles() const { return m_tiles; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // Offset of the tiles, in (−spacing, 0] on each axis.
    CanvasPoint position() const { return m_position; }

  private:
    void takeTexture();
    void layOutTiles(CanvasSize size);

    double m_spacing = 0;
    double m_backingScale = 0;
    CanvasSize m_viewportSize;
    double m_tileWidth = 0;
    std::shared_ptr<const GridTexture> m_tileImage;
    std::vector<RecentTexture> m_recentTextures;
    std::vector<CanvasRect> m_tiles;
    int m_columns = 0;
    int m_rows = 0;
    CanvasPoint m_position;
};

// Dots 32 canvas points apart, never closer than 12 view points.
double gridSpacing(double scale);

} // namespace morvex
