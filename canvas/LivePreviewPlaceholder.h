#pragma once

#include "document/CanvasRecords.h"

#include <functional>

namespace morvex {

// What decides whether an item's live preview waits behind the "preparing"
// placeholder instead of loading (or, for a design page, instead of sizing
// itself to what it shows).
struct LivePreviewPlaceholderState {
    // The Storybook connection is up.
    bool storybookReady = true;
    // The item is a design page whose files are being written.
    bool pending = false;
    // Whether the running Storybook serves this design page; unset counts as served.
    std::function<bool(const LiveDesignPageContent&)> designPageIsReady;
};

// Stories wait for the connection (and a pending mark); design pages also
// wait until Storybook serves them, so a page not yet registered is not sized
// to the error it shows meanwhile. Web pages and HTML frames never wait.
bool showsLivePreviewPlaceholder(const CanvasNode& item, const LivePreviewPlaceholderState& state);

} // namespace morvex
