/*
 * Draws an item's title strip, its card and an outline, with either a child widget or a centred
 * type text inside the card. Updates store the item, its size and the zoom, then queue just the
 * work that the change calls for: new text layouts or a new allocation. Allocation places the
 * child through a transform, and the snapshot paints back to front using the same title height, so
 * the child lands inside the card body.
 */
#include "canvas/FrameCardView.h"

#include <algorithm>
#include <cmath>
#include <gtkmm/snapshot.h>

namespace morvex {
namespace {

const Gdk::RGBA kTitleColour("rgba(214,214,214,1)");
const Gdk::RGBA kCardColour("rgba(246,246,246,1)");
const Gdk::RGBA kCardBorder("rgba(0,0,0,0.25)");
const Gdk::RGBA kTypeColour("rgba(110,110,110,1)");
const Gdk::RGBA kSelectionColour("rgba(64,140,255,1)");
constexpr float kSelectionWidth = 2;

} // namespace

FrameCardView::FrameCardView(const FrameViewSetup& setup)
    : Glib::ObjectBase("MorvexFrameCardView"), CanvasFrameView(setup.item.id), m_item(setup.item) {
    logicalSize = {m_item.width, m_item.height};
    set_overflow(Gtk::Overflow::HIDDEN);
    rebuildText();
}

FrameCardView::~FrameCardView() {
    // GTK expects children parented by hand to be detached before their parent is destroyed.
    if (m_content) m_content->unparent();
}

void FrameCardView::setContent(Gtk::Widget* content) {
    // Setting the same widget again must not detach it. Otherwise the old content goes before the
    // new one gets its parent, and null leaves the card with its type text.
    if (m_content == content) return;
    if (m_content) m_content->unparent();
    m_content = content;
    if (m_content) m_content->set_parent(*this);
    queue_allocate();
}

void FrameCardView::update(const FrameViewUpdate& update) {
    // Compared before m_item is overwritten below. A change within the same content alternative
    // does not by itself rebuild the text.
    bool textChanged = update.item.title != m_item.title ||
                       update.item.content.index() != m_item.content.index() ||
                       update.item.canvasKind != m_item.canvasKind;
    bool sizeChanged =
        logicalSize != CanvasSize{update.item.width, update.item.height} || zoomScale != update.scale;
    m_item = update.item;
    logicalSize = {m_item.width, m_item.height};
    zoomScale = update.scale;
    if (textChanged) rebuildText();
    // Every mounting pass updates every view; only a new size or zoom lays the content out again.
    if (sizeChanged) queue_allocate();
}

void FrameCardView::rebuildText() {
    // Widths are left to the snapshot, which knows the current size; ellipsizing takes effect once
    // a width is set.
    m_titleLayout = create_pango_layout(m_item.title);
    m_titleLayout->set_ellipsize(Pango::EllipsizeMode::END);
    // A loose layer has no title strip, so its card names it.
    m_typeLayout = create_pango_layout(m_item.isLooseLayer() ? m_item.title + " · " + m_item.typeName()
                                                             : m_item.typeName());
    m_typeLayout->set_ellipsize(Pango::EllipsizeMode::END);
    queue_draw();
}

void FrameCardView::flagDidChange(FrameViewFlag flag) {
    // Of the flags, selection is the one the snapshot reads, for the outline's width and colour.
    if (flag == FrameViewFlag::isSelected) queue_draw();
}

// The parent allocates this view at its frame, so a moved frame needs the parent's allocation
// pass; without a parent there is nothing to queue.
void FrameCardView::frameDidChange() {
    // Called for thousands of views per camera step: the C call skips the wrapper lookup.
    if (GtkWidget* parent = gtk_widget_get_parent(gobj())) gtk_widget_queue_allocate(parent);
}

void FrameCardView::hiddenDidChange() {
    set_visible(!isHidden());
}

Gtk::SizeRequestMode FrameCardView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FrameCardView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                  int& naturalBaseline) const {
    // The canvas decides the size.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void FrameCardView::size_allocate_vfunc(int, int, int) {
    if (!m_content || !m_content->get_visible()) return;
    // Rounded to whole units and kept at 1 or more, so a size of 0.4 is laid out as 1.
    int width = std::max(static_cast<int>(std::lround(logicalSize.width)), 1);
    int height = std::max(static_cast<int>(std::lround(logicalSize.height)), 1);
    int minimum = 0, natural = 0, baseline = -1;
    // The results are unused, but GTK warns when a widget is allocated without having been
    // measured.
    m_content->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    m_content->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    graphene_point_t offset = GRAPHENE_POINT_INIT(0.f, static_cast<float>(m_item.canvasTitleHeight()));
    GskTransform* transform = gsk_transform_translate(nullptr, &offset);
    auto scale = static_cast<float>(zoomScale);
    // The scale applies to the content first and the translation after it, so the title offset is
    // not zoomed: at a zoom of 0.5, a content point 100 down lands 50 below the strip.
    transform = gsk_transform_scale(transform, scale, scale);
    // Takes the transform.
    gtk_widget_allocate(m_content->gobj(), width, height, -1, transform);
}

void FrameCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto width = static_cast<float>(get_width());
    auto height = static_cast<float>(get_height());
    auto title = static_cast<float>(m_item.canvasTitleHeight());
    graphene_rect_t body = GRAPHENE_RECT_INIT(0.f, title, width, std::max(height - title, 0.f));
    // Pango takes widths in its own units, PANGO_SCALE to a pixel. A view narrower than 9 pixels
    // still gets a width of one pixel.
    int textWidth = std::max(static_cast<int>(width) - 8, 1) * PANGO_SCALE;

    if (title > 0) {
        m_titleLayout->set_width(textWidth);
        snapshot->save();
        graphene_point_t at = GRAPHENE_POINT_INIT(2.f, 5.f);
        gtk_snapshot_translate(snapshot->gobj(), &at);
        snapshot->append_layout(m_titleLayout, kTitleColour);
        snapshot->restore();
    }
    snapshot->append_color(kCardColour, &body);
    if (m_content) {
        // Keeps the content from painting over the title strip.
        snapshot->push_clip(&body);
        snapshot_child(*m_content, snapshot);
        snapshot->pop();
    } else {
        m_typeLayout->set_width(textWidth);
        int layoutWidth = 0, layoutHeight = 0;
        m_typeLayout->get_pixel_size(layoutWidth, layoutHeight);
        snapshot->save();
        graphene_point_t at =
            GRAPHENE_POINT_INIT((width - static_cast<float>(layoutWidth)) / 2,
                                title + (body.size.height - static_cast<float>(layoutHeight)) / 2);
        gtk_snapshot_translate(snapshot->gobj(), &at);
        snapshot->append_layout(m_typeLayout, kTypeColour);
        snapshot->restore();
    }
    // The outline comes last so that the content cannot cover it. It runs round the card body,
    // leaving the title strip outside.
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &body, 0);
    bool selected = isSelected();
    float lineWidth = selected ? kSelectionWidth : 1;
    const Gdk::RGBA& colour = selected ? kSelectionColour : kCardBorder;
    const float widths[4] = {lineWidth, lineWidth, lineWidth, lineWidth};
    const GdkRGBA colours[4] = {*colour.gobj(), *colour.gobj(), *colour.gobj(), *colour.gobj()};
    gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colours);
}

} // namespace morvex
