/*
 * Remembers the control and JSON value last given to show, and builds a popover from them on each
 * click. A pick travels back through choose to the apply callback as JSON text. The button's own
 * face does not change on a pick; it follows the next call to show.
 */
#include "inspector/story/StoryOptionButton.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"

namespace morvex {

StoryOptionButton::StoryOptionButton(std::function<void(const std::string& json)> apply)
    : m_apply(std::move(apply)) {
    InspectorStyle::install();
    add_css_class("inspector-menu");
    set_has_frame(false);
    set_hexpand(true);
    applyInspectorSurface(*this);
    signal_clicked().connect([this] { open(); });
}

// set_parent attached the popover by hand, so it has to be detached by hand before the button
// goes.
StoryOptionButton::~StoryOptionButton() {
    if (m_popover) m_popover->unparent();
}

void StoryOptionButton::show(const StoryControl& control, const StoryControlPresentation& presentation) {
    // The face takes the control's name only when it is made, so another name needs a new face,
    // while a new value for the same control just updates the existing one.
    if (!m_face || control.name != m_control.name) {
        m_face = std::make_unique<InspectorMenuLabel>(control.name, presentation.title);
        set_child(*m_face);
    } else {
        m_face->setValue(presentation.title);
    }
    m_control = control;
    m_json = presentation.json;
    set_tooltip_text(control.name + ": " + presentation.title);
    auto label = "Choose " + control.name;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, presentation.title.c_str(), -1);
}

void StoryOptionButton::open() {
    // The previous popover has to leave the button before the assignment below destroys it.
    if (m_popover) m_popover->unparent();
    // Made afresh for each opening: an empty search and the value as it is now.
    m_popover = std::make_unique<StoryOptionsPopover>(m_control, m_json,
                                                      [this](const std::string& json) { choose(json); });
    m_popover->set_parent(*this);
    m_popover->set_position(Gtk::PositionType::LEFT);
    m_popover->popup();
}

void StoryOptionButton::choose(const std::string& json) {
    // A popover can still be open when the button turns insensitive; a pick made then is dropped
    // and the popover stays open.
    if (!is_sensitive()) return;
    // The popover stays alive through the change it reports: only the next opening replaces it.
    if (m_apply) m_apply(json);
    if (m_popover) m_popover->popdown();
}

} // namespace morvex
