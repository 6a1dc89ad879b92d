/*
 * Keeps one process-wide active flag and notifies observers when it turns on.
 */
#include "platform/ApplicationActivation.h"

namespace morvex {

ApplicationActivation& ApplicationActivation::shared() {
    static ApplicationActivation instance;
    return instance;
}

void ApplicationActivation::setActive(bool active) {
    bool becameActive = active && !m_active;
    // Stored before notifying, so an observer calling isActive() reads true.
    m_active = active;
    if (becameActive) m_becomeActive.notify();
}

} // namespace morvex
