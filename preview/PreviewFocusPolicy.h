#pragma once

namespace morvex {

// What decides whether a preview's web view may take keyboard focus.
struct PreviewFocusState {
    bool suspended = false;
    bool showsCachedHTML = false;
    bool allowsStaticAuthoring = false;
    bool playing = false;
    // Everything but stories: the page may be edited.
    bool allowsEditingFocus = false;
    // The page editor edits text in the page.
    bool editingText = false;
    bool snapshotWorker = false;
};

// The keyboard belongs to the canvas unless the page is played, or edited
// where it may be; a paused or hidden page never takes it.
bool permitsCanvasFocus(const PreviewFocusState& state);

} // namespace morvex
