#pragma once

#include "platform/Error.h"
#include "storybook/StorySearchIndex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvex {

// Which stories of a catalog an agent asked to see.
struct StoryListingRequest {
    // Looked for, trimmed and ignoring letter case, in "<id> <title> <name>".
    std::string query;
    // A story must carry every one of them.
    std::vector<std::string> tags;
    std::int64_t offset = 0;
    std::int64_t limit = 100;
};

// One page of a catalog's stories (every story of its index, design pages
// included) in id order, as compact JSON with sorted keys and escaped "/":
// {"hasMore","matched","offset","stories":[{id,title,name,importPath,
// componentPath}],"total"}. The limit is kept within 1...200 and the offset
// at 0 or above. Reads the catalog's search index as it is, so an agent's
// look at a large project costs no parse of its index and no folding of its
// stories; safe on any thread.
Result<std::string> compactStoryListing(const StorySearchIndex& index, const StoryListingRequest& request);

} // namespace morvex
