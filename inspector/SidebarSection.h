#pragma once

#include "inspector/InspectorSection.h"

namespace morvex {

// The collapsible section of the sidebars: an inspector section without an
// inset, which nothing but the user and `reveal` opens or shuts.
class SidebarSection : public InspectorSection {
  public:
    SidebarSection(std::string title, std::optional<int> count, std::string help, bool initiallyExpanded);
};

} // namespace morvex
