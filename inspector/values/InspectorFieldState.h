#pragma once

#include "inspector/values/ScrubStep.h"

#include <functional>
#include <optional>
#include <string>

namespace morvex {

// What a one-line inspector field remembers between frames and the rules by
// which typed, stepped and scrubbed text reaches its owner. The field never
// parses a value for its owner: it hands on committed text and shows the
// value text the owner computes next. Display-free, so every rule is tested
// without a window.
class InspectorFieldState {
  public:
    using Apply = std::function<void(const std::string&)>;
    // Called when editing begins; the function it returns receives every
    // commit of that focus period, so an edit stays bound to the target that
    // was selected when typing began.
    using BeginEditing = std::function<Apply()>;

    InspectorFieldState(std::string value, bool numeric, Apply apply, BeginEditing beginEditing = {});

    const std::string& value() const { return m_value; }
    const std::string& draft() const { return m_draft; }
    bool numeric() const { return m_numeric; }
    bool editing() const { return m_focusedApply.has_value(); }
    bool scrubbing() const { return m_scrubStart.has_value(); }

    // The text in the input changed (typing).
    void setDraft(std::string draft) { m_draft = std::move(draft); }
    // The owner's value changed. While the user edits, the draft is kept.
    void setValue(std::string value, bool inputFocused);

    // The only road to the owner: trimmed, non-empty, not the current value,
    // not the text handed on last. False when nothing was handed on.
    bool commit();
    void focusGained();
    void focusLost();
    // Drops the draft and the memory of the last text handed on.
    void escape();
    // Up (+1) or down (-1) on a numeric field whose draft is a finite
    // number: steps and commits. False when the key is not the field's.
    bool arrow(int direction, StepModifiers modifiers);

    // The number a scrub would start from: the draft, when the field is
    // numeric and the draft a finite number.
    std::optional<double> scrubOrigin() const;
    void startScrub(double origin) { m_scrubStart = origin; }
    // One change of the drag: the draft becomes the scrubbed value, committed.
    void scrubTo(double translationX, StepModifiers modifiers);
    // True when a scrub was running.
    bool endScrub();

  private:
    std::string m_value;
    std::string m_draft;
    bool m_numeric;
    Apply m_apply;
    BeginEditing m_beginEditing;
    std::optional<std::string> m_submitted;
    std::optional<Apply> m_focusedApply;
    std::optional<double> m_scrubStart;
};

} // namespace morvex
