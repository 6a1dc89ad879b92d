#pragma once

#include <string_view>

// The page scripts of live previews, from resources/preview, built in.
namespace morvex::previewScripts {

std::string_view diagnosticsRecorder();
std::string_view snapshotRuntime();
// A function expression: call it with the initial playing state.
std::string_view pausedInteraction();
// Expects window.__MORVEX_PREVIEW_TOKEN__ to be set first.
std::string_view stateReporter();
std::string_view viteOverlayRemover();
// A function expression: call it with the args, the globals and the known keys.
std::string_view argsApplier();
std::string_view wheelPassThrough();
// The body of an async function.
std::string_view handoffWait();
// A function expression: call it with true to pause media, false to resume.
std::string_view mediaPlayback();
// The body of an async function; declare `storyID` before it.
std::string_view storySizing();
// The body of an async function answering the page as self-contained, script-free HTML.
std::string_view staticCapture();

} // namespace morvex::previewScripts
