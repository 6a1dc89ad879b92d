#pragma once

#include "canvas/CanvasImages.h"
#include "store/PreviewHealth.h"

#include <memory>
#include <optional>

namespace morvex {

// What a live artboard view shows over its page.
struct PreviewCovers {
    // The plain plate shown while there is nothing else to show.
    bool loadingCoverVisible = true;
    // The still image over the page: the last good image under a notice, or
    // the image shown while loading.
    std::shared_ptr<const StillImage> snapshotImage;
    bool snapshotVisible = false;
    // The notice card; none hides it.
    std::optional<PreviewNotice> notice;
    // The card is a band along the top over the last good image, not the whole area.
    bool noticeHasSnapshot = false;

    friend bool operator==(const PreviewCovers&, const PreviewCovers&) = default;
};

struct PreviewCoverState {
    std::optional<PreviewNotice> notice;
    bool ready = false;
    // The previous page stays in front while its replacement loads.
    bool hasRepresentationCover = false;
    std::shared_ptr<const StillImage> loadingPreviewImage;
    std::shared_ptr<const StillImage> lastGoodImage;
};

PreviewCovers previewCovers(const PreviewCoverState& state);

// The height of the notice card: a band of at most 120 points over a last
// good image, else the whole content area.
double noticeCardHeight(double contentHeight, bool hasSnapshot);

} // namespace morvex
