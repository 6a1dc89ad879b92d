#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <functional>
#include <glib.h>

namespace morvex::test {

// Runs the thread's main context until `done` holds, as runMainContextUntil,
// waking it every few milliseconds: what a worker thread (the keyring's)
// hands to a manual queue does not wake the context by itself.
inline bool runMainContextPollingUntil(const std::function<bool()>& done) {
    guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = runMainContextUntil(done);
    g_source_remove(tick);
    return reached;
}

} // namespace morvex::test
