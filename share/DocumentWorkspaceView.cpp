/*
 * Stacks the status banner above an overlay that holds the caller's content, a dimmer and a
 * notice. Each sync notification runs follow, which derives the lock, the dimming and the notice
 * from the sync's current state. The constructor calls follow once itself, so a view made while
 * the sync is paused starts locked.
 */
#include "share/DocumentWorkspaceView.h"

#include "platform/ApplicationActivation.h"
#include "share/ShareViewStyle.h"

#include <gtkmm/window.h>

namespace morvex {

using namespace share_views;

DocumentWorkspaceView::DocumentWorkspaceView(AppStore& store, DocumentFileSync& sync, Gtk::Widget& content,
                                             ShareSaveAs saveAs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_sync(sync), m_content(content),
      m_status(store, sync, std::move(saveAs)) {
    installStyle();
    set_name("document-workspace");
    set_hexpand(true);
    set_vexpand(true);
    append(m_status);

    m_content.set_hexpand(true);
    m_content.set_vexpand(true);
    m_overlay.set_child(m_content);
    m_overlay.set_hexpand(true);
    m_overlay.set_vexpand(true);

    m_dimmer.add_css_class(kDimmer);
    m_dimmer.set_name("document-dimmer");
    // The dimmer only colours the canvas and lets the pointer through; input is stopped by making
    // the content insensitive in follow.
    m_dimmer.set_can_target(false);
    m_overlay.add_overlay(m_dimmer);

    m_notice.add_css_class(kNotice);
    m_notice.set_name("updated-notice");
    m_notice.set_halign(Gtk::Align::CENTER);
    m_notice.set_valign(Gtk::Align::END);
    m_notice.set_margin_bottom(18);
    m_notice.set_can_target(false);
    m_notice.append(makeSymbol("checkmark"));
    m_notice.append(
        makeLabel(std::string(DocumentFileSync::title(DocumentFileSync::State::updated)), {}, false));
    m_overlay.add_overlay(m_notice);
    append(m_overlay);

    m_syncSubscription = m_sync.observe([this] { follow(); });
    // A file changed while the person worked elsewhere is found on return.
    m_activationSubscription =
        ApplicationActivation::shared().observeBecomeActive([this] { m_sync.checkForChanges(true, false); });
    follow();
}

DocumentWorkspaceView::~DocumentWorkspaceView() {
    // The content outlives this view, so it is made usable again and taken out of the overlay
    // before the overlay is destroyed.
    m_content.set_sensitive(true);
    m_overlay.unset_child();
}

void DocumentWorkspaceView::follow() {
    bool paused = m_sync.isPaused();
    // Only the step from running to paused counts. Later notifications during the same pause must
    // not take the focus from wherever it has gone since, such as a banner button.
    bool becamePaused = paused && !m_locked;
    m_locked = paused;
    m_content.set_sensitive(!paused);
    m_dimmer.set_visible(paused);
    m_notice.set_visible(m_sync.state() == DocumentFileSync::State::updated);
    // Typing must not reach a canvas whose file is in question.
    if (becamePaused)
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->unset_focus();
}

} // namespace morvex
