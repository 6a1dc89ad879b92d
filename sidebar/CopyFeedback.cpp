/*
 * Turns a flag on, tells observers, and lets a single main loop timeout turn it off and tell them
 * once more.
 */
#include "sidebar/CopyFeedback.h"

#include <glibmm/main.h>

namespace morvex {

CopyFeedback::~CopyFeedback() {
    m_reset.disconnect();
}

void CopyFeedback::flash() {
    if (m_shown) return;
    m_shown = true;
    m_reset = Glib::signal_timeout().connect(
        [this] {
            m_shown = false;
            changed.notify();
            return false;
        },
        static_cast<unsigned>(kDuration.count()));
    changed.notify();
}

} // namespace morvex
