#pragma once

#include "platform/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace morvex {

// Replaces the contents of the desktop's general clipboard with plain text.
void copyToClipboard(const std::string& text);

// Replaces the clipboard's contents with canvas items (a CanvasNodesPayload):
// under the payload's own type for Morvex, and as plain text beside it.
void copyCanvasNodesToClipboard(const std::string& payload);

// Reads the canvas items on the clipboard without blocking and calls `done`
// on the main thread: none when the clipboard holds none, the payload's
// bytes (at most one byte past the payload's limit, so the reader can refuse
// them), or why the clipboard could not be read.
void readCanvasNodesFromClipboard(std::function<void(Result<std::optional<std::string>>)> done);

// The clipboard holds a picture and no canvas items: a paste inserts the picture.
bool clipboardHoldsOnlyAnImage();

// Reads that picture without blocking, like the canvas items above, up to one
// byte past the image limit; none when there is no picture.
void readImageFromClipboard(std::function<void(Result<std::optional<std::string>>)> done);

} // namespace morvex
