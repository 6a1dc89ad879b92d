#pragma once

#include <glib.h>

namespace morvex {

// Main-loop priority of a deferred view rebuild: after the event that caused
// it, before the next frame's layout and paint (GDK redraws at
// G_PRIORITY_HIGH_IDLE + 20). At plain idle priority a rebuild can wait for
// many seconds on a slow machine whose web views keep the frame clock busy,
// and the panel meanwhile shows a state long gone.
inline constexpr int kViewUpdatePriority = G_PRIORITY_HIGH_IDLE + 10;

} // namespace morvex
