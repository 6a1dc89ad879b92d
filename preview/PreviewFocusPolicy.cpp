/*
 * Grants or refuses a page keyboard focus by the first check that matches, so their order matters.
 */
#include "preview/PreviewFocusPolicy.h"

namespace morvex {

bool permitsCanvasFocus(const PreviewFocusState& state) {
    if (state.suspended) return false;
    if (state.showsCachedHTML && !state.allowsStaticAuthoring) return false;
    if (state.playing) return true;
    // A snapshot worker can get focus only through the playing check above.
    if (state.allowsEditingFocus || state.editingText) return !state.snapshotWorker;
    return false;
}

} // namespace morvex
