/*
 * Blocks a test on main-loop events with an upper bound in time. runMainLoopUntil alternates
 * between testing its condition and one blocking iteration, while a Deadline guarantees a wake-up.
 * waitForPaint builds on it by turning a frame clock signal into a flag.
 */
#include "tests/support/ui/MainLoopWait.h"

#include <gtk/gtk.h>

namespace morvex::test {

Deadline::Deadline(std::chrono::milliseconds after, std::function<void()> onExpiry)
    : m_onExpiry(std::move(onExpiry)) {
    m_source = g_timeout_add(
        static_cast<guint>(after.count()),
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<Deadline*>(data);
            // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first; otherwise
            // the destructor would remove a source that is already gone.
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
    // The condition is tested before the expiry, so one met in the same iteration as the timeout
    // still counts.
    while (!done()) {
        if (limit.expired()) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

bool waitForPaint(GtkWidget* widget, std::chrono::milliseconds deadline) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return false;
    bool painted = false;
    gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                              G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_widget_queue_draw(widget);
    bool done = runMainLoopUntil([&] { return painted; }, deadline);
    // The handler points at a local flag, so it has to go before returning, after a timeout as
    // well.
    g_signal_handler_disconnect(clock, handler);
    return done;
}

} // namespace morvex::test
