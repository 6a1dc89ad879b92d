#include "canvas/CanvasThumbnailView.h"

#include "canvas/CanvasViewport.h"
#include "canvas/ThumbnailLayout.h"
#include "preview/CanvasTitleIcon.h"
#include "preview/TextureImage.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>
#include <map>
#include <pangomm/layout.h>
#include <tuple>

namespace morvex {
namespace {

const GdkRGBA kThumbnailImagePlate{0.22f, 0.22f, 0.22f, 1};
const GdkRGBA kThumbnailTitleColour{1, 1, 1, 0.86f};
const GdkRGBA kThumbnailPlaceholderColour{1, 1, 1, 0.55f};
// The accent of the live frame's selection ring, so selecting looks the same either way.
const GdkRGBA kThumbnailSelectionColour{0x35 / 255.f, 0x84 / 255.f, 0xe4 / 255.f, 1};
constexpr double kThumbnailSelectionWidth = 2;
constexpr int kThumbnailTitlePoints = 13;
constexpr int kThumbnailPlaceholderPoints = 11;

graphene_rect_t grapheneRect(const CanvasRect& rect) {
    return GRAPHENE_RECT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y),
                              static_cast<float>(rect.width), static_cast<float>(rect.height));
}

Glib::RefPtr<Pango::Layout> thumbnailTextLayout(Gtk::Widget& host, const std::string& text, bool title) {
    auto layout = host.create_pango_layout(text);
    Pango::FontDescription font = host.get_pango_context()->get_font_description();
    font.set_size((title ? kThumbnailTitlePoints : kThumbnailPlaceholderPoints) * PANGO_SCALE);
    if (title) font.set_weight(Pango::Weight::SEMIBOLD);
    layout->set_font_description(font);
    layout->set_ellipsize(Pango::EllipsizeMode::END);
    layout->set_single_paragraph_mode(true);
    return layout;
}

// Nearly every still waiting for its picture says the same few words at the
// same width: one laid-out text serves them all, where a page of thousands
// would shape as many on its first frame and on every zoom.
Glib::RefPtr<Pango::Layout> sharedPlaceholderLayout(Gtk::Widget& host, const std::string& text, int width) {
    constexpr std::size_t kKept = 64;
    // A layout holds its context, so a context kept here is never another's
    // at the same address; its serial changes with its font or resolution.
    using Key = std::tuple<PangoContext*, guint, std::string, int>;
    static std::map<Key, Glib::RefPtr<Pango::Layout>> shared;
    auto context = host.get_pango_context();
    Key key{context->gobj(), pango_context_get_serial(context->gobj()), text, width};
    if (auto found = shared.find(key); found != shared.end()) return found->second;
    if (shared.size() >= kKept) shared.clear();
    auto layout = thumbnailTextLayout(host, text, false);
    layout->set_width(width);
    shared.emplace(std::move(key), layout);
    return layout;
}

// The whole pixels `area` touches, and two more each side: a line of text
// is a little taller than its box, and glyphs reach past their advance.
CanvasRect wholePixelsAround(const CanvasRect& area) {
    constexpr double kInkMargin = 2;
    double left = std::floor(area.x) - kInkMargin;
    double top = std::floor(area.y) - kInkMargin;
    double right = std::ceil(area.x + area.width) + kInkMargin;
    double bottom = std::ceil(area.y + area.height) + kInkMargin;
    return {left, top, right - left, bottom - top};
}

// The smallest rectangle over both; an empty one adds nothing.
CanvasRect coveringBoth(const CanvasRect& a, const CanvasRect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    double left = std::min(a.x, b.x), bottom = std::min(a.y, b.y);
    double right = std::max(a.x + a.width, b.x + b.width), top = std::max(a.y + a.height, b.y + b.height);
    return {left, bottom, right - left, top - bottom};
}

// Both symbols have icons: only then does the title icon show a pair.
bool showsIconPair(const std::string& symbol, const std::optional<std::string>& secondary) {
    return secondary && CanvasTitleIcon::iconName(symbol) && CanvasTitleIcon::iconName(*secondary);
}

// The title icon in the title's colour, drawn once per icon, size and
// scale and kept for the run (a handful of them): drawn as a symbolic icon it
// would be recoloured off screen for every still at every frame, which a
// software renderer pays for dearly on a big canvas. None without the icon.
std::shared_ptr<const TextureImage> tintedTitleIcon(Gtk::Widget& host, const std::string& name, int points) {
    // Never destroyed: a renderer's data on a texture is not to be let go after the renderer.
    static auto& drawn =
        *new std::map<std::tuple<std::string, int, int>, std::shared_ptr<const TextureImage>>;
    int scale = host.get_scale_factor();
    auto key = std::make_tuple(name, points, scale);
    if (auto found = drawn.find(key); found != drawn.end()) return found->second;
    std::shared_ptr<const TextureImage>& image = drawn[key];
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(host.get_display()->gobj());
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(
        theme, name.c_str(), nullptr, points, scale, GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0));
    if (!icon) return image;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    if (GTK_IS_SYMBOLIC_PAINTABLE(icon))
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), GDK_SNAPSHOT(snapshot), points,
                                                 points, &kThumbnailTitleColour, 1);
    else
        gdk_paintable_snapshot(GDK_PAINTABLE(icon), GDK_SNAPSHOT(snapshot), points, points);
    g_object_unref(icon);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    int side = points * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    if (node && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        int stride = cairo_image_surface_get_stride(surface);
        GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * side);
        GdkTexture* texture =
            gdk_memory_texture_new(side, side, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
        image = std::make_shared<TextureImage>(texture, bytes, stride);
        g_object_unref(texture);
        g_bytes_unref(bytes);
    }
    cairo_surface_destroy(surface);
    if (node) gsk_render_node_unref(node);
    return image;
}

// Counts every still's every state, so that no two share a revision.
std::uint64_t nextDrawingRevision() {
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

CanvasThumbnailView::CanvasThumbnailView() : m_drawingRevision(nextDrawingRevision()) {}
CanvasThumbnailView::~CanvasThumbnailView() = default;

std::shared_ptr<const StillImage> CanvasThumbnailView::storedImage() const {
    return m_image;
}

void CanvasThumbnailView::setImage(std::shared_ptr<const StillImage> image) {
    if (image && (image == m_image || image.get() == m_source.lock().get())) return;
    GdkTexture* texture = TextureImage::textureOf(image);
    if (!texture) {
        if (!m_image && !image) return;
        m_image.reset();
        m_displayImage.reset();
        m_imageNode.clear();
        m_source.reset();
        m_bitmapSize = {};
        displayChanged();
        return;
    }
    StillBitmapSize size = StillBitmapSize::fitting(gdk_texture_get_width(texture),
                                                    gdk_texture_get_height(texture), m_maximumPixelDimension);
    std::shared_ptr<const TextureImage> bitmap = TextureImage::redrawn(texture, size.width, size.height);
    // Without room for a copy the image is shown as it came.
    if (!bitmap) bitmap = std::dynamic_pointer_cast<const TextureImage>(image);
    m_image = bitmap;
    m_displayImage.reset();
    m_imageNode.clear();
    m_source = image;
    m_bitmapSize = {bitmap->pixelWidth(), bitmap->pixelHeight()};
    displayChanged();
}

void CanvasThumbnailView::setPlaceholder(std::string text) {
    if (text == m_placeholder) return;
    m_placeholder = std::move(text);
    if (!m_image) displayChanged();
}

void CanvasThumbnailView::setTitle(std::string title) {
    if (title == m_title) return;
    m_title = std::move(title);
    m_titleLayout.reset();
    displayChanged();
}

void CanvasThumbnailView::setIconSymbols(std::string symbol, std::optional<std::string> secondary) {
    if (symbol == m_iconSymbol && secondary == m_secondaryIconSymbol) return;
    m_iconSymbol = std::move(symbol);
    m_secondaryIconSymbol = std::move(secondary);
    m_icons.clear();
    m_iconsLoaded = false;
    displayChanged();
}

void CanvasThumbnailView::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    displayChanged();
}

void CanvasThumbnailView::setMaximumPixelDimension(double limit) {
    if (isUsablePixelLimit(limit)) m_maximumPixelDimension = limit;
}

void CanvasThumbnailView::limitPixelDimension(double limit) {
    if (!isUsablePixelLimit(limit)) return;
    m_maximumPixelDimension = limit;
    if (!m_image || !(limit < imageMaximumPixelDimension())) return;
    capturedPixelLimit = std::min(limit, capturedPixelLimit);
    // Forgetting the image first makes setting it again a redraw.
    std::shared_ptr<const StillImage> shown = m_image;
    m_image.reset();
    m_source.reset();
    setImage(std::move(shown));
}

void CanvasThumbnailView::frameDidChange() {
    CanvasRect previous = m_lastFrame;
    m_lastFrame = frame();
    if (onFrameChange) onFrameChange();
    if (!isHidden() && onDisplayChange) onDisplayChange(coveringBoth(previous, m_lastFrame));
}

void CanvasThumbnailView::hiddenDidChange() {
    if (onDisplayChange) onDisplayChange(frame());
}

void CanvasThumbnailView::displayChanged() {
    m_drawingRevision = nextDrawingRevision();
    if (!isHidden() && onDisplayChange) onDisplayChange(frame());
}

std::optional<CanvasPoint> CanvasThumbnailView::titleIconMenuAnchor(CanvasPoint point) const {
    ThumbnailLayout layout =
        thumbnailLayout({frame().width, frame().height}, showsIconPair(m_iconSymbol, m_secondaryIconSymbol));
    if (!containsPoint(layout.icon, point)) return std::nullopt;
    return CanvasPoint{layout.icon.x, layout.icon.y + layout.icon.height + 4};
}

std::optional<CanvasRect> CanvasThumbnailView::opaqueArea(const CanvasRect& bounds) const {
    if (isHidden()) return std::nullopt;
    CanvasRect image =
        thumbnailLayout({bounds.width, bounds.height}, showsIconPair(m_iconSymbol, m_secondaryIconSymbol))
            .image;
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    return CanvasRect{bounds.x + image.x, bounds.y + image.y, image.width, image.height};
}

void CanvasThumbnailView::snapshot(Gtk::Snapshot& snapshot, const CanvasRect& bounds, Gtk::Widget& host) {
    for (Layer layer : kLayers)
        snapshotLayer(snapshot, bounds, host, layer);
}

void CanvasThumbnailView::snapshotLayer(Gtk::Snapshot& snapshot, const CanvasRect& bounds, Gtk::Widget& host,
                                        Layer layer) {
    ThumbnailLayout layout =
        thumbnailLayout({bounds.width, bounds.height}, showsIconPair(m_iconSymbol, m_secondaryIconSymbol));
    // Placed by offset rather than by a translation: a saved and restored
    // state for each of thousands of stills at every layer costs the frame.
    auto placed = [&bounds](const CanvasRect& box) {
        return CanvasRect{bounds.x + box.x, bounds.y + box.y, box.width, box.height};
    };
    GtkSnapshot* target = snapshot.gobj();
    graphene_rect_t imageArea = grapheneRect(placed(layout.image));
    switch (layer) {
    case Layer::image: {
        if (layout.image.height <= 0) return;
        if (!m_image) {
            gtk_snapshot_append_color(target, &kThumbnailImagePlate, &imageArea);
            return;
        }
        ShownImage shown = shownImage(placed(layout.image), host);
        if (!shown.onPlate) gtk_snapshot_append_color(target, &kThumbnailImagePlate, &shown.area);
        gtk_snapshot_append_node(
            target, m_imageNode.node(shown.image, shown.area, drawnWithCairo(host.gobj()), shown.pixelScale));
        return;
    }
    case Layer::icon:
        return snapshotIcon(snapshot, host, placed(layout.icon));
    case Layer::title:
        return snapshotText(snapshot, host, m_title, placed(layout.title), true);
    case Layer::placeholder:
        if (!m_image) snapshotText(snapshot, host, m_placeholder, placed(layout.placeholder), false);
        return;
    case Layer::selection: {
        if (!m_selected || layout.image.height <= 0) return;
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &imageArea, 0);
        auto width = static_cast<float>(kThumbnailSelectionWidth);
        const float widths[4] = {width, width, width, width};
        const GdkRGBA colours[4] = {kThumbnailSelectionColour, kThumbnailSelectionColour,
                                    kThumbnailSelectionColour, kThumbnailSelectionColour};
        gtk_snapshot_append_border(target, &outline, widths, colours);
        return;
    }
    }
}

CanvasThumbnailView::DrawnAreas CanvasThumbnailView::drawnAreas(const CanvasRect& bounds) const {
    ThumbnailLayout layout =
        thumbnailLayout({bounds.width, bounds.height}, showsIconPair(m_iconSymbol, m_secondaryIconSymbol));
    CanvasRect area = layout.icon;
    if (!m_title.empty()) area = coveringBoth(area, layout.title);
    if (!m_image) area = coveringBoth(area, layout.placeholder);
    if (m_selected) area = coveringBoth(area, layout.image);
    CanvasRect upperLayers =
        wholePixelsAround({bounds.x + area.x, bounds.y + area.y, area.width, area.height});
    return {coveringBoth(upperLayers, wholePixelsAround(bounds)), upperLayers};
}

CanvasThumbnailView::ShownImage CanvasThumbnailView::shownImage(const CanvasRect& area, Gtk::Widget& host) {
    int scale = host.get_scale_factor();
    auto pixels = [scale](double points) {
        return std::max(static_cast<int>(std::lround(points * scale)), 1);
    };
    StillBitmapSize shown{pixels(area.width), pixels(area.height)};
    bool held = shown == m_shownPixels;
    m_shownPixels = shown;
    m_awaitsExactCopy = false;
    // On whole pixels, at the picture's own size, a renderer copies it as it
    // is: resampled at every frame, a thousand stills cost a software
    // renderer far more than the rest of the frame. The pixels whose middles
    // lie inside the area, as a fill of it would cover them; the picture's
    // size holds still while a pan moves them, so they may be a pixel more.
    auto onPixels = [&] {
        auto edge = [scale](double points) { return static_cast<float>(onDevicePixels(points, scale)); };
        float left = edge(area.x), top = edge(area.y), pixel = 1.f / static_cast<float>(scale);
        return GRAPHENE_RECT_INIT(left, top, std::max(edge(area.x + area.width) - left, pixel),
                                  std::max(edge(area.y + area.height) - top, pixel));
    };
    if (m_bitmapSize == shown) return {m_image, onPixels(), false, scale};
    // A copy no larger than the bitmap, once the zoom holds: while it moves,
    // a copy at every size it passes would cost more than it saves.
    bool shrinks = static_cast<double>(shown.width) * shown.height <=
                   static_cast<double>(m_bitmapSize.width) * m_bitmapSize.height;
    if (shrinks && m_displayImage && m_displayImage->pixelWidth() == shown.width &&
        m_displayImage->pixelHeight() == shown.height)
        return {m_displayImage, onPixels(), true, scale};
    if (shrinks && held) {
        // From the copy drawn while the zoom moved, where it is larger: a
        // fraction of the bitmap's pixels to read, for every still on screen
        // in the frame after a zoom.
        bool fromCopy = m_displayImage && m_displayImage->pixelWidth() >= shown.width &&
                        m_displayImage->pixelHeight() >= shown.height;
        m_displayImage = copyOverThePlate(fromCopy ? *m_displayImage : *m_image, shown);
        if (m_displayImage) return {m_displayImage, onPixels(), true, scale};
    }
    // A copy that could not be made is not asked for again by itself.
    m_awaitsExactCopy = shrinks && !held;
    std::shared_ptr<const TextureImage> copy = movingCopy(std::max(area.width, area.height) * scale);
    return {copy ? copy : m_image, grapheneRect(area), copy != nullptr};
}

std::shared_ptr<const TextureImage> CanvasThumbnailView::movingCopy(double shownLongerSide) {
    // Any copy from one to two times the size shown draws sharp and cheap
    // enough, the one made when the zoom last held included.
    if (m_displayImage) {
        int copy = std::max(m_displayImage->pixelWidth(), m_displayImage->pixelHeight());
        if (copy >= shownLongerSide && copy <= 2 * shownLongerSide) return m_displayImage;
    }
    m_displayImage.reset();
    int side = stillDisplaySide(m_bitmapSize.longerSide(), shownLongerSide);
    if (side <= 0) return nullptr;
    m_displayImage =
        copyOverThePlate(*m_image, StillBitmapSize::fitting(m_bitmapSize.width, m_bitmapSize.height, side));
    return m_displayImage;
}

std::shared_ptr<const TextureImage> CanvasThumbnailView::copyOverThePlate(const TextureImage& source,
                                                                          StillBitmapSize size) {
    return TextureImage::redrawnOver(
        source.texture(), size.width, size.height,
        {kThumbnailImagePlate.red, kThumbnailImagePlate.green, kThumbnailImagePlate.blue});
}

void CanvasThumbnailView::snapshotText(Gtk::Snapshot& snapshot, Gtk::Widget& host, const std::string& text,
                                       const CanvasRect& box, bool title) {
    if (text.empty() || box.width < 1 || box.height <= 0) return;
    int width = static_cast<int>(box.width * PANGO_SCALE);
    Glib::RefPtr<Pango::Layout> layout;
    if (title) {
        if (!m_titleLayout) m_titleLayout = thumbnailTextLayout(host, text, true);
        if (m_titleLayout->get_width() != width) m_titleLayout->set_width(width);
        layout = m_titleLayout;
    } else {
        layout = sharedPlaceholderLayout(host, text, width);
    }
    int logicalWidth = 0, logicalHeight = 0;
    layout->get_pixel_size(logicalWidth, logicalHeight);
    GtkSnapshot* target = snapshot.gobj();
    gtk_snapshot_save(target);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(box.x),
                                              static_cast<float>(box.y + (box.height - logicalHeight) / 2));
    gtk_snapshot_translate(target, &at);
    const GdkRGBA& colour = title ? kThumbnailTitleColour : kThumbnailPlaceholderColour;
    gtk_snapshot_append_layout(target, layout->gobj(), &colour);
    gtk_snapshot_restore(target);
}

void CanvasThumbnailView::snapshotIcon(Gtk::Snapshot& snapshot, Gtk::Widget& host, const CanvasRect& box) {
    bool pair = showsIconPair(m_iconSymbol, m_secondaryIconSymbol);
    int pixels = pair ? CanvasTitleIcon::kPairSlot : CanvasTitleIcon::kPointSize;
    if (!m_iconsLoaded) {
        m_iconsLoaded = true;
        std::vector<std::string> names;
        if (auto primary = CanvasTitleIcon::iconName(m_iconSymbol)) names.push_back(*primary);
        if (pair) names.push_back(*CanvasTitleIcon::iconName(*m_secondaryIconSymbol));
        for (const auto& name : names)
            if (auto icon = tintedTitleIcon(host, name, pixels)) m_icons.push_back(std::move(icon));
    }
    // One symbol sits centred in its square; a pair fills two squares side by side.
    double inset = pair ? 0 : (box.height - pixels) / 2;
    double step = CanvasTitleIcon::kPairSlot + CanvasTitleIcon::kPairGap;
    bool withCairo = drawnWithCairo(host.gobj());
    for (std::size_t index = 0; index < m_icons.size() && index < std::size(m_iconNodes); ++index) {
        graphene_rect_t at = GRAPHENE_RECT_INIT(static_cast<float>(box.x + inset + step * index),
                                                static_cast<float>(box.y + inset), static_cast<float>(pixels),
                                                static_cast<float>(pixels));
        gtk_snapshot_append_node(snapshot.gobj(), m_iconNodes[index].node(m_icons[index], at, withCairo));
    }
}

} // namespace morvex
