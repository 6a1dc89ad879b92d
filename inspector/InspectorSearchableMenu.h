#pragma once

#include "agent/InspectorOption.h"
#include "inspector/InspectorMenuLabel.h"
#include "inspector/SidebarSearchField.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The chooser for long option lists: a closed face like the other menus and
// a popover with a search field over a list that builds its rows as they
// scroll into view. Up, Down and Return drive it from the search field; the
// chosen id goes to `apply` and the menu keeps no selection of its own.
class InspectorSearchableMenu : public Gtk::Box {
  public:
    // Fills a row's content box for an option.
    using RowBuilder = std::function<void(Gtk::Box& content, const InspectorOption& option)>;

    InspectorSearchableMenu(std::string label, std::string value, std::string displayValue,
                            std::vector<InspectorOption> options,
                            std::function<void(const std::string&)> apply, RowBuilder row = {});
    ~InspectorSearchableMenu() override;

    void setValue(const std::string& value, const std::string& displayValue);
    void setOptions(std::vector<InspectorOption> options);

    void open();
    void close();
    bool presented() const;
    // Sets the search text as typing it would.
    void setQuery(const std::string& query);
    const std::optional<std::string>& highlighted() const { return m_highlighted; }
    // The options that pass the query, in order.
    const std::vector<InspectorOption>& filtered() const { return m_filtered; }
    // Applies `id` and closes; nothing without one.
    void choose(const std::optional<std::string>& id);
    void move(int delta);

    Gtk::Button& face() { return m_faceButton; }
    SidebarSearchField& searchField() { return m_search; }
    Gtk::ListView& list() { return m_list; }

  private:
    void refilter();
    void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void styleRow(Gtk::Widget& row, std::size_t position) const;
    void scrollToRow(std::size_t position);
    void highlight(std::optional<std::string> id, bool scroll);
    void refreshRows();
    void submit();

    std::string m_label;
    std::string m_value;
    std::vector<InspectorOption> m_options;
    std::vector<InspectorOption> m_filtered;
    std::function<void(const std::string&)> m_apply;
    RowBuilder m_row;
    std::optional<std::string> m_highlighted;
    InspectorMenuLabel m_faceLabel;
    Gtk::Button m_faceButton;
    Gtk::Popover m_popover;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
    SidebarSearchField m_search;
    Gtk::ScrolledWindow m_scroller;
    Gtk::ListView m_list;
    Gtk::Label m_noMatches;
    // One entry per filtered option; rows read the option by position.
    Glib::RefPtr<Gtk::StringList> m_model;
    // The rows currently built, by their position in `m_filtered`.
    std::map<Gtk::Widget*, std::size_t> m_boundRows;
    sigc::connection m_scrollOnOpen;
};

} // namespace morvex
