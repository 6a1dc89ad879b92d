#include "inspector/story/StoryControlRow.h"

#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "storybook/StoryControlValue.h"

namespace morvex {

namespace {

bool isNumericControl(const StoryControl& control) {
    return control.kind == "number" || control.kind == "range";
}

std::vector<InspectorOption> storyRowOptions(const StoryControl& control) {
    std::vector<InspectorOption> options;
    for (const auto& option : control.options)
        options.push_back({option.value, option.label});
    return options;
}

} // namespace

StoryControlRow::StoryControlRow(StoryControl control, Change onChange)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2), m_control(std::move(control)),
      m_onChange(std::move(onChange)) {
    add_css_class("story-control-row");
    m_line.set_size_request(-1, 30);
    append(m_line);
    const auto& name = m_control.name;
    if (!m_control.options.empty()) {
        m_menu = std::make_unique<InspectorMenu>(
            name, "", storyRowOptions(m_control), std::nullopt,
            [this](const std::string& json) { report(std::string(StoryControlValue::kTypedPrefix) + json); });
        m_menu->set_hexpand(true);
        m_menu->set_sensitive(!m_control.locked);
        m_menu->button().set_tooltip_text(name);
        m_line.append(*m_menu);
    } else {
        m_name.set_text(name);
        m_name.set_tooltip_text(name);
        m_name.set_xalign(0);
        m_name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        m_name.set_size_request(98, -1);
        m_name.add_css_class("inspector-label");
        m_line.append(m_name);
    }
    if (!m_control.description.empty()) {
        if (auto* info = makeSymbolImage("info.circle", 10)) {
            info->set_tooltip_text(m_control.description);
            m_line.append(*Gtk::manage(info));
        }
    }
    if (m_control.options.empty() && m_control.kind == "boolean") {
        m_check = std::make_unique<Gtk::CheckButton>();
        m_check->set_tooltip_text(name);
        m_check->set_hexpand(true);
        m_check->set_halign(Gtk::Align::END);
        m_check->set_sensitive(!m_control.locked);
        m_check->signal_toggled().connect([this] {
            if (!m_showing) report(StoryControlValue::encodeBoolean(m_check->get_active()));
        });
        m_line.append(*m_check);
    } else if (m_control.options.empty()) {
        m_field = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
        m_field->set_hexpand(true);
        applyInspectorSurface(*m_field);
        m_entry = std::make_unique<Gtk::Entry>();
        m_entry->set_has_frame(false);
        m_entry->set_hexpand(true);
        m_entry->set_placeholder_text(isNumericControl(m_control) ? "Number" : "Value");
        m_entry->set_tooltip_text(name);
        m_entry->signal_activate().connect([this] { commitDraft(); });
        m_entry->signal_changed().connect([this] { updateApplyState(); });
        m_apply = std::make_unique<Gtk::Button>();
        m_apply->set_has_frame(false);
        m_apply->set_tooltip_text("Apply " + name);
        if (auto* check = makeSymbolImage("checkmark", 9))
            m_apply->set_child(*Gtk::manage(check));
        else
            m_apply->set_label("Apply");
        m_apply->signal_clicked().connect([this] { commitDraft(); });
        m_field->append(*m_entry);
        m_field->append(*m_apply);
        m_field->set_sensitive(!m_control.locked);
        m_line.append(*m_field);
    }
    // FIXME: a lock and an undo arrow once the symbol table maps them; words until then.
    m_lock.set_text("Locked");
    m_lock.set_tooltip_text("This story fixes this global in its source.");
    m_lock.add_css_class("dim-label");
    m_reset.set_label("Reset");
    m_reset.set_has_frame(false);
    m_reset.set_tooltip_text("Remove override for " + name);
    m_reset.signal_clicked().connect([this] {
        m_refusal.set_visible(false);
        if (auto result = m_onChange(std::nullopt); !result) {
            m_refusal.set_text(result.error().message);
            m_refusal.set_visible(true);
        }
    });
    m_line.append(m_lock);
    m_line.append(m_reset);
    m_refusal.set_xalign(0);
    m_refusal.set_wrap(true);
    m_refusal.add_css_class("error");
    m_refusal.set_visible(false);
    append(m_refusal);
}

void StoryControlRow::show(const std::optional<std::string>& override,
                           const std::optional<std::string>& inherited) {
    auto presentation = StoryControlPresentation::make(m_control, override, inherited);
    bool valueMoved = !m_presentation.json.empty() && presentation.json != m_presentation.json;
    bool first = m_presentation.json.empty();
    m_presentation = std::move(presentation);
    m_showing = true;
    if (m_menu) m_menu->setValue(m_presentation.json);
    if (m_check) m_check->set_active(m_presentation.isOn);
    // Typing survives a redraw; a new value from anywhere replaces it.
    if (m_entry && (first || valueMoved)) m_entry->set_text(m_presentation.draft);
    m_showing = false;
    m_lock.set_visible(m_control.locked);
    m_reset.set_visible(!m_control.locked && override.has_value());
    updateApplyState();
}

void StoryControlRow::commitDraft() {
    if (!m_entry || m_control.locked) return;
    auto text = std::string(m_entry->get_text());
    if (isNumericControl(m_control)) {
        // Like the disabled apply button, Return does nothing for text that is no number.
        if (!StoryControlValue::readNumber(text)) return;
        report(StoryControlValue::encodeNumber(text));
    } else if (m_control.kind == "color") {
        report(StoryControlValue::encodeColour(text));
    } else {
        report(StoryControlValue::encodeText(text));
    }
}

void StoryControlRow::report(Result<std::string> encoded) {
    if (encoded) {
        if (auto stored = m_onChange(*encoded); !stored) encoded = std::unexpected(stored.error());
    }
    m_refusal.set_visible(!encoded);
    if (!encoded) m_refusal.set_text(encoded.error().message);
}

void StoryControlRow::updateApplyState() {
    if (!m_apply || !m_entry) return;
    bool reads =
        !isNumericControl(m_control) || StoryControlValue::readNumber(std::string(m_entry->get_text()));
    m_apply->set_sensitive(reads);
}

} // namespace morvex
