#pragma once

namespace morvex {

// The look of the cloud sheet and the cloud save badge. Needs a display;
// installing again does nothing.
void installCloudViewStyle();

} // namespace morvex
