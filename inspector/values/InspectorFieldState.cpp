/*
 * Holds the draft of an inspector field beside the owner's value and decides when the draft is
 * handed over. Typing, arrow keys and scrubbing change only the draft; commit passes it on, and
 * the owner answers through setValue, which also forgets the text last submitted. An engaged
 * m_focusedApply marks an editing period and takes precedence over m_apply.
 */
#include "inspector/values/InspectorFieldState.h"

#include "inspector/values/InspectorValue.h"

namespace morvex {

InspectorFieldState::InspectorFieldState(std::string value, bool numeric, Apply apply,
                                         BeginEditing beginEditing)
    : m_value(std::move(value)), m_draft(m_value), m_numeric(numeric), m_apply(std::move(apply)),
      m_beginEditing(std::move(beginEditing)) {}

void InspectorFieldState::setValue(std::string value, bool inputFocused) {
    m_submitted.reset();
    m_value = std::move(value);
    if (!inputFocused && !m_focusedApply) m_draft = m_value;
}

bool InspectorFieldState::commit() {
    std::string_view text = InspectorValue::trimmed(m_draft);
    if (text == m_value || text.empty() || text.size() > InspectorValue::kMaxTextLength) return false;
    // Until the owner answers, m_value is still the old text; this check keeps focusLost from
    // sending again what was just committed.
    if (m_submitted && *m_submitted == text) return false;
    m_submitted = std::string(text);
    // A copy: the owner may replace this field's functions while it answers.
    Apply apply = m_focusedApply ? *m_focusedApply : m_apply;
    // Copied because the owner may call setValue from inside the call, which resets m_submitted.
    std::string handed = *m_submitted;
    if (apply) apply(handed);
    return true;
}

void InspectorFieldState::focusGained() {
    m_focusedApply = m_beginEditing ? m_beginEditing() : m_apply;
}

void InspectorFieldState::focusLost() {
    // Commits while m_focusedApply is still set, so the edit reaches the target it began with.
    commit();
    m_focusedApply.reset();
    m_draft = m_value;
}

void InspectorFieldState::escape() {
    m_draft = m_value;
    m_submitted.reset();
}

bool InspectorFieldState::arrow(int direction, StepModifiers modifiers) {
    if (!m_numeric || direction == 0) return false;
    auto current = InspectorValue::readFiniteNumber(m_draft);
    if (!current) return false;
    double step = arrowStep(modifiers);
    m_draft = InspectorValue::number(direction > 0 ? *current + step : *current - step);
    // The key counts as handled even when commit hands nothing on.
    commit();
    return true;
}

std::optional<double> InspectorFieldState::scrubOrigin() const {
    if (!m_numeric) return std::nullopt;
    return InspectorValue::readFiniteNumber(m_draft);
}

void InspectorFieldState::scrubTo(double translationX, StepModifiers modifiers) {
    if (!m_scrubStart) return;
    // Computed from the scrub's start, not the last draft, so successive moves do not add up.
    m_draft = InspectorValue::number(scrubbedValue(*m_scrubStart, translationX, modifiers));
    commit();
}

bool InspectorFieldState::endScrub() {
    bool wasScrubbing = m_scrubStart.has_value();
    m_scrubStart.reset();
    return wasScrubbing;
}

} // namespace morvex
