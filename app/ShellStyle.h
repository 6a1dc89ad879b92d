#pragma once

namespace morvex {

// The document windows' dark look and the tab strip's colours, for every
// window of the process. Needs a display; once per process is enough.
void installShellStyle();

} // namespace morvex
