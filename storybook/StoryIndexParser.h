#pragma once

#include "platform/Error.h"
#include "storybook/StoryCatalog.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Turns a served story index into the catalog and reads catalogs for the
// library sidebar and for agents. Pure: the same bytes give the same catalog.
struct StoryIndexParser {
    StoryIndexParser() = delete;

    // The stories of type "story" not tagged "morvex-canvas", grouped by exact
    // title and sectioned by the title's first part. Stories tagged
    // "design-page" are only in `storiesByID`. When two stories share an id
    // the first one in the document is kept and the other dropped everywhere.
    // Fails with the decoding error when the bytes are not a readable index.
    static Result<StoryCatalog> catalog(std::string_view indexBytes);

    // The story `catalog` would hold under `id`, without building the rest of
    // the catalog; fails exactly when `catalog` fails.
    static Result<std::optional<StoryRef>> story(std::string_view indexBytes, std::string_view id);

    // The sections reduced to stories that carry no excluded tag, carry an
    // included tag (when any is given) and whose name, title and tags contain
    // the trimmed search text ignoring case. Without search text and tags the
    // sections come back as they are.
    static std::vector<StorySection> filteredSections(const StoryCatalog& catalog, std::string_view search,
                                                      const std::set<std::string>& includedTags,
                                                      const std::set<std::string>& excludedTags);

    // One page of the index's stories for agents, as compact JSON with sorted
    // keys: {"hasMore","matched","offset","stories":[{id,title,name,paths}],
    // "total"}. `limit` is kept within 1...200 and `offset` at 0 or above.
    static Result<std::string> compactListing(std::string_view indexBytes, std::string_view query,
                                              const std::vector<std::string>& tags, std::int64_t offset,
                                              std::int64_t limit);
};

} // namespace morvex
