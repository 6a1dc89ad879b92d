#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <string>

namespace morvex {

// A document's place in a team workspace. The canvas model keeps it whole.
struct WorkspaceReference {
    Uuid id;
    std::string origin;
    std::int64_t revision = 0;
    // The last acknowledged collaborative state.
    std::string state;

    friend bool operator==(const WorkspaceReference&, const WorkspaceReference&) = default;
};

// A document's place in the cloud service. The canvas model keeps it whole.
struct CloudReference {
    Uuid id;
    std::int64_t revision = 0;
    std::string origin;
    Uuid userID;

    friend bool operator==(const CloudReference&, const CloudReference&) = default;
};

} // namespace morvex
