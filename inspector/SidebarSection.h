#pragma once

#include "inspector/InspectorSection.h"
#include "inspector/InspectorSectionHeader.h"

namespace morvex {

// The collapsible section of the sidebars: an inspector section without an
// inset, which nothing but the user and `reveal` opens or shuts.
class SidebarSection : public InspectorSection {
  public:
    SidebarSection(std::string title, std::optional<int> count, std::string help, bool initiallyExpanded);
};

// A sidebar section's header alone, for a long list that gives widgets only
// to the rows on screen: the rows under it are the section's body, which the
// list shows or folds as the header's open flag says. Row widgets pass from
// section to section, so the list keeps each section's flag and gives it back.
class SidebarSectionHeader : public InspectorSectionHeader {
  public:
    SidebarSectionHeader(std::string title, std::optional<int> count, std::string help,
                         bool initiallyExpanded);
};

} // namespace morvex
