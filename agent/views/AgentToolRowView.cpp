/*
 * Builds a tool call's row once, in the constructor, from an entry it does not keep, so a changed
 * entry needs a new view; the body's visibility is the only record of whether the row is open.
 */
#include "agent/views/AgentToolRowView.h"

#include "agent/AgentMarkdown.h"
#include "agent/AgentToolRow.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

namespace morvex {
namespace {

Gtk::Label& monospacedToolText(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(AgentMarkdown::limited(text));
    label->add_css_class("agent-monospace");
    label->set_selectable(true);
    label->set_wrap(true);
    // Breaks inside a word where needed, so a long path cannot force the row wider.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    return *label;
}

} // namespace

AgentToolRowView::AgentToolRowView(const AgentConversationEntry& tool)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    add_css_class("agent-tool-row");
    setSymbol(m_icon, AgentToolRow::icon(tool.status), 11);
    m_icon.add_css_class(tool.status == "failed" ? InspectorStyle::kWarningText : InspectorStyle::kLabelText);
    m_summary.set_text(AgentToolRow::summary(tool));
    m_summary.set_ellipsize(Pango::EllipsizeMode::END);
    m_summary.set_xalign(0);
    m_summary.set_hexpand(true);
    m_label.append(m_icon);
    m_label.append(m_summary);
    m_button.set_child(m_label);
    m_button.add_css_class("agent-plain-button");
    m_button.set_tooltip_text(tool.title);
    append(m_button);

    // Repeats the title in full, since the summary line may be cut short.
    m_content.append(monospacedToolText(tool.title));
    if (AgentToolRow::showsOutput(tool)) {
        auto& output = monospacedToolText(tool.text);
        output.set_margin_top(8);
        m_content.append(output);
    }
    m_content.set_visible(false);
    // The icon's 11 plus m_label's spacing of 8, which lines the body up with the summary's start
    // inside m_label.
    m_content.set_margin_start(19);
    append(m_content);
    m_button.signal_clicked().connect([this] { m_content.set_visible(!m_content.get_visible()); });
}

} // namespace morvex
