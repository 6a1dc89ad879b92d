#pragma once

#include "storybook/StoryControls.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// The picker of a story control with options: its name, a search over the
// option labels and the matching options; a control that takes several
// values ticks them and applies them together. It edits nothing itself: the
// chosen value goes, as JSON text, to `onApply`, and the opener closes it.
class StoryOptionsPopover : public Gtk::Popover {
  public:
    static constexpr int kWidth = 310;
    static constexpr int kListHeight = 260;

    StoryOptionsPopover(StoryControl control, std::string jsonValue,
                        std::function<void(const std::string& json)> onApply);

    // One option shown: a button for one value, a check button for several.
    struct Row {
        Gtk::Widget* widget;
        StoryControlOption option;
    };

    Gtk::Entry& searchField() { return m_search; }
    // The rows of the options the search lets through, in option order.
    const std::vector<Row>& rows() const { return m_rows; }
    // Whether the row's option is the value (one value) or is ticked (several).
    bool isChosen(const Row& row) const;
    const Gtk::Label& emptyState() const { return m_empty; }
    const std::set<std::string>& selected() const { return m_selected; }
    const Gtk::Label& selectionCount() const { return m_count; }
    Gtk::Button& clearButton() { return m_clear; }
    Gtk::Button& applyButton() { return m_apply; }

  private:
    void showMatches();
    Gtk::Widget& makeSingleRow(const StoryControlOption& option);
    Gtk::Widget& makeTickRow(const StoryControlOption& option);
    void updateCount();

    StoryControl m_control;
    std::string m_jsonValue;
    std::function<void(const std::string&)> m_onApply;
    bool m_several;
    std::set<std::string> m_selected;
    Gtk::Box m_layout{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label m_name;
    Gtk::Entry m_search;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_list{Gtk::Orientation::VERTICAL, 2};
    std::vector<Row> m_rows;
    Gtk::Label m_empty{"No matching options"};
    Gtk::Box m_footer{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label m_count;
    Gtk::Button m_clear{"Clear"};
    Gtk::Button m_apply{"Apply"};
};

} // namespace morvex
