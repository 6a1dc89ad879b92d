#pragma once

#include <string>

namespace morvex {

// One choice of a menu: `id` is the value sent back when chosen, `title` the
// label shown. Display-free, so the agent runtime can fill the option menus.
struct InspectorOption {
    std::string id;
    std::string title;

    friend bool operator==(const InspectorOption&, const InspectorOption&) = default;
};

} // namespace morvex
