#pragma once

#include "sidebar/InstanceCountButton.h"
#include "sidebar/LibraryContextMenu.h"
#include "sidebar/LibraryRow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex {

class AppStore;

// The line of one story: dragging it onto the canvas places the story, its
// "+" adds one without dragging, and its menu opens the story's files. The
// list gives one widget row after row.
class StoryRowView : public Gtk::Box {
  public:
    explicit StoryRowView(AppStore& store);

    void bind(const LibraryRow& row);
    // Shows no story, until the next row.
    void clear();

    Gtk::Button& addButton() { return m_add; }
    const Glib::RefPtr<Gtk::DragSource>& dragSource() const { return m_drag; }
    LibraryContextMenu& contextMenu() { return m_menu; }

  private:
    const StoryRef* story() const { return m_row ? &m_row->component.stories.at(m_storyIndex) : nullptr; }

    AppStore& m_store;
    std::shared_ptr<const LibraryRowIdentity> m_row;
    std::size_t m_storyIndex = 0;
    Gtk::Image* m_icon = nullptr;
    Gtk::Label* m_name = nullptr;
    InstanceCountButton m_count;
    Gtk::Button m_add;
    Glib::RefPtr<Gtk::DragSource> m_drag;
    LibraryContextMenu m_menu{*this};
};

} // namespace morvex
