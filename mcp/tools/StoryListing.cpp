/*
 * Filters a prepared search index by text and tags and writes one page of the matches as JSON. A
 * single pass does it: an entry must pass the query, then the tags, before it is counted, and only
 * matches inside the page window become JSON. Nothing is kept between calls.
 */
#include "mcp/tools/StoryListing.h"

#include "platform/JsonWriter.h"
#include "storybook/TextOrder.h"
#include "storybook/TextTrim.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace morvex {

namespace {

constexpr std::int64_t kMaximumListingPage = 200;

// An empty tag list accepts every story, since all_of holds over nothing.
bool carriesEveryTag(const StoryRef& story, const std::vector<std::string>& tags) {
    return std::ranges::all_of(tags, [&](const std::string& tag) {
        return std::ranges::any_of(story.tags, [&](const std::string& own) { return textEqual(own, tag); });
    });
}

nlohmann::json listedStory(const StoryRef& story) {
    nlohmann::json entry = {{"id", story.id}, {"title", story.title}, {"name", story.name}};
    if (story.importPath) entry["importPath"] = *story.importPath;
    if (story.componentPath) entry["componentPath"] = *story.componentPath;
    return entry;
}

} // namespace

Result<std::string> compactStoryListing(const StorySearchIndex& index, const StoryListingRequest& request) {
    std::string foldedQuery = foldedText(trimmedWhitespace(request.query));
    std::int64_t offset = std::max<std::int64_t>(request.offset, 0);
    std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, kMaximumListingPage);
    // The index holds its stories in id order: the page is the matches from
    // `offset` on, and the rest are only counted.
    std::int64_t count = 0;
    nlohmann::json page = nlohmann::json::array();
    for (const auto& entry : index.entries()) {
        if (!foldedQuery.empty() && entry.foldedText.find(foldedQuery) == std::string::npos) continue;
        if (!carriesEveryTag(entry.story, request.tags)) continue;
        // Here count is the number of earlier matches, so offset 2 and limit 3 list the third to
        // fifth match.
        if (count >= offset && count < offset + limit) page.push_back(listedStory(entry.story));
        ++count;
    }
    auto pageSize = static_cast<std::int64_t>(page.size());
    // If those three are listed out of 6 matches, 2 + 3 < 6 makes hasMore true. total is taken
    // before any filtering.
    nlohmann::json listing = {{"total", index.entries().size()},
                              {"matched", count},
                              {"offset", offset},
                              {"hasMore", offset + pageSize < count},
                              {"stories", std::move(page)}};
    return writeJson(listing, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
}

} // namespace morvex
