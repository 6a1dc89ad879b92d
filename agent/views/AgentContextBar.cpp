/*
 * Shows the project as one button that opens the chooser; its icon, label and tooltip are read
 * afresh from the project on each update().
 */
#include "agent/views/AgentContextBar.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

namespace morvex {

AgentContextBar::AgentContextBar(Project project)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), m_project(std::move(project)) {
    add_css_class("agent-context-bar");
    add_css_class(InspectorStyle::kLabelText);
    m_label.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_buttonLabel.append(m_symbol);
    m_buttonLabel.append(m_label);
    m_button.set_child(m_buttonLabel);
    m_button.add_css_class("agent-plain-button");
    m_button.signal_clicked().connect([this] { m_project.choose(); });
    append(m_button);
    update(false);
}

void AgentContextBar::update(bool threadHasTitle) {
    auto path = m_project.path();
    m_label.set_text(m_project.label());
    setSymbol(m_symbol, path ? "arrow.triangle.branch" : "folder.badge.plus", 11);
    // Disabled while a choice is under way, so the button cannot start a second one.
    m_button.set_sensitive(!m_project.choosing());
    // The title case is tested first, so the path appears as the tooltip only while the thread has
    // no title.
    if (threadHasTitle)
        m_button.set_tooltip_text("Change the project for new threads");
    else if (path)
        m_button.set_tooltip_text(*path);
    else
        m_button.set_tooltip_text("Choose a Git folder for work on source files");
}

} // namespace morvex
