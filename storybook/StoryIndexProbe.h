#pragma once

#include "platform/Error.h"

#include <functional>
#include <string>

namespace morvex {

// Asks a Storybook address for its story index; the managed server uses it to
// tell when a server serves and when it has stopped. Completions run on the
// main loop, never inside the call.
class StoryIndexProbe {
  public:
    virtual ~StoryIndexProbe() = default;

    // Succeeds when the address answers with a story index; otherwise the
    // failure says why (WorkspaceError cases or a transport error).
    virtual void fetchIndex(const std::string& storybookURL, std::function<void(Result<void>)> done) = 0;
};

} // namespace morvex
