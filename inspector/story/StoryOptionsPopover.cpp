/*
 * Lists a control's options, filtered by the search text, and reports a choice in one of two ways.
 * With a single value, clicking a row sends that option's value at once. With several, ticks
 * gather in m_selected and Apply sends them together as one array. Rows are thrown away and
 * rebuilt when the search text changes, so the ticks are kept in the set and not in the widgets.
 */
#include "inspector/story/StoryOptionsPopover.h"

#include "inspector/SymbolImage.h"
#include "inspector/values/StoryOptionsChoice.h"

#include <gtkmm/checkbutton.h>

namespace morvex {

StoryOptionsPopover::StoryOptionsPopover(StoryControl control, std::string jsonValue,
                                         std::function<void(const std::string& json)> onApply)
    : m_control(std::move(control)), m_jsonValue(std::move(jsonValue)), m_onApply(std::move(onApply)),
      m_several(StoryOptionsChoice::takesSeveral(m_control.kind)) {
    add_css_class("story-options-popover");
    m_layout.set_margin(14);
    m_layout.set_size_request(kWidth - 28, -1);
    m_name.set_text(m_control.name);
    m_name.set_xalign(0);
    m_name.add_css_class("heading");
    m_search.set_placeholder_text("Search " + std::to_string(m_control.options.size()) + " options");
    // Enter in the search field triggers the default widget, which is set further down only for
    // several values, where it is Apply.
    m_search.set_activates_default(true);
    m_search.signal_changed().connect([this] { showMatches(); });
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_size_request(-1, kListHeight);
    m_scroller.set_child(m_list);
    m_empty.set_xalign(0);
    m_empty.add_css_class("dim-label");
    m_layout.append(m_name);
    m_layout.append(m_search);
    m_layout.append(m_scroller);
    m_layout.append(m_empty);
    if (m_several) {
        // Filled before the first showMatches, because the tick rows take their initial state from
        // this set.
        m_selected = StoryOptionsChoice::ticked(m_jsonValue);
        m_count.add_css_class("caption");
        m_count.add_css_class("dim-label");
        m_count.set_hexpand(true);
        m_count.set_xalign(0);
        // Clears ticks hidden by the search as well. The rebuild unticks the visible rows; nothing
        // is reported until Apply.
        m_clear.signal_clicked().connect([this] {
            m_selected.clear();
            showMatches();
        });
        m_apply.add_css_class("suggested-action");
        // Works from the full option list, not the filtered rows, so a ticked option that the
        // search currently hides is still in the set handed over.
        m_apply.signal_clicked().connect(
            [this] { m_onApply(StoryOptionsChoice::appliedArray(m_control.options, m_selected)); });
        m_footer.append(m_count);
        m_footer.append(m_clear);
        m_footer.append(m_apply);
        m_layout.append(m_footer);
        set_default_widget(m_apply);
    }
    set_child(m_layout);
    showMatches();
}

bool StoryOptionsPopover::isChosen(const Row& row) const {
    // A single value is matched as text, not as parsed JSON: an option spelled 1 would not match a
    // value spelled 1.0.
    return m_several ? m_selected.contains(row.option.value) : row.option.value == m_jsonValue;
}

void StoryOptionsPopover::showMatches() {
    // The rows hold plain pointers to managed widgets, which the list releases on removal, so each
    // is removed while its pointer is still good and the records are dropped right after.
    for (auto& row : m_rows)
        m_list.remove(*row.widget);
    m_rows.clear();
    // Rows are made only for the options that match, so a long list costs
    // widgets only while the search lets it through.
    for (const auto& option : StoryOptionsChoice::filter(m_control.options, m_search.get_text().raw())) {
        auto& row = m_several ? makeTickRow(option) : makeSingleRow(option);
        m_list.append(row);
        m_rows.push_back({&row, option});
    }
    // The notice appears only when no option gets through, which includes a control with no
    // options at all.
    m_empty.set_visible(m_rows.empty());
    updateCount();
}

Gtk::Widget& StoryOptionsPopover::makeSingleRow(const StoryControlOption& option) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_has_frame(false);
    button->set_hexpand(true);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_margin_top(7);
    line->set_margin_bottom(7);
    auto* label = Gtk::make_managed<Gtk::Label>(option.label);
    label->set_xalign(0);
    label->set_hexpand(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    line->append(*label);
    // Compared with the value given at construction, so the mark does not move after a click; a
    // new popover shows the new choice.
    bool checked = option.value == m_jsonValue;
    if (checked) {
        if (auto* mark = makeSymbolImage("checkmark", 11)) line->append(*Gtk::manage(mark));
    }
    button->set_child(*line);
    button->set_tooltip_text(option.label);
    // The value is captured by copy because the option reference belongs to the loop in
    // showMatches, while the handler lives as long as the button.
    button->signal_clicked().connect([this, value = option.value] { m_onApply(value); });
    return *button;
}

Gtk::Widget& StoryOptionsPopover::makeTickRow(const StoryControlOption& option) {
    auto* check = Gtk::make_managed<Gtk::CheckButton>(option.label);
    check->set_margin_top(5);
    check->set_margin_bottom(5);
    // Set before the handler is connected, so restoring a tick does not run it and write back to
    // the set.
    check->set_active(m_selected.contains(option.value));
    check->signal_toggled().connect([this, check, value = option.value] {
        if (check->get_active())
            m_selected.insert(value);
        else
            m_selected.erase(value);
        // Only the count is refreshed; rebuilding the rows here would remove the check button
        // while its own signal is still running.
        updateCount();
    });
    return *check;
}

void StoryOptionsPopover::updateCount() {
    // Counts the whole set, not the visible rows: with 5 ticked and a search that shows 2 of them,
    // it still reads "5 selected".
    if (m_several) m_count.set_text(std::to_string(m_selected.size()) + " selected");
}

} // namespace morvex
