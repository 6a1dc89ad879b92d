/*
 * Applies the desktop's colour scheme at construction and again at each change, when the open
 * documents' canvases are told as well.
 */
#include "app/WebColorScheme.h"

#include "app/AppDelegate.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "preview/PreviewSnapshotStore.h"

#include <gtkmm/settings.h>

namespace morvex {

WebColorScheme::WebColorScheme(AppDelegate& delegate) : m_delegate(delegate) {
    apply(m_desktop.current());
    m_subscription = m_desktop.observe([this](ColorScheme scheme) {
        // The new scheme must be in place before the canvases hear of it, or they could redraw
        // with the old one.
        apply(scheme);
        for (const auto& context : m_delegate.contexts())
            context->canvasView().core().colorSchemeDidChange();
    });
}

void WebColorScheme::apply(ColorScheme scheme) {
    PreviewSnapshotStore::setColorScheme(scheme);
    if (auto settings = Gtk::Settings::get_default())
        settings->property_gtk_application_prefer_dark_theme() = scheme == ColorScheme::dark;
}

} // namespace morvex
