#pragma once

#include "inspector/InspectorSection.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>

namespace morvex {

// Where the selected story comes from: its story file and component file,
// opened in this computer's default application, and the story in
// Storybook's own interface; and copies of the story: its sources as a local
// component, what it renders as an HTML frame. A file button is enabled only
// when the catalog knows the file it opens.
class StorySourceSection : public InspectorSection {
  public:
    explicit StorySourceSection(AppStore& store);

    // Follows the store's selection and catalog.
    void update();

    Gtk::Button& storyFileButton() { return m_storyFile; }
    Gtk::Button& componentButton() { return m_component; }
    Gtk::Button& storybookButton() { return m_storybook; }
    Gtk::Button& copyToLocalComponentButton() { return m_copyToLocalComponent; }
    Gtk::Button& copyToHTMLButton() { return m_copyToHTML; }

  private:
    AppStore& m_store;
    Gtk::Box m_files{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button m_storyFile{"Story File"};
    Gtk::Button m_component{"Component"};
    Gtk::Button m_storybook{"Open in Storybook"};
    Gtk::Button m_copyToLocalComponent{"Copy to Local Component"};
    Gtk::Button m_copyToHTML{"Copy to HTML Frame"};
};

} // namespace morvex
