#pragma once

#include "canvas/CanvasStillView.h"
#include "canvas/StillBitmapSize.h"
#include "canvas/StillImageNode.h"
#include "preview/FrameMenu.h"

#include <cstdint>
#include <functional>
#include <glibmm/refptr.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GdkTexture GdkTexture;
namespace Gtk {
class Snapshot;
class Widget;
} // namespace Gtk
namespace Pango {
class Layout;
}

namespace morvex {

class TextureImage;

// The still of one item on the canvas: its title strip with icon and title,
// and below it the item's image, or a placeholder text while there is none,
// inside a selection ring. It is no widget: with thousands of items a widget
// each would cost more than the canvas can afford, so the canvas view keeps
// it in its child order and draws it there, and hands it the presses that
// land on it. Assistive technologies reach it through the stand-in widget
// the canvas view gives each still on screen (`StillAccessibility`), whose
// press calls `onActivate`. Main thread only.
class CanvasThumbnailView final : public CanvasStillView {
  public:
    static constexpr const char* kPreparingPlaceholder = "Preparing preview…";

    CanvasThumbnailView();
    ~CanvasThumbnailView() override;
    CanvasThumbnailView(const CanvasThumbnailView&) = delete;
    CanvasThumbnailView& operator=(const CanvasThumbnailView&) = delete;

    // CanvasStillView
    // The private bitmap shown, not the image given.
    std::shared_ptr<const StillImage> storedImage() const override;
    bool hasStoredImage() const override { return m_image != nullptr; }
    void setImage(std::shared_ptr<const StillImage> image) override;
    bool isFailed() const override { return m_failed; }
    void setFailed(bool failed) override { m_failed = failed; }
    void setPlaceholder(std::string text) override;
    void setTitle(std::string title) override;
    void setIconSymbols(std::string symbol, std::optional<std::string> secondary) override;
    void setSelected(bool selected) override;
    double maximumPixelDimension() const override { return m_maximumPixelDimension; }
    void setMaximumPixelDimension(double limit) override;
    void limitPixelDimension(double limit) override;
    int imageMaximumPixelDimension() const override { return m_bitmapSize.longerSide(); }
    std::size_t pixelBytes() const override { return m_bitmapSize.bytes(); }

    const std::string& title() const { return m_title; }
    const std::string& placeholder() const { return m_placeholder; }
    bool isSelected() const { return m_selected; }
    bool showsPlaceholder() const { return !m_image; }
    // Pixel size of the private bitmap shown; zero without one.
    StillBitmapSize bitmapSize() const { return m_bitmapSize; }
    // Whether its last frame drew a stand-in for a copy at exactly the size
    // shown, which the next frame at the same size makes.
    bool awaitsExactCopy() const { return m_awaitsExactCopy; }
    // Names what it draws as it stands, among all stills' states: changes
    // with anything it draws but its size and place.
    std::uint64_t drawingRevision() const { return m_drawingRevision; }

    // Set by the canvas view while the still is its child: the areas (in view
    // coordinates) that must be drawn again.
    std::function<void(const CanvasRect& area)> onDisplayChange;
    // Set likewise: the still's frame moved, hidden or not.
    std::function<void()> onFrameChange;

    // What a still draws, bottom to top.
    enum class Layer { image, icon, title, placeholder, selection };
    static constexpr Layer kLayers[] = {Layer::image, Layer::icon, Layer::title, Layer::placeholder,
                                        Layer::selection};

    // Draws the still at `bounds` (the canvas widget's coordinates, y down);
    // `host` lends its fonts, icon theme and scale.
    void snapshot(Gtk::Snapshot& snapshot, const CanvasRect& bounds, Gtk::Widget& host);
    // One of its layers, as `snapshot` draws it.
    void snapshotLayer(Gtk::Snapshot& snapshot, const CanvasRect& bounds, Gtk::Widget& host, Layer layer);
    // The pixels that drawing the still at `bounds` may touch, in whole
    // pixels: all of it (its bounds, and its icon and texts where they reach
    // past them), and its layers above the image alone.
    struct DrawnAreas {
        CanvasRect whole;
        CanvasRect upperLayers;
    };
    DrawnAreas drawnAreas(const CanvasRect& bounds) const;
    // The part of the still drawn at `bounds` (as for `snapshot`) that it
    // paints opaquely, every pixel: its image area, the plate under the
    // picture. None while hidden or without an image area.
    std::optional<CanvasRect> opaqueArea(const CanvasRect& bounds) const;
    // Where the title icon's menu shows (below the icon, in the still's own
    // coordinates, y down) when a press at `point` lands on the icon; none
    // for a press elsewhere.
    std::optional<CanvasPoint> titleIconMenuAnchor(CanvasPoint point) const;

  protected:
    void frameDidChange() override;
    void hiddenDidChange() override;

  private:
    void displayChanged();
    // The title, or the placeholder, whose laid-out text stills share.
    void snapshotText(Gtk::Snapshot& snapshot, Gtk::Widget& host, const std::string& text,
                      const CanvasRect& box, bool title);
    void snapshotIcon(Gtk::Snapshot& snapshot, Gtk::Widget& host, const CanvasRect& box);
    // What the image area at `area` draws, and where.
    struct ShownImage {
        std::shared_ptr<const TextureImage> image;
        graphene_rect_t area;
        // A copy for the screen has the plate in it already.
        bool onPlate = false;
        // Pixels a point where the image is drawn at its own size on whole
        // pixels; 0 where it is stretched over the area.
        int pixelScale = 0;
    };
    ShownImage shownImage(const CanvasRect& area, Gtk::Widget& host);
    // A copy of the bitmap whose longer side is near what shows while the
    // zoom moves; none where the bitmap itself is near enough.
    std::shared_ptr<const TextureImage> movingCopy(double shownLongerSide);
    // `source` drawn at `size` over the plate; none without room for it.
    static std::shared_ptr<const TextureImage> copyOverThePlate(const TextureImage& source,
                                                                StillBitmapSize size);

    std::string m_title;
    std::string m_placeholder = kPreparingPlaceholder;
    std::string m_iconSymbol;
    std::optional<std::string> m_secondaryIconSymbol;
    bool m_failed = false;
    bool m_selected = false;
    double m_maximumPixelDimension = kDefaultMaximumPixelDimension;
    // The private copy shown. The image it was drawn from is only known by
    // identity: keeping it would keep its pixels, however many.
    std::shared_ptr<const TextureImage> m_image;
    std::weak_ptr<const StillImage> m_source;
    // The copy drawn in place of the bitmap: at exactly the pixels shown
    // once the size holds, so that drawing it is a copy, not a resampling.
    std::shared_ptr<const TextureImage> m_displayImage;
    StillBitmapSize m_bitmapSize;
    // The pixels the image area covered at the last frame.
    StillBitmapSize m_shownPixels;
    bool m_awaitsExactCopy = false;
    std::uint64_t m_drawingRevision;
    StillImageNodeCache m_imageNode;
    CanvasRect m_lastFrame;

    // Drawing caches, made from the host on first use.
    Glib::RefPtr<Pango::Layout> m_titleLayout;
    // Shared by every still, kept for the run.
    std::vector<std::shared_ptr<const TextureImage>> m_icons;
    // A pair at most.
    StillImageNodeCache m_iconNodes[2];
    bool m_iconsLoaded = false;
};

} // namespace morvex
