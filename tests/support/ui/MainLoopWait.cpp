#include "tests/support/ui/MainLoopWait.h"

#include <glib.h>

namespace morvex::test {

Deadline::Deadline(std::chrono::milliseconds after, std::function<void()> onExpiry)
    : m_onExpiry(std::move(onExpiry)) {
    m_source = g_timeout_add(
        static_cast<guint>(after.count()),
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<Deadline*>(data);
            self->m_source = 0;
            self->m_expired = true;
            self->m_onExpiry();
            return G_SOURCE_REMOVE;
        },
        this);
}

Deadline::~Deadline() {
    if (m_source) g_source_remove(m_source);
}

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    // The deadline's own timer wakes the blocking iteration, so this never spins.
    Deadline limit(deadline, [] {});
    while (!done()) {
        if (limit.expired()) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

} // namespace morvex::test
