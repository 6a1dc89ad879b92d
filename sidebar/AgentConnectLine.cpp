/*
 * Puts a label, the agent endpoint and a copy button in one row. A click fills the clipboard and
 * calls flash() on the shared feedback; the button's look is set by showCopied(), which the
 * observer on copied.changed calls. Store and feedback are captured by reference, so both must
 * outlive the row.
 */
#include "sidebar/AgentConnectLine.h"

#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"

#include <gdkmm/clipboard.h>

namespace morvex {

using namespace library_views;

AgentConnectLine::AgentConnectLine(AppStore& store, CopyFeedback& copied)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    installStyle();
    set_size_request(-1, 24);
    append(makeLabel("Connect", {"library-connect-label"}));

    std::string endpoint(AgentPrompts::mcpEndpoint());
    std::string shown = endpoint.starts_with("http://") ? endpoint.substr(7) : endpoint;
    auto& address = makeLabel(shown, {"library-connect-url"}, Pango::EllipsizeMode::MIDDLE);
    address.set_selectable(true);
    address.set_tooltip_text("One agent connection for all open files, across projects: " + endpoint);
    setAccessibleLabel(address, "Agent connection URL: " + endpoint);
    address.set_hexpand(true);
    append(address);

    m_copy.set_has_frame(false);
    m_copy.add_css_class("library-plain");
    m_copy.add_css_class("library-copy");
    m_copy.set_valign(Gtk::Align::CENTER);
    m_copy.signal_clicked().connect([this, &store, &copied] {
        get_clipboard()->set_text(store.agentConnectionCopyText());
        copied.flash();
    });
    append(m_copy);
    // The feedback may already be showing when the row is made, and the observer reports later
    // changes only.
    showCopied(copied.isShown());
    m_copiedChanged = copied.changed.add([this, &copied] { showCopied(copied.isShown()); });
}

void AgentConnectLine::showCopied(bool copied) {
    const char* title = copied ? "Copied agent URL" : "Copy agent instructions for this file";
    m_copy.set_child(*makeSymbolImage(copied ? "checkmark" : "square.on.square", 11));
    m_copy.set_tooltip_text(title);
    setAccessibleLabel(m_copy, title);
    if (copied)
        m_copy.add_css_class("copied");
    else
        m_copy.remove_css_class("copied");
}

} // namespace morvex
