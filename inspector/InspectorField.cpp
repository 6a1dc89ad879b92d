/*
 * Ties a caption, an entry and an optional suffix to m_state, which holds the value and the draft.
 * Typing flows from the entry into the draft through the changed handler, and showDraft() carries
 * state changes back to the entry. Keys, focus changes and caption drags each call into m_state
 * first and refresh the entry afterwards. A scrub opens in scrubTo() and closes in finishScrub(),
 * which also runs on unmap and destruction so that a session's begin() gets its end().
 */
#include "inspector/InspectorField.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/InspectorValue.h"

#include <cmath>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/root.h>

namespace morvex {

namespace {

// A drag shorter than this is a click on the caption, not a scrub.
constexpr double kScrubThreshold = 2;
constexpr int kBareFieldHeight = 28;

// Shift comes first and Alt second. Other bits of the state, such as Control or Caps Lock, are
// masked out.
StepModifiers stepModifiersOf(Gdk::ModifierType state) {
    return {(state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK,
            (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK};
}

// The symbol and beginEditing stay unset and chrome keeps its default of true, so both subclasses
// below draw on the input surface.
InspectorFieldConfig textFieldConfig(std::string label, std::string value, std::string suffix, bool numeric,
                                     InspectorFieldState::Apply apply, std::string help) {
    InspectorFieldConfig config;
    config.label = std::move(label);
    config.value = std::move(value);
    config.suffix = std::move(suffix);
    config.numeric = numeric;
    config.help = std::move(help);
    config.apply = std::move(apply);
    return config;
}

} // namespace

// Only the two callbacks are moved out of config here. The body may still read its other members,
// but not apply or beginEditing.
InspectorField::InspectorField(InspectorFieldConfig config)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6),
      m_state(config.value, config.numeric, std::move(config.apply), std::move(config.beginEditing)),
      m_label(config.label) {
    InspectorStyle::install();
    add_css_class("inspector-field");
    add_css_class(config.chrome ? "chrome" : "bare");
    if (config.chrome)
        applyInspectorSurface(*this);
    else
        set_size_request(-1, kBareFieldHeight);
    std::string help = config.help.empty() ? config.label : config.help;
    if (!help.empty()) set_tooltip_text(help);

    buildCaption(config);
    m_entry.add_css_class("inspector-field-entry");
    m_entry.set_has_frame(false);
    m_entry.set_hexpand(true);
    m_entry.set_width_chars(1);
    m_entry.set_size_request(10, -1);
    // Set before the changed handler is connected, so the initial text does not count as typing.
    m_entry.set_text(m_state.draft());
    if (!help.empty())
        gtk_accessible_update_property(GTK_ACCESSIBLE(m_entry.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       help.c_str(), -1);
    m_entry.signal_changed().connect([this] {
        if (!m_showingDraft) m_state.setDraft(m_entry.get_text());
    });
    // Giving up focus runs the leave handler, so focusLost() follows a commit that has already
    // been made.
    m_entry.signal_activate().connect([this] {
        m_state.commit();
        giveUpFocus();
    });
    updatePlaceholder();
    append(m_entry);

    if (!config.suffix.empty()) {
        m_suffix.set_text(config.suffix);
        m_suffix.add_css_class("inspector-field-suffix");
        m_suffix.add_css_class(InspectorStyle::kLabelText);
        append(m_suffix);
    }
    // Text fields need the key handler too, for Escape. Scrubbing is only for numbers.
    attachKeys();
    if (config.numeric) attachScrub();
}

void InspectorField::on_unmap() {
    finishScrub();
    Gtk::Box::on_unmap();
}

InspectorField::~InspectorField() {
    finishScrub();
}

// A symbol wins over the label, which then still serves as the placeholder. With neither, the
// caption is appended hidden, takes no pointer input and so offers nothing to drag.
void InspectorField::buildCaption(const InspectorFieldConfig& config) {
    m_caption.add_css_class("inspector-field-caption");
    if (config.symbol) {
        setSymbol(m_captionSymbol, *config.symbol, 11);
        m_captionSymbol.add_css_class(InspectorStyle::kLabelText);
        m_captionSymbol.set_size_request(14, -1);
        m_caption.append(m_captionSymbol);
    } else if (!config.label.empty()) {
        m_captionLabel.set_text(config.label);
        m_captionLabel.set_single_line_mode(true);
        m_captionLabel.add_css_class(InspectorStyle::kLabelText);
        m_caption.append(m_captionLabel);
    } else {
        m_caption.set_visible(false);
    }
    append(m_caption);
}

void InspectorField::attachKeys() {
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase these keys arrive here before the text widget inside the entry can use
    // them to move the cursor.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            if (keyval == GDK_KEY_Escape) {
                // The state is told before focus leaves, because leaving would otherwise commit
                // the typed text.
                m_state.escape();
                showDraft();
                giveUpFocus();
                return true;
            }
            if (keyval != GDK_KEY_Up && keyval != GDK_KEY_Down) return false;
            // Held keys repeat; a step is taken once per press.
            if (m_arrowHeld) return m_state.scrubOrigin().has_value();
            if (!m_state.arrow(keyval == GDK_KEY_Up ? 1 : -1, stepModifiersOf(state))) return false;
            // Set only once a step was taken. The one flag covers both arrows, so pressing Down
            // while Up is held takes no step.
            m_arrowHeld = true;
            showDraft();
            return true;
        },
        false);
    keys->signal_key_released().connect([this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval == GDK_KEY_Up || keyval == GDK_KEY_Down) m_arrowHeld = false;
    });
    m_entry.add_controller(keys);

    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] {
        m_focused = true;
        m_state.focusGained();
    });
    focus->signal_leave().connect([this] {
        // Cleared before focusLost(), so that a setValue() call made by the commit callback is
        // handled as one on an unfocused field.
        m_focused = false;
        // The key's release may go to another widget once focus has moved, which would leave the
        // flag stuck.
        m_arrowHeld = false;
        m_state.focusLost();
        showDraft();
    });
    m_entry.add_controller(focus);
}

void InspectorField::attachScrub() {
    m_caption.add_css_class("scrubbable");
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([this](double, double) { m_caption.set_cursor("ew-resize"); });
    // During a scrub the pointer may leave the caption, and the hidden cursor must stay until
    // finishScrub() restores it.
    hover->signal_leave().connect([this] {
        if (!m_state.scrubbing()) m_caption.set_cursor("default");
    });
    m_caption.add_controller(hover);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    drag->signal_drag_begin().connect([this](double, double) { m_dragPassedThreshold = false; });
    // The gesture is captured as a raw pointer because it owns this handler; a counted reference
    // would keep it alive forever.
    drag->signal_drag_update().connect([this, gesture = drag.get()](double offsetX, double offsetY) {
        scrubChanged(*gesture, offsetX, offsetY);
    });
    drag->signal_drag_end().connect([this](double, double) { finishScrub(); });
    drag->signal_cancel().connect([this](const Gdk::EventSequence*) { finishScrub(); });
    m_caption.add_controller(drag);
}

// The distance counts both axes, but only offsetX scrubs. An offset of (1, 1) is about 1.41 and is
// ignored, while (0, 3) passes and opens a scrub with translation 0. Once passed, the threshold no
// longer applies in that drag, so moving back to 0.5 still scrubs.
void InspectorField::scrubChanged(Gtk::GestureDrag& drag, double offsetX, double offsetY) {
    if (!m_dragPassedThreshold) {
        if (std::hypot(offsetX, offsetY) < kScrubThreshold) return;
        m_dragPassedThreshold = true;
    }
    // Read before scrubTo(), which opens the scrub itself. The sequence is claimed only if that
    // succeeds, so a field that cannot scrub leaves the drag to other gestures.
    bool starting = !m_state.scrubbing();
    if (!scrubTo(offsetX, stepModifiersOf(drag.get_current_event_state()))) return;
    if (starting) {
        drag.set_state(Gtk::EventSequenceState::CLAIMED);
        // The pointer is hidden while it scrubs; GTK cannot hold it in place.
        m_caption.set_cursor("none");
    }
}

// The translation is the total from the start, not a delta: calls with 5 and then 8 end at 8, not
// 13.
bool InspectorField::scrubTo(double translationX, StepModifiers modifiers) {
    if (!m_state.scrubbing()) {
        // Asked first, so that a refused scrub leaves focus alone. Focus is then dropped before
        // begin(), which keeps a commit caused by losing it outside the session's undo group.
        auto origin = m_state.scrubOrigin();
        if (!origin) return false;
        giveUpFocus();
        m_state.startScrub(*origin);
        if (m_scrubSession) m_scrubSession->begin();
    }
    m_state.scrubTo(translationX, modifiers);
    showDraft();
    return true;
}

// endScrub() reports whether a scrub was running. Drag end, cancel, unmap and the destructor can
// therefore all call this, and the session ends once.
void InspectorField::finishScrub() {
    if (!m_state.endScrub()) return;
    m_caption.set_cursor("ew-resize");
    if (m_scrubSession) m_scrubSession->end();
}

// The guard keeps the window from dropping the focus of some other widget. The root is null while
// the field is in no window.
void InspectorField::giveUpFocus() {
    if (!m_focused) return;
    if (auto* root = get_root()) root->unset_focus();
}

void InspectorField::setValue(const std::string& value) {
    m_state.setValue(value, m_focused);
    updatePlaceholder();
    showDraft();
}

// Equal text returns early, which leaves the cursor where the user put it. Otherwise the cursor
// moves to the end, and m_showingDraft stops the changed handler from storing this text as typed
// input.
void InspectorField::showDraft() {
    if (m_entry.get_text().raw() == m_state.draft()) return;
    m_showingDraft = true;
    m_entry.set_text(m_state.draft());
    m_entry.set_position(-1);
    m_showingDraft = false;
}

void InspectorField::updatePlaceholder() {
    m_entry.set_placeholder_text(
        m_state.value() == InspectorValue::kMixed ? std::string(InspectorValue::kMixed) : m_label);
}

InspectorTextField::InspectorTextField(std::string label, std::string value, InspectorFieldState::Apply apply,
                                       std::string help)
    : InspectorField(textFieldConfig(std::move(label), std::move(value), {}, false, std::move(apply),
                                     std::move(help))) {}

InspectorNumberField::InspectorNumberField(std::string label, std::string value, std::string suffix,
                                           InspectorFieldState::Apply apply, std::string help)
    : InspectorField(textFieldConfig(std::move(label), std::move(value), std::move(suffix), true,
                                     std::move(apply), std::move(help))) {}

} // namespace morvex
