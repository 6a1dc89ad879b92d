/*
 * Builds a title button with content beneath it that each click shows or hides. The click handler
 * flips m_expanded and calls update, which brings the content, the button's style and its
 * accessible state into line with it. The constructor ends with the same call, so the first
 * display follows the same path.
 */
#include "inspector/InspectorDisclosureRow.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

namespace morvex {

InspectorDisclosureRow::InspectorDisclosureRow(std::string title, std::optional<std::string> badge,
                                               bool showsDivider)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_row(showsDivider) {
    InspectorStyle::install();
    add_css_class("inspector-disclosure-row");
    m_title.set_text(title);
    m_title.add_css_class("inspector-disclosure-title");
    m_title.set_single_line_mode(true);
    m_title.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_title.set_xalign(0);
    // The empty expanding box takes up the spare width and pushes the badge and chevron to the far
    // end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    m_buttonLabel.append(m_title);
    m_buttonLabel.append(*spacer);
    m_badge.add_css_class("inspector-disclosure-badge");
    m_badge.set_visible(badge.has_value());
    if (badge) m_badge.set_text(*badge);
    m_buttonLabel.append(m_badge);
    setSymbol(m_chevron, "chevron.right", 8);
    m_chevron.add_css_class("inspector-chevron");
    m_buttonLabel.append(m_chevron);
    m_buttonLabel.set_size_request(-1, 28);

    m_button.set_child(m_buttonLabel);
    m_button.add_css_class("inspector-disclosure-button");
    m_button.set_has_frame(false);
    m_button.set_hexpand(true);
    // Gives the full title, since the label may shorten it in the middle.
    m_button.set_tooltip_text(title);
    m_button.signal_clicked().connect([this] {
        m_expanded = !m_expanded;
        update();
    });

    m_row.content().append(m_button);
    m_row.content().append(m_content);
    append(m_row);
    update();
}

void InspectorDisclosureRow::update() {
    // Hidden content takes up no room, so the row shrinks to its title line.
    m_content.set_visible(m_expanded);
    if (m_expanded)
        m_button.add_css_class("expanded");
    else
        m_button.remove_css_class("expanded");
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_button.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, m_expanded,
                                -1);
}

} // namespace morvex
