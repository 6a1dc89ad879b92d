#include "inspector/story/StoryControlsSection.h"

namespace morvex {

namespace {

std::optional<std::string> storySectionValue(const StringMap& values, const std::string& id) {
    auto found = values.find(id);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

} // namespace

StoryControlsSection::StoryControlsSection(std::string title, std::string help, Change onChange)
    : InspectorSection(std::move(title), true, std::nullopt, 0, std::move(help), 14),
      m_onChange(std::move(onChange)) {
    m_empty.set_xalign(0);
    m_empty.add_css_class("dim-label");
    m_empty.set_margin_top(8);
    m_empty.set_margin_bottom(8);
    content().append(m_empty);
}

void StoryControlsSection::show(const std::vector<StoryControl>& controls, const StringMap& values,
                                const StringMap& inherited) {
    if (controls != m_controls) {
        for (auto& row : m_rows)
            content().remove(*row);
        m_rows.clear();
        m_controls = controls;
        for (const auto& control : m_controls) {
            auto row = std::make_unique<StoryControlRow>(
                control, [this, id = control.id](const std::optional<std::string>& value) {
                    return m_onChange(id, value);
                });
            content().insert_child_after(*row, m_rows.empty() ? static_cast<Gtk::Widget&>(m_empty)
                                                              : *m_rows.back());
            m_rows.push_back(std::move(row));
        }
        setCount(static_cast<int>(m_controls.size()));
    }
    for (auto& row : m_rows)
        row->show(storySectionValue(values, row->control().id),
                  storySectionValue(inherited, row->control().id));
    m_empty.set_visible(m_controls.empty());
}

StoryControlRow* StoryControlsSection::row(const std::string& id) {
    for (auto& row : m_rows)
        if (row->control().id == id) return row.get();
    return nullptr;
}

} // namespace morvex
