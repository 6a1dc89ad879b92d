/*
 * Builds a frameless, full-width text button that runs the given action on each click; with an
 * empty action a click does nothing.
 */
#include "inspector/InspectorActionButton.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"

namespace morvex {

InspectorActionButton::InspectorActionButton(std::string title, std::function<void()> action)
    : m_action(std::move(action)) {
    InspectorStyle::install();
    add_css_class("inspector-action-button");
    set_has_frame(false);
    set_label(title);
    set_hexpand(true);
    applyInspectorSurface(*this);
    signal_clicked().connect([this] {
        if (m_action) m_action();
    });
}

// Changes the text only; the action stays.
void InspectorActionButton::setTitle(const std::string& title) {
    set_label(title);
}

} // namespace morvex
