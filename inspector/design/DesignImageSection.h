#pragma once

#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorDetailRow.h"
#include "inspector/InspectorField.h"
#include "inspector/design/DesignPanelContext.h"
#include "inspector/design/DesignStyleControls.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace morvex {

// "Image": replaces the one selected image from a file, tells whether the
// picture is saved with the document or linked (then its URL and a button
// that embeds it), and edits its alternative text, fit and focal point.
class DesignImageSection : public Gtk::Box {
  public:
    explicit DesignImageSection(DesignPanelContext& context);
    void refresh();

    Gtk::Button& replace() { return m_replace; }
    // Shown for a picture saved with the document, in place of URL and Embed.
    InspectorDetailRow& savedRow() { return m_saved; }
    InspectorField& url() { return m_url; }
    Gtk::Button& embed() { return m_embed; }
    InspectorField& alt() { return m_alt; }
    DesignStyleMenu& fit() { return m_fit; }
    InspectorField& position() { return m_position; }

  private:
    std::string source() const;

    DesignPanelContext& m_context;
    Gtk::Box m_replaceRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button m_replace;
    InspectorDetailRow m_saved{true};
    InspectorField m_url;
    Gtk::Button m_embed;
    InspectorField m_alt;
    DesignStyleMenu m_fit;
    InspectorField m_position;
};

} // namespace morvex
