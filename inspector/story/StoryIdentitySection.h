#pragma once

#include "document/CanvasRecords.h"
#include "storybook/StoryCatalog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <optional>

namespace morvex {

// Which story a story frame shows: the frame's title, the story's id (which
// can be selected and copied) and the tags the catalog gives the story.
class StoryIdentitySection : public Gtk::Box {
  public:
    StoryIdentitySection();

    void show(const CanvasNode& item, const StoryArtboardContent& story, const std::optional<StoryRef>& ref);

    const Gtk::Label& title() const { return m_title; }
    const Gtk::Label& storyID() const { return m_storyID; }
    const Gtk::Label& tags() const { return m_tags; }

  private:
    Gtk::Label m_title;
    Gtk::Label m_storyID;
    Gtk::Label m_tags;
};

} // namespace morvex
