/*
 * Keeps one row's widgets in step with the inputs last given to `update` and turns edits into
 * encoded values for the change callback. New inputs pass through `configureControl` if the
 * control itself changed, and then through `showValue`; edits come back through `report`, which
 * clears or shows the refusal. Editors and trailing widgets are built on first need and afterwards
 * hidden, not removed, when the row takes another control. `m_showing` separates the row's own
 * writes from the user's, and unapplied text lives in `m_draft` beside the committed value in
 * `m_presentation`.
 */
#include "inspector/story/StoryControlRow.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/story/StorySymbolFace.h"
#include "inspector/values/StoryControlJsonText.h"
#include "storybook/StoryControlValue.h"

namespace morvex {

namespace {

constexpr int kStoryRowHeight = 30;
constexpr int kStoryRowNameWidth = 98;

void setStoryRowAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

} // namespace

StoryControlRow::StoryControlRow() : Gtk::Box(Gtk::Orientation::VERTICAL, 2) {
    add_css_class("story-control-row");
    InspectorStyle::install();
    // A minimum height for the line alone: a refusal is appended below it and makes the row
    // taller.
    m_line.set_size_request(-1, kStoryRowHeight);
    append(m_line);

    m_name.set_xalign(0);
    m_name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_name.set_size_request(kStoryRowNameWidth, -1);
    m_name.add_css_class("inspector-label");
    m_line.append(m_name);

    // Rows without a description keep their editors in line with described ones.
    m_infoSpacer.set_size_request(10, 10);
    m_line.append(m_infoSpacer);

    // Keeps its width while empty, so a lock or reset that appears does not push the editor aside.
    m_trailing.set_size_request(14, 20);
    m_trailing.set_valign(Gtk::Align::CENTER);
    m_line.append(m_trailing);

    // A draft the tab's session drops shows the committed value again.
    m_draft->onChange = [this] {
        // While the draft still has a text the field is left alone; only a draft that is gone is
        // replaced by the committed text.
        if (!m_draft->text() && m_inputs) showEntryText(m_presentation.draft);
    };
}

Gtk::Button& StoryControlRow::infoButton() {
    if (m_info) return *m_info;
    m_info = std::make_unique<Gtk::Button>();
    m_info->set_has_frame(false);
    m_info->add_css_class("inspector-icon-button");
    m_info->set_valign(Gtk::Align::CENTER);
    auto* face = Gtk::make_managed<Gtk::Box>();
    appendStorySymbolFace(*face, "info.circle", 10, "?");
    m_info->set_child(*face);
    m_info->signal_clicked().connect([this] { toggleDescription(); });
    // Placed right before the spacer, so whichever of the two is visible fills the same slot ahead
    // of a checkbox or text field.
    m_info->insert_before(m_line, m_infoSpacer);
    return *m_info;
}

Gtk::Button& StoryControlRow::resetButton() {
    if (m_reset) return *m_reset;
    m_reset = std::make_unique<Gtk::Button>();
    m_reset->set_has_frame(false);
    m_reset->add_css_class("inspector-icon-button");
    auto* face = Gtk::make_managed<Gtk::Box>();
    appendStorySymbolFace(*face, "arrow.uturn.backward", 10, "Reset");
    m_reset->set_child(*face);
    m_reset->set_visible(false);
    m_reset->signal_clicked().connect([this] {
        if (!m_inputs || !editable()) return;
        // An earlier refusal is cleared first, so a reset that succeeds leaves none behind.
        // Passing no value is what removes the override; without a callback the reset counts as
        // accepted.
        showRefusal(std::nullopt);
        if (auto result = m_onChange ? m_onChange(std::nullopt) : Result<void>{}; !result)
            showRefusal(result.error().message);
    });
    m_trailing.append(*m_reset);
    // A button made after `configureControl` ran has missed the texts set there, so it takes them
    // from the current inputs.
    if (m_inputs) {
        m_reset->set_tooltip_text("Remove override for " + m_inputs->control.name);
        setStoryRowAccessibleLabel(*m_reset, "Reset " + m_inputs->control.name);
    }
    return *m_reset;
}

Gtk::Box& StoryControlRow::lockBadge() {
    if (m_lock) return *m_lock;
    m_lock = std::make_unique<Gtk::Box>();
    m_lock->set_tooltip_text("This story fixes this global in its source.");
    appendStorySymbolFace(*m_lock, "lock.fill", 10, "Locked");
    m_lock->set_visible(false);
    m_trailing.append(*m_lock);
    if (m_inputs) setStoryRowAccessibleLabel(*m_lock, "Locked " + m_inputs->control.name);
    return *m_lock;
}

Gtk::Label& StoryControlRow::refusal() {
    if (m_refusal) return *m_refusal;
    m_refusal = std::make_unique<Gtk::Label>();
    m_refusal->set_xalign(0);
    m_refusal->set_wrap(true);
    m_refusal->add_css_class("error");
    m_refusal->set_visible(false);
    append(*m_refusal);
    return *m_refusal;
}

// Clearing does not build the label, so a row that was never refused carries no extra widget.
void StoryControlRow::showRefusal(const std::optional<std::string>& message) {
    if (!message) {
        if (m_refusal) m_refusal->set_visible(false);
        return;
    }
    refusal().set_text(*message);
    m_refusal->set_visible(true);
}

// The popover hangs from the info button through `set_parent`, not through a container, so it has
// to be unparented by hand before that button is destroyed.
StoryControlRow::~StoryControlRow() {
    if (m_description) m_description->unparent();
}

void StoryControlRow::toggleDescription() {
    if (!m_inputs) return;
    if (!m_description) {
        m_description =
            std::make_unique<StoryDescriptionPopover>(m_inputs->control.name, m_inputs->control.description);
        m_description->set_parent(infoButton());
        m_description->set_position(Gtk::PositionType::LEFT);
    }
    if (m_description->get_visible())
        m_description->popdown();
    else
        m_description->popup();
}

void StoryControlRow::update(Inputs inputs, InspectorDraftSession* draftSession, Change onChange) {
    // Stored ahead of the equality test: closures cannot be compared, and the newest one must take
    // hold even when the inputs are equal.
    m_onChange = std::move(onChange);
    m_draftSession = draftSession;
    if (m_inputs == inputs) return;
    // Both flags need the old inputs, so they are taken before the move below. The whole control
    // is compared, not its id: a new description reconfigures the row, while a new override goes
    // straight to `showValue`. The first update counts as a moved control but not as a moved
    // identity, as there is no earlier item to have a draft.
    bool controlMoved = !m_inputs || m_inputs->control != inputs.control;
    bool identityMoved = m_inputs && m_inputs->resetIdentity != inputs.resetIdentity;
    m_inputs = std::move(inputs);
    m_presentation =
        StoryControlPresentation::make(m_inputs->control, m_inputs->override, m_inputs->inherited);
    ++m_configurations;
    if (controlMoved) configureControl();
    // Without a session nobody else drops a draft when the edited item changes.
    if (identityMoved && !m_draftSession) m_draft->discardDraft();
    showValue();
}

// Must run before `showValue`, which fills only the editors made visible here. A row going from a
// text control to a boolean one, for example, builds `m_check`, hides `m_field` and keeps it for a
// later text control.
void StoryControlRow::configureControl() {
    const auto& control = m_inputs->control;
    auto kind = storyControlRowKind(control);
    buildEditor(kind);
    bool described = !control.description.empty();
    m_name.set_text(control.name);
    m_name.set_tooltip_text(control.name);
    m_name.set_visible(kind != StoryControlRowKind::option);
    // A control without a description does not cause the button to be built, but a button left
    // from an earlier control is still updated so that it gets hidden.
    if (described || m_info) {
        infoButton().set_tooltip_text(control.description);
        setStoryRowAccessibleLabel(*m_info, "About " + control.name);
        m_info->set_visible(described);
    }
    // The popover took its name and text when it was made, so it is thrown away and the next click
    // builds one for the new control.
    if (m_description) {
        m_description->unparent();
        m_description.reset();
    }
    // An option row without a description shows neither button nor spacer, which leaves that width
    // to its menu.
    m_infoSpacer.set_visible(!described && kind != StoryControlRowKind::option);
    if (m_menu) {
        m_menu->set_visible(kind == StoryControlRowKind::option);
    }
    if (m_check) {
        m_check->set_visible(kind == StoryControlRowKind::checkbox);
        m_check->set_tooltip_text(control.name);
        setStoryRowAccessibleLabel(*m_check, control.name);
    }
    if (m_field) {
        m_field->set_visible(kind == StoryControlRowKind::text);
        m_entry->set_placeholder_text(std::string(storyControlPlaceholder(control)));
        m_entry->set_tooltip_text(control.name);
        setStoryRowAccessibleLabel(*m_entry, control.name);
        m_apply->set_tooltip_text("Apply " + control.name);
        setStoryRowAccessibleLabel(*m_apply, "Apply " + control.name);
    }
    if (m_reset) {
        m_reset->set_tooltip_text("Remove override for " + control.name);
        setStoryRowAccessibleLabel(*m_reset, "Reset " + control.name);
    }
    if (m_lock) setStoryRowAccessibleLabel(*m_lock, "Locked " + control.name);
    // A refusal shown for the earlier control would be misleading under this one.
    showRefusal(std::nullopt);
}

// Returns at once when the editor for the kind exists, so its signals are connected only once
// however often the row changes kind.
void StoryControlRow::buildEditor(StoryControlRowKind kind) {
    switch (kind) {
    case StoryControlRowKind::option:
        if (m_menu) return;
        // The menu hands over bare JSON; the prefix makes it a typed value before it is reported.
        m_menu = std::make_unique<StoryOptionButton>(
            [this](const std::string& json) { report(std::string(StoryControlValue::kTypedPrefix) + json); });
        m_menu->set_hexpand(true);
        // Goes ahead of the info button, unlike the other editors. The name label is hidden for
        // option rows, so the menu leads the line.
        m_line.insert_child_after(*m_menu, m_name);
        return;
    case StoryControlRowKind::checkbox:
        if (m_check) return;
        m_check = std::make_unique<Gtk::CheckButton>();
        m_check->set_hexpand(true);
        m_check->set_halign(Gtk::Align::END);
        m_check->signal_toggled().connect([this] {
            // `set_active` in `showValue` can raise this signal too; without the flag a redraw
            // would be reported as the user's choice.
            if (!m_showing) report(StoryControlValue::encodeBoolean(m_check->get_active()));
        });
        m_line.insert_child_after(*m_check, m_infoSpacer);
        return;
    case StoryControlRowKind::text:
        if (m_field) return;
        m_field = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
        m_field->set_hexpand(true);
        applyInspectorSurface(*m_field);
        m_field->add_css_class("inspector-field");
        m_field->add_css_class("chrome");
        m_entry = std::make_unique<Gtk::Entry>();
        m_entry->add_css_class("inspector-field-entry");
        m_entry->set_has_frame(false);
        m_entry->set_hexpand(true);
        m_entry->signal_activate().connect([this] { commitDraft(); });
        m_entry->signal_changed().connect([this] { typed(); });
        m_apply = std::make_unique<Gtk::Button>();
        m_apply->set_has_frame(false);
        m_apply->add_css_class("inspector-icon-button");
        auto* face = Gtk::make_managed<Gtk::Box>();
        appendStorySymbolFace(*face, "checkmark", 9, "Apply");
        m_apply->set_child(*face);
        m_apply->signal_clicked().connect([this] { commitDraft(); });
        m_field->append(*m_entry);
        m_field->append(*m_apply);
        m_line.insert_child_after(*m_field, m_infoSpacer);
        return;
    }
}

void StoryControlRow::showValue() {
    const auto& control = m_inputs->control;
    bool editing = editable();
    m_showing = true;
    if (m_menu && m_menu->get_visible()) {
        m_menu->show(control, m_presentation);
        m_menu->set_sensitive(editing);
    }
    if (m_check && m_check->get_visible()) {
        m_check->set_active(m_presentation.isOn);
        m_check->set_sensitive(editing);
    }
    // Cleared before the text field is handled, because `showEntryText` sets and clears the flag
    // itself.
    m_showing = false;
    // Say a draft was typed while the value's JSON was 5 and an outside change makes it 7: control
    // and owner still match but `shownText` gives nothing, so the draft goes and the field shows
    // 7. A draft of another control or owner is not dropped here, merely not shown.
    if (m_field && m_field->get_visible()) {
        // A draft typed against an earlier value never comes back: once the
        // value under it changed, it is dropped rather than kept for an undo
        // to resurrect.
        if (m_draft->text() &&
            !m_draft->shownText(m_inputs->resetIdentity, m_presentation.json, control.id) &&
            m_draft->controlID() == control.id && m_draft->owner() == m_inputs->resetIdentity)
            m_draft->discardDraft();
        showEntryText(displayedDraft());
        m_field->set_sensitive(editing);
    }
    auto trailing = storyControlTrailing(control, m_inputs->override);
    // `lockBadge` builds the badge when called, so rows that need no lock skip the call. An
    // existing badge is visited every time, to hide it again. The reset button below follows the
    // same pattern.
    if (trailing == StoryControlTrailing::lock || m_lock)
        lockBadge().set_visible(trailing == StoryControlTrailing::lock);
    bool resettable = trailing == StoryControlTrailing::reset && m_inputs->enabled;
    if (resettable || m_reset) resetButton().set_visible(resettable);
    // Needed even when the text stayed the same: `showEntryText` returns early then, yet
    // `editable` may have changed.
    updateApplyState();
}

void StoryControlRow::showEntryText(const std::string& text) {
    // Equal text is not written again, which leaves the caret and selection where the user has
    // them.
    if (!m_entry || m_entry->get_text().raw() == text) return;
    m_showing = true;
    m_entry->set_text(text);
    m_showing = false;
    // `typed` returned early because of the flag, so the apply button is brought up to date here.
    updateApplyState();
}

std::string StoryControlRow::displayedDraft() const {
    if (!m_inputs) return {};
    return m_draft->shownText(m_inputs->resetIdentity, m_presentation.json, m_inputs->control.id)
        .value_or(m_presentation.draft);
}

void StoryControlRow::typed() {
    if (m_showing || !m_inputs) return;
    // The text is filed with the item, the JSON and the control it was typed against;
    // `displayedDraft` passes the same three to learn whether the draft still belongs to the row.
    m_draft->edit(m_entry->get_text(), m_inputs->resetIdentity, m_presentation.json, m_inputs->control.id,
                  m_draftSession);
    updateApplyState();
}

// Picks the encoder from the control, with plain text as the fallback. The draft is not discarded
// here: when the accepted value comes back through `update`, `showValue` finds the draft typed
// against an older value and drops it. After a refusal the value is unchanged, so the typed text
// stays in the field.
void StoryControlRow::commitDraft() {
    if (!m_entry || !m_inputs || !editable()) return;
    const auto& control = m_inputs->control;
    auto text = std::string(m_entry->get_text());
    if (isNumericStoryControl(control)) {
        // Like the disabled apply button, Return does nothing for text that is no number.
        if (!StoryControlValue::readNumber(text)) return;
        report(StoryControlValue::encodeNumber(text));
    } else if (control.kind == "color") {
        report(StoryControlValue::encodeColour(text));
    } else if (StoryControlJsonText::editsJson(control)) {
        // Unlike a bad number, text that does not parse is not ignored: its error goes to
        // `report`, which shows the message and stores nothing.
        auto value = StoryControlJsonText::read(text);
        report(value ? StoryControlValue::encode(*value)
                     : Result<std::string>(std::unexpected(value.error())));
    } else {
        report(StoryControlValue::encodeText(text));
    }
}

void StoryControlRow::report(Result<std::string> encoded) {
    if (!m_inputs || !editable()) return;
    // Encoding errors and refusals share one result. If encoding worked but the callback turns the
    // value down, its error replaces the value and is shown below. Without a callback the value
    // counts as accepted.
    if (encoded && m_onChange) {
        if (auto stored = m_onChange(*encoded); !stored) encoded = std::unexpected(stored.error());
    }
    if (encoded) return showRefusal(std::nullopt);
    showRefusal(encoded.error().message);
    // A refused choice leaves the menu and checkbox on the value that holds.
    if (m_inputs) showValue();
}

void StoryControlRow::updateApplyState() {
    if (!m_apply || !m_entry || !m_inputs) return;
    // Only numeric controls are checked while typing; for the others the button stays live and an
    // error appears on commit.
    bool reads = !isNumericStoryControl(m_inputs->control) ||
                 StoryControlValue::readNumber(std::string(m_entry->get_text()));
    m_apply->set_sensitive(reads && editable());
}

bool StoryControlRow::editable() const {
    // A row that has had no update yet is not editable, and a locked control stays so even when
    // the row is enabled.
    return m_inputs && m_inputs->enabled && !m_inputs->control.locked;
}

} // namespace morvex
