/*
 * Shows a canvas item in play over the window's content and gives it the keyboard. presentPlay
 * builds the overlay on the nearest Gtk::Overlay above the canvas, and dismissPlay takes it down.
 * Both share m_playOverlay and m_playOverlayHost, which are set and cleared together.
 */
#include "canvas/CanvasPlayOverlay.h"
#include "canvas/CanvasView.h"
#include "preview/PreviewFrameView.h"

#include <glibmm/main.h>
#include <gtkmm/overlay.h>

namespace morvex {

namespace {

void focusPlayedPage(CanvasFrameView& view) {
    if (auto* preview = dynamic_cast<PreviewFrameView*>(&view)) {
        if (GtkWidget* page = preview->webViewWidget()) gtk_widget_grab_focus(page);
        return;
    }
    // Other views must be widgets too: the reference cast throws std::bad_cast otherwise.
    dynamic_cast<Gtk::Widget&>(view).child_focus(Gtk::DirectionType::TAB_FORWARD);
}

} // namespace

Gtk::Overlay* CanvasView::playHost() {
    GtkWidget* host = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_OVERLAY);
    return host ? Glib::wrap(GTK_OVERLAY(host)) : nullptr;
}

bool CanvasView::canPresentPlay() const {
    return m_window != nullptr;
}

void CanvasView::presentPlay(std::shared_ptr<CanvasFrameView> view, CanvasSize size,
                             std::function<void()> onDismiss) {
    // An earlier overlay goes first, so at most one is up.
    dismissPlay();
    Gtk::Overlay* host = playHost();
    if (!host) return;
    m_playOverlay = std::make_unique<CanvasPlayOverlay>(std::move(view), size);
    m_playOverlay->onDismiss = std::move(onDismiss);
    host->add_overlay(*m_playOverlay);
    m_playOverlayHost = host;
    focusPlayedPage(m_playOverlay->view());
    // The page's web view may take focus only once it is mapped.
    Glib::signal_timeout().connect_once(sigc::track_obj(
                                            [this] {
                                                // The overlay may have been dismissed before this
                                                // timeout runs.
                                                if (m_playOverlay) focusPlayedPage(m_playOverlay->view());
                                            },
                                            *this),
                                        0);
}

void CanvasView::dismissPlay() {
    if (!m_playOverlay) return;
    // Unparented from its host before the reset below destroys it.
    if (m_playOverlayHost) m_playOverlayHost->remove_overlay(*m_playOverlay);
    m_playOverlayHost = nullptr;
    m_playOverlay.reset();
    // detachFromWindow clears m_window before calling here, so a canvas leaving its window takes
    // no focus.
    if (m_window) grab_focus();
}

} // namespace morvex
