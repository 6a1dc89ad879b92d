/*
 * Builds, places and paints the frame's title bar, content area, ring and resize handles. Children
 * are created once, in stacking order, and after that only their text, icons and visibility
 * change, copied from the core's state. Each such change queues a new allocation, in which the
 * layout computed by frameChromeLayout is applied to the visible children. Painting runs from back
 * to front: the shadow, then the children, with the content area adding its own background and
 * ring. The widgets exist before the core does, so the refresh does nothing until there is one.
 */
#include "preview/ArtboardScaleHost.h"
#include "preview/CanvasTitleIcon.h"
#include "preview/FrameCommentPins.h"
#include "preview/GtkSupport.h"
#include "preview/PreviewCovers.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewFrameViewParts.h"
#include "preview/PreviewNoticeView.h"

#include <cmath>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

namespace morvex {
namespace {

// Ring colours for a selected, a hovered and a resting frame, in that order of precedence; the
// last one is the drop shadow.
const Gdk::RGBA kAccent("#3584e4");
const Gdk::RGBA kAccentHalf("rgba(53,132,228,0.5)");
const Gdk::RGBA kQuietRing("rgba(0,0,0,0.18)");
const Gdk::RGBA kShadow("rgba(0,0,0,0.2)");

// Themes give buttons a minimum size and padding. Both are zeroed so that a button can fit the
// rectangle frameChromeLayout picks for it.
constexpr const char* kFrameChromeStyles = R"(
.morvex-frame-title { color: rgba(255, 255, 255, 0.86); font-size: 13pt; font-weight: 600; }
.morvex-frame-button { min-width: 0; min-height: 0; padding: 0; margin: 0; border: none; background: none; box-shadow: none; }
.morvex-frame-button.icon { color: rgba(255, 255, 255, 0.86); }
.morvex-frame-button.copy { color: rgba(255, 255, 255, 0.62); }
.morvex-frame-button.play { color: rgba(255, 255, 255, 0.70); }
)";

// Never returns null, which lets setButtonSymbol dereference the result. The fallback is a managed
// widget, so the button that takes it as its child owns it.
Gtk::Widget* symbolImage(std::string_view symbol) {
    if (auto* image = CanvasTitleIcon::image(symbol, std::nullopt, std::nullopt)) return image;
    // A symbol without an icon shows nothing rather than a placeholder.
    auto* empty = Gtk::make_managed<Gtk::Image>();
    empty->set_visible(false);
    return empty;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The -1 ends GTK's variable list of property and value pairs.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

// The description becomes both tooltip and spoken label. A caller that wants a different spoken
// label has to set it after this call, as updateChrome does for the stop button.
void setButtonSymbol(Gtk::Button& button, std::string_view symbol, const std::string& description) {
    button.set_child(*symbolImage(symbol));
    button.set_tooltip_text(description);
    setAccessibleLabel(button, description);
}

void allocate(Gtk::Widget& child, const CanvasRect& rect) {
    int minimum = 0, natural = 0, baseline = -1;
    // The results are dropped on purpose. GTK expects a widget to be measured before it is
    // allocated and warns otherwise.
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    child.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y));
    // The allocation takes ownership of the transform, so it is not released here.
    gtk_widget_allocate(child.gobj(), std::max(0, static_cast<int>(std::lround(rect.width))),
                        std::max(0, static_cast<int>(std::lround(rect.height))), -1,
                        gsk_transform_translate(nullptr, &at));
}

} // namespace

PreviewFrameView::ContentClip::ContentClip(PreviewFrameView& frame)
    : Glib::ObjectBase("MorvexFrameContentClip"), m_frame(frame) {
    // The scaled page can be larger than the content area; whatever sticks out is cut off here.
    set_overflow(Gtk::Overflow::HIDDEN);
}

Gtk::SizeRequestMode PreviewFrameView::ContentClip::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PreviewFrameView::ContentClip::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                                  int& minimumBaseline, int& naturalBaseline) const {
    // Asks for no room of its own, so the frame can make the content area as small as it likes.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// The scale host gets the frame size from its own geometry, not the size of this clip, so the two
// may differ. The notice does follow the clip: full width, with a height that depends on whether
// it carries a snapshot.
void PreviewFrameView::ContentClip::size_allocate_vfunc(int width, int height, int) {
    const ScaleHostGeometry& geometry = m_frame.m_scaleHost->geometry();
    allocate(*m_frame.m_scaleHost, {0, 0, geometry.frame.width, geometry.frame.height});
    if (m_frame.m_notice && m_frame.m_notice->get_visible())
        allocate(*m_frame.m_notice, {0, 0, static_cast<double>(width),
                                     noticeCardHeight(height, m_frame.m_notice->hasSnapshot())});
}

void PreviewFrameView::ContentClip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const PreviewFrameViewCore& core = m_frame.core();
    auto width = static_cast<float>(get_width());
    auto height = static_cast<float>(get_height());
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0.f, 0.f, width, height);
    // A loose layer without white content gets no background, which lets the canvas show through
    // it.
    if (core.hasWhiteContent())
        snapshot->append_color(Gdk::RGBA(1, 1, 1, 1), &bounds);
    else if (!core.isLooseLayer())
        snapshot->append_color(Gdk::RGBA(0, 0, 0, 1), &bounds);
    // Children come before the ring, otherwise the page would cover it.
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling())
        snapshot_child(*child, snapshot);

    bool selected = m_frame.isSelected(), hovered = m_frame.isLayerHovered();
    // Selection wins over hover: a frame that is both gets the 2 pixel ring, not the 1.5 pixel
    // one. At rest a frame keeps a 1 pixel ring and a loose layer has none, which ends the drawing
    // here.
    float ring = selected ? 2.f : hovered ? 1.5f : core.isLooseLayer() ? 0.f : 1.f;
    if (ring == 0) return;
    const Gdk::RGBA& colour = selected ? kAccent : hovered ? kAccentHalf : kQuietRing;
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &bounds, 0);
    const float widths[4] = {ring, ring, ring, ring};
    const GdkRGBA colours[4] = {*colour.gobj(), *colour.gobj(), *colour.gobj(), *colour.gobj()};
    // GTK draws a border inwards from its outline, so the whole ring stays within the clipped
    // bounds.
    gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colours);
}

PreviewFrameView::HitLayer::HitLayer(PreviewFrameView& frame)
    : Glib::ObjectBase("MorvexFrameHitLayer"), m_frame(frame) {}

// GTK asks this while looking for the widget under the pointer. A false answer lets the search go
// on to the content below, so the page gets the event; a true one gives it to the frame. The layer
// fills the whole view, so the point is already in the view's coordinates.
bool PreviewFrameView::HitLayer::contains_vfunc(double x, double y) const {
    return m_frame.takesPress(x, y);
}

PreviewFrameView::Handle::Handle() : Glib::ObjectBase("MorvexFrameHandle") {
    // Handles are only drawn. The pointer passes through them to the hit layer, where the frame's
    // own hit test decides.
    set_can_target(false);
}

void PreviewFrameView::Handle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(get_width()), static_cast<float>(get_height()));
    snapshot->append_color(Gdk::RGBA(1, 1, 1, 1), &bounds);
    GskRoundedRect outline;
    gsk_rounded_rect_init_from_rect(&outline, &bounds, 0);
    const float widths[4] = {2, 2, 2, 2};
    const GdkRGBA colours[4] = {*kAccent.gobj(), *kAccent.gobj(), *kAccent.gobj(), *kAccent.gobj()};
    gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colours);
}

// Runs before m_core is set: the click handlers read m_core when they fire, not when they are
// connected.
void PreviewFrameView::buildChrome() {
    installStylesOnce(*this, kFrameChromeStyles);
    m_contentClip = std::make_unique<ContentClip>(*this);
    m_scaleHost = std::make_unique<ArtboardScaleHost>();
    m_scaleHost->set_parent(*m_contentClip);
    m_hitLayer = std::make_unique<HitLayer>(*this);

    m_titleLabel.add_css_class("morvex-frame-title");
    m_titleLabel.set_ellipsize(Pango::EllipsizeMode::END);
    m_titleLabel.set_xalign(0);
    // Lets presses on the title fall through to the hit layer, so that the title does not swallow
    // them.
    m_titleLabel.set_can_target(false);
    m_titleLabel.set_tooltip_text("Drag title to move · Click to select · Resize selected edges");
    for (auto* button : {&m_titleIcon, &m_copyReferenceButton, &m_playButton}) {
        button->add_css_class("morvex-frame-button");
        button->set_has_frame(false);
        // A click on a chrome button leaves the keyboard focus where it was.
        button->set_focus_on_click(false);
    }
    m_titleIcon.add_css_class("icon");
    m_copyReferenceButton.add_css_class("copy");
    m_playButton.add_css_class("play");
    m_titleIcon.set_tooltip_text("Frame actions");
    m_titleIcon.signal_clicked().connect([this] { showMenu(std::nullopt); });
    m_copyReferenceButton.signal_clicked().connect([this] { m_core->copyReference(); });
    m_playButton.signal_clicked().connect([this] { m_core->togglePlay(); });

    // Back to front, as GTK draws its children.
    m_contentClip->set_parent(*this);
    // Above the content, so it is asked before the page, and below the buttons, so they keep their
    // own clicks.
    m_hitLayer->set_parent(*this);
    m_titleLabel.set_parent(*this);
    m_titleIcon.set_parent(*this);
    m_copyReferenceButton.set_parent(*this);
    m_playButton.set_parent(*this);
    for (auto& handle : m_handles) {
        handle = std::make_unique<Handle>();
        handle->set_parent(*this);
        // Stays hidden until updateChrome learns from the core whether handles are shown.
        handle->set_visible(false);
    }
}

void PreviewFrameView::updateChrome() {
    // The core can report changes while it is still being created, when m_core is not yet set.
    if (!m_core) return;
    const PreviewFrameViewCore& core = *m_core;
    // Loose layers and presentation previews show no title, icon or buttons, whatever their
    // selection.
    bool bare = core.isLooseLayer() || core.isPresentationPreview();
    m_titleLabel.set_text(core.title());
    m_titleLabel.set_visible(!bare);

    std::optional<std::string_view> secondaryIcon;
    if (core.secondaryTitleIcon()) secondaryIcon = *core.secondaryTitleIcon();
    Gtk::Widget* icon =
        CanvasTitleIcon::image(core.titleIconSymbol().value_or("viewfinder"), secondaryIcon, core.typeName());
    if (icon)
        m_titleIcon.set_child(*icon);
    else
        m_titleIcon.unset_child();
    setAccessibleLabel(m_titleIcon, core.typeName() + " actions");
    m_titleIcon.set_tooltip_text(core.typeName());
    m_titleIcon.set_visible(!bare);

    if (core.referenceCopied())
        setButtonSymbol(m_copyReferenceButton, "checkmark", "Reference copied");
    else
        setButtonSymbol(m_copyReferenceButton, "link", "Copy reference for your agent");
    if (core.isPlaying()) {
        setButtonSymbol(m_playButton, "stop.fill", "Stop interactive preview (Esc)");
        // Replaces the label that setButtonSymbol has just set, leaving the shortcut in the
        // tooltip only.
        setAccessibleLabel(m_playButton, "Stop interactive preview");
    } else {
        setButtonSymbol(m_playButton, "play.fill", "Play interactive preview");
    }
    bool buttons = !bare && isSelected();
    m_copyReferenceButton.set_visible(buttons);
    m_playButton.set_visible(buttons);
    for (auto& handle : m_handles)
        handle->set_visible(core.showsHandles());

    // Follows the same test as the background in ContentClip, but the darker case is grey here and
    // black there.
    GdkRGBA plate = core.hasWhiteContent() ? GdkRGBA{1, 1, 1, 1} : GdkRGBA{0.22f, 0.22f, 0.22f, 1};
    m_scaleHost->setLoadingColour(Gdk::RGBA(plate.red, plate.green, plate.blue, plate.alpha));
    // Children that have just become visible need a place, which size_allocate_vfunc gives to
    // visible ones only. The measured size is zero in every state, so no new measuring is needed.
    // The ring and background are painted by the clip, which needs its own redraw.
    queue_allocate();
    m_contentClip->queue_draw();
}

void PreviewFrameView::layoutNotice() {
    // The notice is a child of the clip and gets its height there, so the clip is what must be
    // allocated again.
    m_contentClip->queue_allocate();
}

Gtk::SizeRequestMode PreviewFrameView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PreviewFrameView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
    // The canvas decides the size.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

// Needs m_core, unlike updateChrome. The title's natural width is measured first because the
// layout takes it as an input.
void PreviewFrameView::size_allocate_vfunc(int width, int height, int) {
    int labelMinimum = 0, labelNatural = 0, baseline = -1;
    m_titleLabel.measure(Gtk::Orientation::HORIZONTAL, -1, labelMinimum, labelNatural, baseline, baseline);
    FrameChromeState state;
    state.bounds = {static_cast<double>(width), static_cast<double>(height)};
    state.looseLayer = m_core->isLooseLayer();
    state.presentationPreview = m_core->isPresentationPreview();
    state.selected = isSelected();
    state.hasSecondaryIcon = m_core->secondaryTitleIcon().has_value();
    state.fittedLabelWidth = labelNatural;
    FrameChromeLayout layout = frameChromeLayout(state);

    allocate(*m_contentClip, layout.contentClip);
    // Covers the title band as well as the content, so presses on either reach the frame's hit
    // test.
    allocate(*m_hitLayer, {0, 0, state.bounds.width, state.bounds.height});
    if (m_titleIcon.get_visible()) allocate(m_titleIcon, layout.titleIcon);
    if (m_titleLabel.get_visible()) allocate(m_titleLabel, layout.titleLabel);
    if (m_copyReferenceButton.get_visible()) allocate(m_copyReferenceButton, layout.copyReference);
    if (m_playButton.get_visible()) allocate(m_playButton, layout.play);
    for (std::size_t corner = 0; corner < m_handles.size(); ++corner)
        if (m_handles[corner]->get_visible()) allocate(*m_handles[corner], layout.cornerHandles[corner]);
    m_commentPins->allocate(m_core->titleBand());
    // A popover attached to a custom widget is not positioned by GTK itself; its parent has to
    // present it again on each allocation.
    if (m_menu && m_menu->get_visible()) m_menu->present();
}

void PreviewFrameView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!m_core->isLooseLayer()) {
        double band = m_core->titleBand();
        // The shadow belongs to the content below the title band. The clamp covers a view shorter
        // than its band: a height of 20 with a band of 30 gives 0, not -10.
        graphene_rect_t content =
            GRAPHENE_RECT_INIT(0.f, static_cast<float>(band), static_cast<float>(get_width()),
                               static_cast<float>(std::max(0.0, get_height() - band)));
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &content, 0);
        // Offset 2 pixels down with a blur of 8, and painted before the children so that it lies
        // behind them.
        gtk_snapshot_append_outset_shadow(snapshot->gobj(), &outline, kShadow.gobj(), 0, 2, 0, 8);
    }
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling())
        snapshot_child(*child, snapshot);
}

} // namespace morvex
