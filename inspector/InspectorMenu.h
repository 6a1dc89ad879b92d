#pragma once

#include "agent/InspectorOption.h"
#include "inspector/InspectorMenuLabel.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// A full-width pop-up menu over options. It shows the title of the option
// whose id is `value` (or `value` capitalised when none matches) and checks
// that option; choosing an item calls `apply` with its id, also the current
// one. The menu never changes its own value: the owner calls setValue.
class InspectorMenu : public Gtk::Box {
  public:
    InspectorMenu(std::string label, std::string value, std::vector<InspectorOption> options,
                  std::optional<std::string> symbol, std::function<void(const std::string&)> apply);

    void setValue(const std::string& value);
    void setOptions(std::vector<InspectorOption> options);
    Gtk::MenuButton& button() { return m_button; }
    // What activating the item of `id` does.
    void choose(const std::string& id);

    // What the closed menu shows for the current value.
    std::string currentTitle() const;
    // The ids of the items that carry the checkmark.
    std::vector<std::string> checkedIds() const;

  private:
    const InspectorOption* currentOption() const;
    void rebuildItems();
    void update();

    std::string m_label;
    std::string m_value;
    std::vector<InspectorOption> m_options;
    std::function<void(const std::string&)> m_apply;
    InspectorMenuLabel m_face;
    Gtk::MenuButton m_button;
    Gtk::Popover m_popover;
    Gtk::Box m_items{Gtk::Orientation::VERTICAL, 0};
    // The checkmark of each item, in option order.
    std::vector<Gtk::Widget*> m_checks;
};

// Each word's first letter upper-case and its other letters lower-case.
std::string capitalizedWords(const std::string& text);

} // namespace morvex
