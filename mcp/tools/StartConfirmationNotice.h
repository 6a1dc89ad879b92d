#pragma once

#include "document/CanvasRecords.h"

#include <string>

namespace morvex {

// What an agent hears while the person is asked whether the project's start
// command may run: only they can answer, and the agent learns what they are
// asked and how to go on once they did.
std::string startConfirmationNotice(const WorkspaceConnection& connection);

} // namespace morvex
