#include "platform/MainQueue.h"

#include <utility>

namespace morvex {

Timer::State::State(std::function<void()> callback, bool repeats)
    : m_callback(std::move(callback)), m_repeats(repeats) {}

void Timer::State::cancel() {
    if (!m_active) return;
    m_active = false;
    // The captures are released only after the hook, so a capture whose
    // destructor touches this timer finds it already settled.
    auto released = std::move(m_callback);
    m_callback = nullptr;
    didCancel();
}

bool Timer::State::fire() {
    if (!m_active) return false;
    if (!m_repeats) m_active = false;
    // The callback runs from a local so that cancelling from inside it does
    // not destroy the function while it executes.
    auto callback = std::move(m_callback);
    m_callback = nullptr;
    callback();
    if (!m_active) return false;
    m_callback = std::move(callback);
    return true;
}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void Timer::cancel() {
    // Held locally: the captures released by cancelling may own this handle.
    auto state = std::move(m_state);
    if (state) state->cancel();
}

} // namespace morvex
