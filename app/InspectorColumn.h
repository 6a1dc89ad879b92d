#pragma once

#include "app/InspectorCommentsSection.h"
#include "app/PreviewServersView.h"
#include "inspector/InspectorHeader.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorPanel.h"
#include "inspector/design/DesignEditorInspector.h"
#include "inspector/story/StoryInspectorView.h"
#include "store/AppStore.h"

#include <memory>

namespace morvex {

// The right-hand column of a document window. Its header names the kind of
// the selected item; below it, while nothing is selected, the preview
// servers. An item whose page runs the page editor (an HTML frame, a design
// page, a story) gets the design inspector, whose Undo, Redo and Hide
// inspector buttons then take the header's trailing place. The story
// inspector (a story's identity, source, viewport and controls, a local
// component's origin, the canvas globals) follows for a story and a local
// component, and for nothing selected or a web page, when the tab's canvas
// can read story controls. The header hides the column like the library's does.
class InspectorColumn : public Gtk::Box {
  public:
    explicit InspectorColumn(AppStore& store);
    ~InspectorColumn() override;
    InspectorColumn(const InspectorColumn&) = delete;
    InspectorColumn& operator=(const InspectorColumn&) = delete;

    InspectorHeader& header() { return m_header; }
    InspectorIconButton& collapseButton() { return m_collapse; }
    // The open comments of the page shown, above every other section.
    InspectorCommentsSection& comments() { return m_comments; }
    // Shown while nothing is selected.
    PreviewServersView& previewServers() { return m_previewServers; }
    DesignEditorInspector& designInspector() { return m_designInspector; }
    // None when the tab's canvas view cannot read story controls.
    StoryInspectorView* storyInspector() { return m_storyInspector.get(); }

  private:
    void follow();

    AppStore& m_store;
    InspectorHeader m_header{"Inspector"};
    InspectorIconButton m_collapse;
    InspectorPanel m_panel{m_header};
    InspectorCommentsSection m_comments{m_store};
    PreviewServersView m_previewServers;
    DesignEditorInspector m_designInspector{m_store};
    std::unique_ptr<StoryInspectorView> m_storyInspector;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
