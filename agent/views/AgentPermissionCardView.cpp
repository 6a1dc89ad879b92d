/*
 * Shows a pending approval as a card with a button for each option, and lays those buttons out in
 * a row or, when they don't fit, in a column. A click passes the approval and the chosen option to
 * the Decide callback. The layout is a custom GTK widget: GTK asks it for a width, then for the
 * height at that width, and then has it place its children. Measuring and placing both compare
 * naturalRowWidth() with the width, and have to reach the same answer.
 */
#include "agent/views/AgentPermissionCardView.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <utility>

namespace morvex {

// The approval is moved into the member, so everything below reads m_approval; the parameter no
// longer holds the content.
AgentPermissionCardView::AgentPermissionCardView(AgentConversationApproval approval, Decide decide)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_approval(std::move(approval)) {
    add_css_class("agent-permission-card");
    set_margin(8);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    heading->add_css_class(InspectorStyle::kWarningText);
    heading->add_css_class("agent-semibold");
    heading->append(*makeSymbolImage("hand.raised", 12));
    heading->append(*Gtk::make_managed<Gtk::Label>("Approval required"));
    append(*heading);

    auto* title = Gtk::make_managed<Gtk::Label>(m_approval.title);
    title->add_css_class("agent-medium");
    title->set_wrap(true);
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title->set_xalign(0);
    append(*title);

    if (!m_approval.detail.empty()) {
        auto* detail = Gtk::make_managed<Gtk::Label>(m_approval.detail);
        detail->add_css_class("agent-monospace");
        detail->set_selectable(true);
        detail->set_wrap(true);
        detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        detail->set_xalign(0);
        detail->set_valign(Gtk::Align::START);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_overlay_scrolling(false);
        scroller->set_propagate_natural_height(true);
        // A short detail takes its natural height; beyond 75 the text scrolls, so a long one can't
        // push the buttons far down.
        scroller->set_max_content_height(75);
        scroller->set_child(*detail);
        append(*scroller);
    }

    auto* buttons = Gtk::make_managed<AgentOptionButtonsLayout>();
    for (const auto& option : m_approval.options) {
        auto* button = Gtk::make_managed<Gtk::Button>(option.title);
        // The option and the callback are captured by value, because the loop's reference and the
        // constructor's parameter are gone by the time of a click.
        button->signal_clicked().connect([this, decide, option] {
            // Deciding removes this card; keep what the call needs.
            auto approval = m_approval;
            decide(approval, option);
        });
        buttons->add(*button);
        m_buttons.push_back(button);
    }
    append(*buttons);
}

// Naming the type registers a GType of its own, which gtkmm needs for the overridden layout
// functions to be called.
AgentOptionButtonsLayout::AgentOptionButtonsLayout() : Glib::ObjectBase("AgentOptionButtonsLayout") {
    set_hexpand(true);
    // A managed layout is disposed before its C++ side is destroyed, and GTK
    // expects its children gone by then.
    signal_destroy().connect([this] { unparentChildren(); });
}

AgentOptionButtonsLayout::~AgentOptionButtonsLayout() {
    unparentChildren();
}

// The list is emptied before the loop starts. When the destroy signal has already run this, the
// call from the destructor finds no children and does nothing.
void AgentOptionButtonsLayout::unparentChildren() {
    for (auto* child : std::exchange(m_children, {}))
        child->unparent();
}

// The order of the calls is the order on screen, from left to right or from top to bottom.
void AgentOptionButtonsLayout::add(Gtk::Widget& child) {
    child.set_parent(*this);
    m_children.push_back(&child);
}

Gtk::SizeRequestMode AgentOptionButtonsLayout::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Three buttons with natural widths of 60, 80 and 100 give 240 plus two spacings. The count is
// cast to int before one is subtracted, so an empty list yields zero spacings instead of a huge
// unsigned number.
int AgentOptionButtonsLayout::naturalRowWidth() const {
    int width = 0;
    for (auto* child : m_children) {
        int minimum = 0, natural = 0, ignored = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        width += natural;
    }
    return width + kSpacing * std::max<int>(0, static_cast<int>(m_children.size()) - 1);
}

void AgentOptionButtonsLayout::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                             int& natural, int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The column is the narrowest form; the row is the natural one.
        for (auto* child : m_children) {
            int childMinimum = 0, childNatural = 0, ignored = 0;
            child->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
            minimum = std::max(minimum, childMinimum);
        }
        // GTK requires the natural size to be no smaller than the minimum, hence the max.
        natural = std::max(minimum, naturalRowWidth());
        return;
    }
    // A negative forSize means that no width is given, and the row is assumed. A row is as high as
    // its tallest child; a column adds up the heights, each measured at the full width because a
    // narrower button may need more height.
    bool row = forSize < 0 || naturalRowWidth() <= forSize;
    for (auto* child : m_children) {
        int childMinimum = 0, childNatural = 0, ignored = 0;
        child->measure(orientation, row ? -1 : forSize, childMinimum, childNatural, ignored, ignored);
        if (row) {
            minimum = std::max(minimum, childMinimum);
            natural = std::max(natural, childNatural);
        } else {
            minimum += childMinimum;
            natural += childNatural;
        }
    }
    if (!row && !m_children.empty()) {
        minimum += kSpacing * (static_cast<int>(m_children.size()) - 1);
        natural += kSpacing * (static_cast<int>(m_children.size()) - 1);
    }
}

// Decides again from the actual width, which may differ from the one measured. In a row each child
// gets its natural width and the full height, with spare width left at the end; in a column each
// gets the full width and its natural height. If the row needs 260, a width of 260 still gives a
// row and 259 a column.
void AgentOptionButtonsLayout::size_allocate_vfunc(int width, int height, int) {
    m_row = naturalRowWidth() <= width;
    int position = 0;
    for (auto* child : m_children) {
        int minimum = 0, natural = 0, ignored = 0;
        Gtk::Allocation allocation;
        if (m_row) {
            child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
            allocation = Gtk::Allocation(position, 0, natural, height);
            position += natural + kSpacing;
        } else {
            child->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
            allocation = Gtk::Allocation(0, position, width, natural);
            position += natural + kSpacing;
        }
        child->size_allocate(allocation, -1);
    }
}

} // namespace morvex
