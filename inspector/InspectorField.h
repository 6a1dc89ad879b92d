#pragma once

#include "inspector/values/InspectorFieldState.h"
#include "store/InspectorScrubSession.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace Gtk {
class GestureDrag;
}

namespace morvex {

// What the owner of a field supplies.
struct InspectorFieldConfig {
    // Caption before the input (for example "W"); also its placeholder.
    std::string label;
    // The owner's value text; "Mixed" when the selection disagrees.
    std::string value;
    // A symbol shown in place of the caption.
    std::optional<std::string> symbol;
    // Unit after the input; empty shows none.
    std::string suffix;
    // A number: scrubbing by the caption, resize cursor, arrow-key steps.
    bool numeric = false;
    // Drawn on the inspector input surface; false gives a bare 28 px field.
    bool chrome = true;
    // Tooltip and accessible label; `label` when empty.
    std::string help;
    // Called when the input gains focus; its result takes the commits of
    // that focus period in place of `apply`.
    InspectorFieldState::BeginEditing beginEditing;
    // Receives committed text: trimmed, never empty, never the current value.
    InspectorFieldState::Apply apply;
};

// The one-line labelled input of every inspector. Typed text is committed on
// Return or when focus leaves; a numeric field also steps with Up and Down
// (10 with Shift) and scrubs when its caption is dragged sideways (10 per
// point with Shift, 0.1 with Alt). A scrub with a session is one undo step.
class InspectorField : public Gtk::Box {
  public:
    explicit InspectorField(InspectorFieldConfig config);
    ~InspectorField() override;

    // The owner's new value text. While the user types it does not replace the draft.
    void setValue(const std::string& value);
    const std::string& value() const { return m_state.value(); }
    std::string draft() const { return m_state.draft(); }
    // Groups every scrub of this field into one undo step of the session's
    // store; without one each scrubbed value stands alone.
    void setScrubSession(std::optional<InspectorScrubSession> session) {
        m_scrubSession = std::move(session);
    }
    bool scrubbing() const { return m_state.scrubbing(); }
    // One change of a scrub, `translationX` points from where it began: the
    // first opens the scrub (and the session's undo group), each hands the
    // new value on. False when the field does not scrub ("Mixed", text).
    bool scrubTo(double translationX, StepModifiers modifiers);
    // Closes the running scrub, if any.
    void finishScrub();

    Gtk::Entry& entry() { return m_entry; }
    // The part that takes hover and drag: caption or symbol.
    Gtk::Widget& caption() { return m_caption; }

  protected:
    // A field taken off the screen mid-scrub still closes the scrub.
    void on_unmap() override;

  private:
    void buildCaption(const InspectorFieldConfig& config);
    void attachKeys();
    void attachScrub();
    void scrubChanged(Gtk::GestureDrag& drag, double offsetX, double offsetY);
    void giveUpFocus();
    void showDraft();
    void updatePlaceholder();

    InspectorFieldState m_state;
    std::string m_label;
    std::optional<InspectorScrubSession> m_scrubSession;
    Gtk::Box m_caption;
    Gtk::Label m_captionLabel;
    Gtk::Image m_captionSymbol;
    Gtk::Entry m_entry;
    Gtk::Label m_suffix;
    bool m_showingDraft = false;
    bool m_dragPassedThreshold = false;
    bool m_arrowHeld = false;
    // Keyboard focus is within the input.
    bool m_focused = false;
};

// A field for short texts.
class InspectorTextField : public InspectorField {
  public:
    InspectorTextField(std::string label, std::string value, InspectorFieldState::Apply apply,
                       std::string help = {});
};

// A field for numbers, with scrubbing and arrow-key steps.
class InspectorNumberField : public InspectorField {
  public:
    InspectorNumberField(std::string label, std::string value, std::string suffix,
                         InspectorFieldState::Apply apply, std::string help = {});
};

} // namespace morvex
