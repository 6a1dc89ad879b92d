/*
 * Decides from a view's state which covers lie over its page. A notice outranks both readiness and
 * loading, and a representation cover hides the plate and the still image but not the notice.
 */
#include "preview/PreviewCovers.h"

#include <algorithm>

namespace morvex {

PreviewCovers previewCovers(const PreviewCoverState& state) {
    PreviewCovers covers;
    std::shared_ptr<const StillImage> loadingImage;
    bool showLastGood = false;
    if (state.notice) {
        showLastGood = state.notice->preservesPreview && state.lastGoodImage;
    } else if (!state.ready) {
        loadingImage = state.loadingPreviewImage;
    }
    covers.loadingCoverVisible = !(state.hasRepresentationCover || state.notice || state.ready);
    // The image is set even while a representation cover hides it; snapshotVisible alone decides
    // on showing it.
    covers.snapshotImage = showLastGood ? state.lastGoodImage : loadingImage;
    covers.snapshotVisible = !state.hasRepresentationCover && (showLastGood || loadingImage);
    covers.notice = state.notice;
    covers.noticeHasSnapshot = showLastGood;
    return covers;
}

double noticeCardHeight(double contentHeight, bool hasSnapshot) {
    return hasSnapshot ? std::min(contentHeight, 120.0) : contentHeight;
}

} // namespace morvex
