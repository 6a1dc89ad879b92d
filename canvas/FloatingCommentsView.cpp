/*
 * Lays out a hint card and a reopen button by hand and shows one of them at a time, as the
 * collapsed flag says. The card's callbacks and the button's click all end in setCollapsed, which
 * switches the two and tells the owner. Hit testing and the occupied height follow the same flag,
 * so they agree with what is shown.
 */
#include "canvas/FloatingCommentsView.h"

#include "platform/SymbolIcons.h"

#include <algorithm>

namespace morvex {
namespace {

constexpr int kFloatingCardMargin = 12;

// Allocations are in the parent's coordinates, so the point must be too. The right and bottom
// edges lie outside.
bool insideFloatingAllocation(const Gtk::Widget& widget, double x, double y) {
    if (!widget.get_visible()) return false;
    auto placed = widget.get_allocation();
    return x >= placed.get_x() && x < placed.get_x() + placed.get_width() && y >= placed.get_y() &&
           y < placed.get_y() + placed.get_height();
}

} // namespace

FloatingCommentsView::FloatingCommentsView() : Glib::ObjectBase("MorvexFloatingCommentsView") {
    m_header.set_parent(*this);
    m_reopenButton.set_parent(*this);
    m_reopenButton.add_css_class("comments-reopen");
    if (auto icon = symbolIconName("bubble.left")) m_reopenButton.set_icon_name(*icon);
    m_reopenButton.set_tooltip_text("Show resolve comments");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_reopenButton.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Show resolve comments", -1);
    m_reopenButton.set_visible(false);

    // The card is a member: it cannot outlive this view.
    m_header.onCopyPrompt = [this] { return onCopyResolvePrompt && onCopyResolvePrompt(); };
    // Once the draft is in the agent panel, the card has done its work and
    // folds away; its button brings it back.
    m_header.onDraftPrompt = [this] {
        // An unset callback counts as not drafted, which leaves the card open.
        bool drafted = onDraftCommentResolution && onDraftCommentResolution();
        if (drafted) setCollapsed(true);
        return drafted;
    };
    m_header.onClose = [this] { setCollapsed(true); };
    m_reopenButton.signal_clicked().connect([this] { setCollapsed(false); });
}

FloatingCommentsView::~FloatingCommentsView() {
    // Both children were parented by hand, so they are detached before the members are destroyed.
    m_header.unparent();
    m_reopenButton.unparent();
}

void FloatingCommentsView::setCollapsed(bool collapsed) {
    m_collapsed = collapsed;
    m_header.set_visible(!collapsed);
    m_reopenButton.set_visible(collapsed);
    // Told last, so a listener that asks for the occupied height gets the new state's answer.
    if (onCollapsedChange) onCollapsedChange();
}

int FloatingCommentsView::occupiedHeight(int width) const {
    if (m_collapsed) return kReopenButtonSize;
    // The width must be worked out as in size_allocate_vfunc, or the height reported here would
    // differ from the card's real one.
    return kFloatingCardMargin + m_header.heightForWidth(std::max(width - 28, kNarrowestCard));
}

bool FloatingCommentsView::isOverControl(double x, double y) const {
    if (!get_visible()) return false;
    if (m_collapsed) return insideFloatingAllocation(m_reopenButton, x, y);
    auto card = m_header.get_allocation();
    // The card tests in its own coordinates: with the card at 12, 12, the point 20, 30 becomes 8,
    // 18.
    return insideFloatingAllocation(m_header, x, y) &&
           m_header.isOverAgentAction(x - card.get_x(), y - card.get_y());
}

void FloatingCommentsView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                         int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void FloatingCommentsView::size_allocate_vfunc(int width, int, int) {
    if (m_header.get_visible()) {
        // A column 320 wide gives a card of 292, from 12 to 304. One 200 wide still gives 240,
        // which runs past the column's right edge.
        const int cardWidth = std::max(width - 28, kNarrowestCard);
        m_header.size_allocate(Gtk::Allocation(kFloatingCardMargin, kFloatingCardMargin, cardWidth,
                                               m_header.heightForWidth(cardWidth)),
                               -1);
    }
    if (m_reopenButton.get_visible())
        m_reopenButton.size_allocate(
            Gtk::Allocation(width - kReopenButtonSize, 0, kReopenButtonSize, kReopenButtonSize), -1);
}

// The column itself is never the target of a click; its card and button are
// picked before this is asked, so everything else goes to the canvas below.
bool FloatingCommentsView::contains_vfunc(double, double) const {
    return false;
}

} // namespace morvex
