/*
 * Joins a header that holds the open and off flags with a body box whose visibility follows them.
 * A change in the header calls back into showBody, so the section keeps no open flag of its own.
 */
#include "inspector/InspectorSection.h"

#include <cmath>

namespace morvex {

namespace {
constexpr int kSectionBottomPadding = 14;
} // namespace

InspectorSection::InspectorSection(std::string title, bool initiallyExpanded, std::optional<bool> active,
                                   std::optional<int> count, std::string help, double inset)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      m_header(std::move(title), initiallyExpanded, active, count, std::move(help), inset) {
    add_css_class("inspector-section");
    append(m_header);

    int sideInset = static_cast<int>(std::lround(inset));
    m_content.add_css_class("inspector-section-body");
    m_content.set_margin_start(sideInset);
    m_content.set_margin_end(sideInset);
    m_content.set_margin_bottom(kSectionBottomPadding);
    m_content.set_hexpand(true);
    append(m_content);

    m_header.onChange([this] { showBody(); });
    // The header was updated in its own constructor, before the callback was set, so the first
    // state is applied by hand.
    showBody();
}

void InspectorSection::reveal(const std::optional<std::string>& id) {
    // After a first "a", "b" opens the section; none does not, but it resets m_revealID, so
    // another "b" opens it again.
    bool changed = m_revealSeen && id && id != m_revealID;
    m_revealSeen = true;
    m_revealID = id;
    if (changed) m_header.setExpanded(true);
}

void InspectorSection::showBody() {
    m_content.set_visible(m_header.isExpanded() && !m_header.isOff());
}

} // namespace morvex
