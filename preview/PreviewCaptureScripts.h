#pragma once

#include <string_view>

// The page scripts of captures and page queries, from resources/preview, built in.
namespace morvex::captureScripts {

// An expression; finishes finite animations in capture pages only.
std::string_view finishAnimations();
// The body of an async function: fonts, images and two frames, each bounded.
std::string_view captureSettle();
// A function expression: call it with a CSS selector.
std::string_view visibleSelector();
// An expression whose value is the page's diagnostics as JSON text.
std::string_view previewDiagnostics();
// A function expression: call it with a viewport point (x, y).
std::string_view commentElement();
// The body of an async function; declare `storyId` and `isLocal` before it.
std::string_view storyControls();
// The body of an async function; declare `capturePageZoom` before it.
std::string_view computedStyleCapture();

} // namespace morvex::captureScripts
