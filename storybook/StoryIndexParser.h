#pragma once

#include "platform/Error.h"
#include "storybook/StoryCatalog.h"

#include <cstdint>
#include <memory>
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

// Where the stories `filteredSections` keeps are in the sections it was given:
// the sections and components that keep any, in order, each by its position,
// with the positions of its kept stories. Without search text and tags every
// section and component is there with all its stories.
struct StoryMatches {
    struct Component {
        std::uint32_t index = 0;
        std::vector<std::uint32_t> stories;
    };
    struct Section {
        std::uint32_t index = 0;
        std::vector<Component> components;
    };
    std::vector<Section> sections;

    // The sections as `filteredSections` gives them; `sections` must be the
    // ones the matches were found in.
    std::vector<StorySection> sectionsOf(const std::vector<StorySection>& sections) const;
};

// `filteredSections` for a library that asks on every keystroke. The text a
// search looks in is folded and the tags are numbered once, on first need,
// and a search that only grows looks among the stories the last one kept.
// It keeps positions, not stories: one filter serves one catalog, and is
// given that catalog's sections every time.
class StoryCatalogFilter {
  public:
    StoryCatalogFilter();
    ~StoryCatalogFilter();
    StoryCatalogFilter(const StoryCatalogFilter&) = delete;
    StoryCatalogFilter& operator=(const StoryCatalogFilter&) = delete;

    // The same answer object for the same question until a different one.
    std::shared_ptr<const StoryMatches> matches(const std::vector<StorySection>& sections,
                                                std::string_view search,
                                                const std::set<std::string>& includedTags,
                                                const std::set<std::string>& excludedTags);

  private:
    struct Index;
    struct Question;

    std::unique_ptr<Index> m_index;
    std::unique_ptr<Question> m_lastQuestion;
    // The stories the last question kept, by their place in catalog order;
    // empty and `m_lastKeptAll` when it asked for everything.
    std::vector<std::uint32_t> m_lastKept;
    bool m_lastKeptAll = false;
    std::shared_ptr<const StoryMatches> m_lastAnswer;
};

} // namespace morvex
