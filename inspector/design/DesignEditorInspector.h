#pragma once

#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorSection.h"
#include "inspector/design/DesignEditorProperties.h"
#include "inspector/design/DesignFrameProperties.h"
#include "inspector/design/DesignLayerIdentity.h"
#include "inspector/design/DesignSourceSection.h"
#include "store/AppStore.h"
#include "store/DesignInspectorRoute.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <optional>

namespace morvex {

// The inspector of an item whose page runs the page editor: an HTML frame
// (also a loose canvas layer), a design page or a story. It shows what the
// page editor last reported for the item: an error with a way to reconnect,
// the selected layer's identity and properties, or, with nothing selected,
// the item's frame and the page root's styles; then the item's source.
// Every edit leaves through one route. Its header buttons (Undo, Redo,
// Hide inspector) are for the host to place in its own header.
class DesignEditorInspector : public Gtk::Box {
  public:
    explicit DesignEditorInspector(AppStore& store);
    ~DesignEditorInspector() override;
    DesignEditorInspector(const DesignEditorInspector&) = delete;
    DesignEditorInspector& operator=(const DesignEditorInspector&) = delete;

    using Gtk::Box::show;
    // `showsFrameProperties`: whether the Frame section and the page root's
    // styles appear while no layer is selected.
    void show(const CanvasNode& item, bool showsFrameProperties);

    // Undo, Redo and Hide inspector, in that order.
    Gtk::Box& header() { return m_header; }
    InspectorIconButton& undoButton() { return m_undo; }
    InspectorIconButton& redoButton() { return m_redo; }
    InspectorIconButton& hideButton() { return m_hide; }

    Gtk::Box& errorNotice() { return m_error; }
    Gtk::Label& errorLabel() { return m_errorText; }
    Gtk::Button& reconnectButton() { return m_reconnect; }
    DesignLayerIdentity& identity() { return m_identity; }
    DesignEditorProperties& layerPanel() { return m_layerPanel; }
    InspectorSection& frameSection() { return m_frameSection; }
    DesignFrameProperties& frameProperties() { return m_frameProperties; }
    DesignEditorProperties& rootPanel() { return m_rootPanel; }
    InspectorSection& sourceSection() { return m_sourceSection; }
    DesignSourceSection& source() { return m_source; }
    DesignInspectorRoute& route() { return m_route; }

  private:
    void redraw();
    void updateHeader();

    AppStore& m_store;
    DesignInspectorRoute m_route;
    bool m_showsFrameProperties = true;

    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 4};
    InspectorIconButton m_undo;
    InspectorIconButton m_redo;
    InspectorIconButton m_hide;

    Gtk::Box m_error{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label m_errorText;
    Gtk::Button m_reconnect{"Reconnect editor"};
    DesignLayerIdentity m_identity{m_route};
    DesignEditorProperties m_layerPanel;
    InspectorSection m_frameSection{"Frame", true, std::nullopt, std::nullopt, "", 14};
    DesignFrameProperties m_frameProperties{m_store};
    DesignEditorProperties m_rootPanel;
    InspectorSection m_sourceSection{"Source", false, std::nullopt, std::nullopt, "", 14};
    DesignSourceSection m_source{m_store};
    DesignEditorSession::Subscription m_sessionSubscription;
    AppStore::Subscription m_subscription;
};

} // namespace morvex
