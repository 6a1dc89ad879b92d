#pragma once

#include "app/PreviewServersView.h"
#include "inspector/InspectorHeader.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorPanel.h"
#include "inspector/story/StoryInspectorView.h"
#include "store/AppStore.h"

#include <gtkmm/label.h>
#include <memory>

namespace morvex {

// The right-hand column of a document window: what is selected and where it
// comes from, the story inspector (controls and manual values) when the tab's
// canvas can read story controls, and the preview servers while nothing is
// selected. Its header hides it like the library's does.
class InspectorColumn : public Gtk::Box {
  public:
    explicit InspectorColumn(AppStore& store);
    InspectorColumn(const InspectorColumn&) = delete;
    InspectorColumn& operator=(const InspectorColumn&) = delete;

    InspectorIconButton& collapseButton() { return m_collapse; }
    const Gtk::Label& selectionTitle() const { return m_title; }
    // Shown while nothing is selected.
    PreviewServersView& previewServers() { return m_previewServers; }
    // None when the tab's canvas view cannot read story controls.
    StoryInspectorView* storyInspector() { return m_storyInspector.get(); }

  private:
    void follow();

    AppStore& m_store;
    InspectorHeader m_header{"Inspector"};
    InspectorIconButton m_collapse;
    InspectorPanel m_panel{m_header};
    Gtk::Label m_title;
    Gtk::Label m_detail;
    PreviewServersView m_previewServers;
    std::unique_ptr<StoryInspectorView> m_storyInspector;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
