#pragma once

#include "preview/PreviewBrowser.h"
#include "preview/PreviewContent.h"

#include <set>
#include <string>
#include <vector>

namespace morvex {

// What decides the scripts of a live artboard view's page.
struct PreviewScriptContext {
    // Captured static markup runs no preview scripts at all.
    bool showsCachedHTML = false;
    bool snapshotWorker = false;
    // A story or design page: the page reports its render state.
    bool livePreview = false;
    bool presentationPreview = false;
    bool playing = false;
    std::string token;
    TypedValues typedArgs;
    TypedValues typedGlobals;
    std::set<std::string> knownArgKeys;
};

struct PreviewScriptPlan {
    // In injection order; scripts of one time run in this order.
    std::vector<UserScript> scripts;
    // The page gets the "morvexPreview" message handler.
    bool registersPreviewHandler = false;
    // No typed args: nothing of the page needs review, known at once.
    bool reportsEmptyReview = false;
};

PreviewScriptPlan previewScriptPlan(const PreviewScriptContext& context);

// The paused-interaction script with its initial state.
std::string pausedInteractionScript(bool playing);
// Switches a page between paused and playing, where the paused-interaction script runs.
std::string setComponentPlayingScript(bool playing);
std::string mediaPlaybackScript(bool suspended);

} // namespace morvex
