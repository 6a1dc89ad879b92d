/*
 * Both constructors pass their arguments to the inspector base classes with the same fixed values,
 * then add one shared style class.
 */
#include "inspector/SidebarSection.h"

namespace morvex {

namespace {
// Shared so that a header standing alone matches the same style rules as a whole section.
constexpr const char* kSidebarSectionClass = "sidebar-section";
} // namespace

SidebarSection::SidebarSection(std::string title, std::optional<int> count, std::string help,
                               bool initiallyExpanded)
    : InspectorSection(std::move(title), initiallyExpanded, std::nullopt, count, std::move(help), 0) {
    add_css_class(kSidebarSectionClass);
}

SidebarSectionHeader::SidebarSectionHeader(std::string title, std::optional<int> count, std::string help,
                                           bool initiallyExpanded)
    : InspectorSectionHeader(std::move(title), initiallyExpanded, std::nullopt, count, std::move(help), 0) {
    add_css_class(kSidebarSectionClass);
}

} // namespace morvex
