/*
 * Rules out other kinds of item first, then tests the connection and pending mark, and asks the
 * readiness callback last, for design pages only.
 */
#include "canvas/LivePreviewPlaceholder.h"

#include "document/CanvasNodeAccessors.h"

namespace morvex {

bool showsLivePreviewPlaceholder(const CanvasNode& item, const LivePreviewPlaceholderState& state) {
    const auto* page = designPageContent(item);
    if (!storyContent(item) && !page) return false;
    if (!state.storybookReady || state.pending) return true;
    return page && state.designPageIsReady && !state.designPageIsReady(*page);
}

} // namespace morvex
