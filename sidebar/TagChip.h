#pragma once

#include <gtkmm/button.h>
#include <string>

namespace morvex {

class AppStore;

// One tag of the tag filter. Each click moves the tag one step along
// neutral, included, excluded, neutral.
class TagChip : public Gtk::Button {
  public:
    enum class State { neutral, included, excluded };

    TagChip(AppStore& store, std::string tag);

    static State stateOf(const AppStore& store, const std::string& tag);
    static std::string titleOf(const std::string& tag, State state);
    static std::string tooltipOf(State state);
    // "Tags", or "Tags · <n>" while n tags are included or excluded.
    static std::string filterTitle(const AppStore& store);
};

} // namespace morvex
