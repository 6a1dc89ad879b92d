#pragma once

#include "inspector/InspectorField.h"
#include "inspector/InspectorSection.h"
#include "store/AppStore.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

// A local component: the private copy of a story that a canvas keeps. Says
// that its imports still depend on the project's checkout (with a request an
// agent can follow to make it self-contained), which story it was copied
// from and what it is called, opens its own copies of the story's files,
// copies what it renders into an HTML frame, and puts its props and frame
// globals back to what was copied.
class StoryLocalComponentSection : public Gtk::Box {
  public:
    explicit StoryLocalComponentSection(AppStore& store);

    // Follows the selected local component.
    void show(const CanvasNode& item, const LiveDesignPageContent& page);

    const Gtk::Label& originStoryID() const { return m_origin; }
    InspectorField& nameField() { return m_name; }
    Gtk::Button& copyIsolationButton() { return m_copyIsolation; }
    Gtk::Button& localStoryButton() { return m_localStory; }
    Gtk::Button& localComponentButton() { return m_localComponent; }
    Gtk::Button& copyToHTMLButton() { return m_copyToHTML; }
    Gtk::Button& viewOriginButton() { return m_viewOrigin; }
    Gtk::Button& resetPropsButton() { return m_resetProps; }
    Gtk::Button& useCanvasGlobalsButton() { return m_useCanvasGlobals; }

  private:
    AppStore& m_store;
    std::optional<Uuid> m_itemID;
    InspectorSection m_dependencies{"Branch dependencies", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Label m_dependencyNotice;
    Gtk::Button m_copyIsolation{"Copy isolation request for agent"};
    InspectorSection m_component{"Component", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Label m_origin;
    InspectorField m_name;
    InspectorSection m_source{"Source", true, std::nullopt, std::nullopt, {}, 14};
    Gtk::Box m_files{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button m_localStory{"Local story"};
    Gtk::Button m_localComponent{"Local component"};
    Gtk::Button m_copyToHTML{"Copy to HTML Frame"};
    Gtk::Button m_viewOrigin{"View original in Storybook"};
    Gtk::Button m_resetProps{"Reset props to copied defaults"};
    Gtk::Button m_useCanvasGlobals{"Use canvas globals"};
};

} // namespace morvex
