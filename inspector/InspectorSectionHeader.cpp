/*
 * Keeps two flags, open and active, and turns them into one of two header forms: a button that
 * toggles the section, or a plain row with the title and "None". Both forms are built once and sit
 * in m_header; update shows one of them and then reports to the owner. setActive and setExpanded
 * go through update, and skip it when nothing changes.
 */
#include "inspector/InspectorSectionHeader.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "inspector/WidgetTooltip.h"

#include <cmath>

namespace morvex {

namespace {
constexpr int kSectionHeaderHeight = 36;
} // namespace

InspectorSectionHeader::InspectorSectionHeader(std::string title, bool initiallyExpanded,
                                               std::optional<bool> active, std::optional<int> count,
                                               std::string help, double inset)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_help(std::move(help)), m_active(active),
      m_expanded(initiallyExpanded) {
    InspectorStyle::install();
    int sideInset = static_cast<int>(std::lround(inset));

    m_rule.add_css_class(InspectorStyle::kDivider);
    m_rule.set_size_request(-1, 1);
    append(m_rule);

    m_header.add_css_class("inspector-section-header");
    m_header.set_size_request(-1, kSectionHeaderHeight);
    m_header.set_margin_start(sideInset);
    m_header.set_margin_end(sideInset);

    m_titleLabel.add_css_class("inspector-section-title");
    m_countLabel.add_css_class("inspector-section-count");
    setSymbol(m_chevron, "chevron.down", 8);
    m_chevron.add_css_class("inspector-chevron");
    auto* buttonSpacer = Gtk::make_managed<Gtk::Box>();
    buttonSpacer->set_hexpand(true);
    m_buttonLabel.append(m_titleLabel);
    m_buttonLabel.append(m_countLabel);
    m_buttonLabel.append(m_chevron);
    // The spacer lies inside the button, so a click on the empty width right of the chevron
    // toggles too.
    m_buttonLabel.append(*buttonSpacer);
    m_buttonLabel.set_size_request(-1, kSectionHeaderHeight);
    m_button.set_child(m_buttonLabel);
    m_button.add_css_class("inspector-section-button");
    m_button.set_has_frame(false);
    m_button.set_hexpand(true);
    m_button.signal_clicked().connect([this] {
        if (!isOff()) setExpanded(!m_expanded);
    });

    m_offTitle.add_css_class("inspector-section-title");
    m_none.add_css_class("inspector-section-none");
    auto* offSpacer = Gtk::make_managed<Gtk::Box>();
    offSpacer->set_hexpand(true);
    m_offRow.add_css_class("inspector-section-title-row");
    m_offRow.append(m_offTitle);
    m_offRow.append(m_none);
    m_offRow.append(*offSpacer);
    m_offRow.set_hexpand(true);
    m_offRow.set_size_request(-1, kSectionHeaderHeight);

    m_actions.set_valign(Gtk::Align::CENTER);
    m_header.append(m_button);
    m_header.append(m_offRow);
    m_header.append(m_actions);
    append(m_header);

    setTitle(title);
    setCount(count);
    // No callback is set yet, so this update just brings the widgets in line with the initial
    // flags.
    update();
}

void InspectorSectionHeader::setTitle(const std::string& title) {
    m_titleLabel.set_text(title);
    m_offTitle.set_text(title);
    // The title serves as tooltip when there is no help text.
    setTooltipWhenChanged(m_button, m_help.empty() ? title : m_help);
}

void InspectorSectionHeader::setCount(std::optional<int> count) {
    // A count of 0 is shown; an absent one hides the label.
    m_countLabel.set_visible(count.has_value());
    if (count) m_countLabel.set_text(std::to_string(*count));
}

void InspectorSectionHeader::setActive(std::optional<bool> active) {
    if (active == m_active) return;
    m_active = active;
    // The flag is set here rather than through setExpanded so that both changes lead to one
    // update. An absent value leaves it alone: going from false to none brings the button back
    // with the open flag as it was.
    if (active) m_expanded = *active;
    update();
}

void InspectorSectionHeader::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    update();
}

void InspectorSectionHeader::update() {
    // An absent `active` is not off, because an empty optional never equals false.
    bool off = isOff();
    m_button.set_visible(!off);
    m_offRow.set_visible(off);
    if (m_expanded)
        m_button.remove_css_class("collapsed");
    else
        m_button.add_css_class("collapsed");
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_button.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, m_expanded,
                                -1);
    // Called last, so the owner reads flags and widgets that already agree.
    if (m_changed) m_changed();
}

} // namespace morvex
