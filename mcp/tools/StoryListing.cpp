#include "mcp/tools/StoryListing.h"

#include "platform/JsonWriter.h"
#include "storybook/TextOrder.h"
#include "storybook/TextTrim.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace morvex {

namespace {

constexpr std::int64_t kMaximumListingPage = 200;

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
    const auto& entries = index.entries();
    std::vector<const StoryRef*> matched;
    matched.reserve(entries.size());
    for (const auto& entry : entries) {
        if (!foldedQuery.empty() && entry.foldedText.find(foldedQuery) == std::string::npos) continue;
        if (!carriesEveryTag(entry.story, request.tags)) continue;
        matched.push_back(&entry.story);
    }

    // Only the page is put in order: on a large index an agent pages through,
    // and ordering every match on each call would cost more than the rest.
    auto count = static_cast<std::int64_t>(matched.size());
    std::int64_t offset = std::max<std::int64_t>(request.offset, 0);
    std::int64_t limit = std::clamp<std::int64_t>(request.limit, 1, kMaximumListingPage);
    auto byID = [](const StoryRef* a, const StoryRef* b) { return plainLess(a->id, b->id); };
    nlohmann::json page = nlohmann::json::array();
    if (offset < count) {
        auto first = matched.begin() + offset;
        auto last = matched.begin() + std::min(count, offset + limit);
        std::ranges::nth_element(matched, first, byID);
        std::partial_sort(first, last, matched.end(), byID);
        for (auto story = first; story != last; ++story)
            page.push_back(listedStory(**story));
    }
    auto pageSize = static_cast<std::int64_t>(page.size());
    nlohmann::json listing = {{"total", entries.size()},
                              {"matched", count},
                              {"offset", offset},
                              {"hasMore", offset + pageSize < count},
                              {"stories", std::move(page)}};
    return writeJson(listing, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
}

} // namespace morvex
