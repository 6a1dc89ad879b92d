/*
 * Wraps a single image in a frameless button and guards its action with m_enabled. The setters
 * keep the widget's look and its accessible properties in step with the stored flags.
 */
#include "inspector/InspectorIconButton.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "inspector/WidgetTooltip.h"

namespace morvex {

namespace {
constexpr int kIconButtonSize = 26;
constexpr double kDisabledOpacity = 0.35;
} // namespace

InspectorIconButton::InspectorIconButton(std::string title, std::string symbol, std::function<void()> action)
    : m_action(std::move(action)) {
    InspectorStyle::install();
    add_css_class("inspector-icon-button");
    set_has_frame(false);
    set_size_request(kIconButtonSize, kIconButtonSize);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_child(m_image);
    setSymbol(symbol);
    setTitle(title);
    signal_clicked().connect([this] {
        // A disabled button can still be clicked from code; it must not act.
        if (m_enabled && m_action) m_action();
    });
}

// Passing false adds the flag to the widget's other state flags instead of replacing them.
// Assistive tools are told separately, because the style flag does not reach them.
void InspectorIconButton::setSelected(bool selected) {
    m_selected = selected;
    if (selected)
        set_state_flags(Gtk::StateFlags::SELECTED, false);
    else
        unset_state_flags(Gtk::StateFlags::SELECTED);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

// m_enabled holds this button's own setting, so isEnabled() does not change when a parent becomes
// insensitive.
void InspectorIconButton::setEnabled(bool enabled) {
    m_enabled = enabled;
    set_sensitive(enabled);
    set_opacity(enabled ? 1.0 : kDisabledOpacity);
}

void InspectorIconButton::setTitle(const std::string& title) {
    setTooltipWhenChanged(*this, title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
}

void InspectorIconButton::setSymbol(const std::string& symbol) {
    // The namespace is needed because the member of the same name hides the free function.
    morvex::setSymbol(m_image, symbol, 12);
}

} // namespace morvex
