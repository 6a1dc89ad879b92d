#pragma once

#include "inspector/InspectorField.h"
#include "inspector/InspectorSection.h"
#include "store/AppStore.h"

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

// What a local component (the private copy of a story that a canvas keeps)
// is: the story it was copied from and its name; and where its sources are:
// its own copies of the story's files, opened in their application, what it
// renders copied into an HTML frame, and the story it came from.
class StoryLocalComponentSection : public Gtk::Box {
  public:
    // `rename` takes a name committed in the Name field.
    StoryLocalComponentSection(AppStore& store, std::function<void(const std::string&)> rename);

    // Follows the selected local component.
    void show(const CanvasNode& item, const LiveDesignPageContent& page);

    const Gtk::Label& originStoryID() const { return m_origin; }
    InspectorField& nameField() { return m_name; }
    Gtk::Button& localStoryButton() { return m_localStory; }
    Gtk::Button& localComponentButton() { return m_localComponent; }
    Gtk::Button& copyToHTMLButton() { return m_copyToHTML; }
    Gtk::Button& viewOriginButton() { return m_viewOrigin; }

  private:
    AppStore& m_store;
    std::optional<Uuid> m_itemID;
    InspectorSection m_component{"Component", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Label m_origin;
    InspectorField m_name;
    InspectorSection m_source{"Source", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Box m_files{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button m_localStory{"Local story"};
    Gtk::Button m_localComponent{"Local component"};
    Gtk::Button m_copyToHTML{"Copy to HTML Frame"};
    Gtk::Button m_viewOrigin{"View original in Storybook"};
};

} // namespace morvex
