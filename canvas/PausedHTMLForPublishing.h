#pragma once

#include "platform/Uuid.h"

#include <map>
#include <string>

namespace morvex {

class CanvasViewCore;

// For publishing the canvas: the captured markup of every component, on any
// page, whose capture was made for what its still shows now. A component
// whose content changed since its capture is left out, so a share never
// shows stale markup. Marks the entries it returns as used.
std::map<Uuid, std::string> pausedHTMLForPublishing(CanvasViewCore& canvas);

} // namespace morvex
