#pragma once

#include "app/PreviewServersView.h"
#include "inspector/InspectorHeader.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorPanel.h"
#include "store/AppStore.h"

#include <gtkmm/label.h>

namespace morvex {

// The right-hand column of a document window. Until the story and design
// inspectors exist it names what is selected and where it comes from; its
// header hides it like the library's does.
class InspectorColumn : public Gtk::Box {
  public:
    explicit InspectorColumn(AppStore& store);
    InspectorColumn(const InspectorColumn&) = delete;
    InspectorColumn& operator=(const InspectorColumn&) = delete;

    InspectorIconButton& collapseButton() { return m_collapse; }
    const Gtk::Label& selectionTitle() const { return m_title; }
    // Shown while nothing is selected.
    PreviewServersView& previewServers() { return m_previewServers; }

  private:
    void follow();

    AppStore& m_store;
    InspectorHeader m_header{"Inspector"};
    InspectorIconButton m_collapse;
    InspectorPanel m_panel{m_header};
    Gtk::Label m_title;
    Gtk::Label m_detail;
    PreviewServersView m_previewServers;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
