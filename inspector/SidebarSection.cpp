#include "inspector/SidebarSection.h"

namespace morvex {

SidebarSection::SidebarSection(std::string title, std::optional<int> count, std::string help,
                               bool initiallyExpanded)
    : InspectorSection(std::move(title), initiallyExpanded, std::nullopt, count, std::move(help), 0) {
    add_css_class("sidebar-section");
}

} // namespace morvex
