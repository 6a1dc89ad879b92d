/*
 * Turns the bytes of a Storybook index into a catalog of sections, component groups and stories,
 * and answers searches over it. Decoding comes first; keptStories then picks the stories,
 * groupByTitle and sectionsOf arrange them, and tagsOf collects their tags. Single lookups and the
 * compact JSON listing start from the bytes too, but build no sections. StoryCatalogFilter works
 * on finished sections and keeps an index, its last question and its last answer, so a search that
 * grows letter by letter rechecks only what matched before.
 */
#include "storybook/StoryIndexParser.h"

#include "platform/JsonWriter.h"
#include "storybook/StorybookIndexFile.h"
#include "storybook/TextOrder.h"

#include <algorithm>
#include <glib.h>
#include <map>
#include <numeric>
#include <unordered_set>

namespace morvex {

namespace {

// The kind and tag words are ASCII with no character that another spelling
// composes to, so canonical equality with them is byte equality.
constexpr std::string_view kStoryType = "story";
// A story with this tag is left out altogether: of the catalog, the lookup by id and the listing.
constexpr std::string_view kCanvasTag = "morvex-canvas";
// A story with this tag can be looked up by id and appears in the listing, but is in no section.
constexpr std::string_view kDesignPageTag = "design-page";
constexpr std::string_view kDefaultSection = "Stories";
// compactListing forces the limit asked for into 1 to this number.
constexpr std::int64_t kListingPageLimit = 200;

bool carriesTag(const std::vector<std::string>& tags, std::string_view tag) {
    return std::ranges::find(tags, tag) != tags.end();
}

// The story an entry gives the catalog, if it gives one.
std::optional<StoryRef> storyOf(StorybookIndexFile::Entry& entry) {
    // Strips the entry: its tags are moved out even when the canvas tag then rules it out, and the
    // other fields go with the story. Ask once per entry, and use the story's id afterwards, not
    // the entry's.
    if (entry.type != kStoryType) return std::nullopt;
    std::vector<std::string> tags = entry.tags ? std::move(*entry.tags) : std::vector<std::string>{};
    if (carriesTag(tags, kCanvasTag)) return std::nullopt;
    return StoryRef{std::move(entry.id),         std::move(entry.name),          std::move(entry.title),
                    std::move(entry.importPath), std::move(entry.componentPath), std::move(tags)};
}

// The first "/"-separated part of the title when it has two or more non-empty
// parts; a title of one part belongs to the default section.
std::string_view sectionName(std::string_view title) {
    // The first part is returned only once a second one turns up. "Forms/Button" and
    // "/Forms//Button" give "Forms", while "Button/" has one part and gives the default. The
    // result may point into the title, which must outlive it.
    std::string_view first;
    std::size_t start = 0;
    // A start equal to the size is an empty last part, which the length check below skips; the
    // next start is past the size and ends the loop.
    while (start <= title.size()) {
        std::size_t end = title.find('/', start);
        if (end == std::string_view::npos) end = title.size();
        if (end > start) {
            if (!first.empty()) return first;
            first = title.substr(start, end - start);
        }
        start = end + 1;
    }
    return kDefaultSection;
}

// GLib's test leaves out the vertical tab and U+0085 (next line), so they are added.
bool isWhiteSpace(gunichar c) {
    return g_unichar_isspace(c) || c == 0x0B || c == 0x85;
}

// Trimmed of white space and line breaks, Unicode ones included.
std::string_view trimmed(std::string_view text) {
    // The stepping functions below need valid UTF-8. Text that is not, or that holds a NUL byte,
    // comes back untrimmed.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && isWhiteSpace(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !isWhiteSpace(g_utf8_get_char(previous))) break;
        end = previous;
    }
    return {begin, static_cast<std::size_t>(end - begin)};
}

// Sorts each group's stories by name in the locale's order ignoring case,
// keeping the document's order among equal names. Sorting by title first, as
// the catalog's order is defined, changes nothing inside a group, where every
// title is the same.
void sortStoriesByName(std::vector<ComponentGroup>& groups) {
    // The same story names recur in many groups, so each distinct name gets its sort key once.
    std::unordered_map<std::string, std::string> keyByName;
    for (auto& group : groups) {
        auto& stories = group.stories;
        if (stories.size() < 2) continue;
        // Pointers to the map's values stay good while it grows; iterators would not.
        std::vector<const std::string*> keys;
        keys.reserve(stories.size());
        for (const auto& story : stories) {
            auto found = keyByName.find(story.name);
            if (found == keyByName.end())
                found = keyByName.emplace(story.name, caseInsensitiveSortKey(story.name)).first;
            keys.push_back(&found->second);
        }
        // Positions are sorted in place of the stories, so the keys stay lined up with them. Keys
        // m, b, m give the order 1, 0, 2: the stable sort keeps the first m ahead of the second.
        std::vector<std::size_t> order(stories.size());
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return *keys[a] < *keys[b]; });
        std::vector<StoryRef> sorted;
        sorted.reserve(stories.size());
        for (std::size_t index : order)
            sorted.push_back(std::move(stories[index]));
        stories = std::move(sorted);
    }
}

// Orders values by the plain order of their keys.
template <typename T> void sortByKey(std::vector<T>& values, const std::vector<std::string>& keys) {
    // keys[i] must belong to values[i]. The sort is not stable, which does not matter while keys
    // are distinct, as both callers make them. The keys themselves are left in their old order.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<T> sorted;
    sorted.reserve(values.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(values[index]));
    values = std::move(sorted);
}

// The stories of the index in document order. An id must name one story, in
// the sections as in the lookup: the document's first entry with it wins.
std::vector<StoryRef> keptStories(StorybookIndexFile file) {
    std::vector<StoryRef> stories;
    // Reserved so the ids seen below stay where they are.
    stories.reserve(file.entries.size());
    // Views of the ids held in stories. If that vector reallocated, short ids stored inside their
    // strings would move and the views would dangle.
    std::unordered_set<std::string_view> ids;
    ids.reserve(file.entries.size());
    for (auto& entry : file.entries) {
        auto story = storyOf(entry);
        // An entry that gives no story claims no id, so a story listed after it under the same id
        // is still kept.
        if (!story || ids.contains(story->id)) continue;
        stories.push_back(std::move(*story));
        // Inserted from the stored story, because the local one has been moved from.
        ids.insert(stories.back().id);
    }
    return stories;
}

// Titles that differ only in how their characters are composed, such as an accented letter written
// as one code point or as two, share a group. It shows the title of the first story seen. The map
// holds both composed keys and titles as spelled, so composing is done once per spelling.
std::vector<ComponentGroup> groupByTitle(std::vector<StoryRef> stories) {
    std::vector<ComponentGroup> groups;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> indexByTitle;
    for (auto& story : stories) {
        // Equal titles in byte form are by far the common case.
        auto found = indexByTitle.find(story.title);
        if (found == indexByTitle.end()) {
            std::string key = composedText(story.title);
            auto byKey = indexByTitle.find(key);
            // groups.size() stands for "no group yet" and is also the place the new group will
            // take.
            std::size_t index = byKey != indexByTitle.end() ? byKey->second : groups.size();
            if (index == groups.size()) {
                groups.push_back(ComponentGroup{story.title, {}});
                keys.push_back(key);
            }
            // Both spellings lead to the same group. When the title is already composed, the
            // second emplace finds the entry the first one made and returns it. found has to be
            // set again, as growing the map invalidates it.
            indexByTitle.emplace(std::move(key), index);
            found = indexByTitle.emplace(story.title, index).first;
        }
        groups[found->second].stories.push_back(std::move(story));
    }
    sortStoriesByName(groups);
    sortByKey(groups, keys);
    return groups;
}

// Groups arrive sorted by title and are appended in turn, so the components of a section keep that
// order. A section is named after the first spelling met.
std::vector<StorySection> sectionsOf(std::vector<ComponentGroup> groups) {
    std::vector<StorySection> sections;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (auto& group : groups) {
        // Points into the group's title, so it must be used up before the group is moved into its
        // section below.
        std::string_view name = sectionName(group.title);
        std::string key = composedText(name);
        // If the key is new, the stored number is the place the section pushed next will take.
        auto [found, inserted] = indexByKey.try_emplace(key, sections.size());
        if (inserted) {
            sections.push_back(StorySection{std::string(name), {}});
            keys.push_back(std::move(key));
        }
        sections[found->second].components.push_back(std::move(group));
    }
    sortByKey(sections, keys);
    return sections;
}

std::vector<std::string> tagsOf(const std::vector<StorySection>& sections) {
    // Catches repeated spellings before the costlier composing. The map then merges spellings of
    // one tag, keeps the first met and puts them in order. Both hold views into the sections, so
    // the tags are copied out at the end.
    std::unordered_set<std::string_view> seen;
    std::map<std::string, std::string_view> byKey;
    for (const auto& section : sections)
        for (const auto& group : section.components)
            for (const auto& story : group.stories)
                for (const auto& tag : story.tags)
                    if (seen.insert(tag).second) byKey.try_emplace(composedText(tag), tag);
    std::vector<std::string> tags;
    tags.reserve(byKey.size());
    for (const auto& [key, tag] : byKey)
        tags.emplace_back(tag);
    return tags;
}

// What a search looks in: "name title tags", folded once per story.
std::string foldedSearchText(const StoryRef& story) {
    // The fields run together with spaces, so a search can span them: "primary forms" can match
    // the name "Primary" under the title "Forms/Button".
    std::string text = story.name + " " + story.title + " ";
    for (std::size_t i = 0; i < story.tags.size(); ++i)
        text += (i == 0 ? "" : " ") + story.tags[i];
    return foldedText(text);
}

nlohmann::json listingEntry(const StoryRef& story) {
    nlohmann::json entry = {{"id", story.id}, {"title", story.title}, {"name", story.name}};
    if (story.importPath) entry["importPath"] = *story.importPath;
    if (story.componentPath) entry["componentPath"] = *story.componentPath;
    return entry;
}

} // namespace

// Fails only if the index does not decode. An index without stories gives an empty catalog.
Result<StoryCatalog> StoryIndexParser::catalog(std::string_view indexBytes) {
    auto stories = keptStories(TRY(StorybookIndexFile::decode(indexBytes)));
    StoryCatalog catalog;
    catalog.storiesByID.reserve(stories.size());
    std::vector<StoryRef> shown;
    shown.reserve(stories.size());
    for (auto& story : stories) {
        // The lookup takes a copy, and takes it before the story may be moved into the shown list.
        catalog.storiesByID.emplace(story.id, story);
        if (!carriesTag(story.tags, kDesignPageTag)) shown.push_back(std::move(story));
    }
    catalog.sections = sectionsOf(groupByTitle(std::move(shown)));
    // Taken from the sections, so a tag found only on design pages is not offered.
    catalog.allTags = tagsOf(catalog.sections);
    return catalog;
}

// An undecodable index is an error, an unknown id an empty result. The search goes on past an
// entry with the id that gives no story, which agrees with the choice keptStories makes.
Result<std::optional<StoryRef>> StoryIndexParser::story(std::string_view indexBytes, std::string_view id) {
    auto file = TRY(StorybookIndexFile::decode(indexBytes));
    for (auto& entry : file.entries) {
        if (entry.id != id) continue;
        if (auto story = storyOf(entry)) return story;
    }
    return std::nullopt;
}

std::vector<StorySection> StoryIndexParser::filteredSections(const StoryCatalog& catalog,
                                                             std::string_view search,
                                                             const std::set<std::string>& includedTags,
                                                             const std::set<std::string>& excludedTags) {
    // A search of nothing but white space counts as none. This returns a copy of the whole catalog
    // without building an index.
    if (trimmed(search).empty() && includedTags.empty() && excludedTags.empty()) return catalog.sections;
    StoryCatalogFilter filter;
    return filter.matches(catalog.sections, search, includedTags, excludedTags)->sectionsOf(catalog.sections);
}

// Copies the matched stories out by position. The sections must be the ones the matches were made
// from, as the numbers are used without a range check.
std::vector<StorySection> StoryMatches::sectionsOf(const std::vector<StorySection>& all) const {
    std::vector<StorySection> kept;
    kept.reserve(sections.size());
    for (const auto& section : sections) {
        const auto& source = all[section.index];
        auto& keptSection = kept.emplace_back(StorySection{source.name, {}});
        keptSection.components.reserve(section.components.size());
        for (const auto& component : section.components) {
            const auto& group = source.components[component.index];
            auto& keptGroup = keptSection.components.emplace_back(ComponentGroup{group.title, {}});
            keptGroup.stories.reserve(component.stories.size());
            for (auto story : component.stories)
                keptGroup.stories.push_back(group.stories[story]);
        }
    }
    return kept;
}

// Lookup tables for one set of sections. A story's position in places is its number in the other
// tables and in the filter's kept lists. Only numbers are stored, no references, so the methods
// that need the stories take the sections again.
struct StoryCatalogFilter::Index {
    struct Place {
        std::uint32_t section;
        std::uint32_t component;
        std::uint32_t story;
    };
    // Every story in catalog order.
    std::vector<Place> places;
    // Per story, on the first search with text.
    std::vector<std::string> foldedTexts;
    // Per story, on the first search with tags: the numbers of its composed
    // tags are tagNumbers[tagsStart[i] ... tagsStart[i + 1]).
    std::unordered_map<std::string, std::uint32_t> numberByTag;
    std::vector<std::uint32_t> tagNumbers;
    std::vector<std::uint32_t> tagsStart;

    // The nested loops make positions rise with section, component and story; matches relies on
    // that to rebuild its groups.
    explicit Index(const std::vector<StorySection>& sections) {
        for (std::uint32_t s = 0; s < sections.size(); ++s)
            for (std::uint32_t c = 0; c < sections[s].components.size(); ++c)
                for (std::uint32_t i = 0; i < sections[s].components[c].stories.size(); ++i)
                    places.push_back({s, c, i});
    }

    const StoryRef& story(const std::vector<StorySection>& sections, std::uint32_t position) const {
        const auto& place = places[position];
        return sections[place.section].components[place.component].stories[place.story];
    }

    void foldTexts(const std::vector<StorySection>& sections) {
        // With no stories the texts stay empty however often they are made, hence the second test.
        if (!foldedTexts.empty() || places.empty()) return;
        foldedTexts.reserve(places.size());
        for (std::uint32_t position = 0; position < places.size(); ++position)
            foldedTexts.push_back(foldedSearchText(story(sections, position)));
    }

    // Composed, so a tag matches whichever way either side spells it.
    void numberTags(const std::vector<StorySection>& sections) {
        // One start is added beyond the last story, so this is non-empty after the first run even
        // without stories and can serve as the mark that it ran.
        if (!tagsStart.empty()) return;
        tagsStart.reserve(places.size() + 1);
        for (std::uint32_t position = 0; position < places.size(); ++position) {
            // Stories tagged a and b, nothing, and b give tagNumbers 0, 1, 1 and tagsStart 0, 2,
            // 2, 3. The second story's range from 2 to 2 is empty.
            tagsStart.push_back(static_cast<std::uint32_t>(tagNumbers.size()));
            for (const auto& tag : story(sections, position).tags) {
                // Used only when the tag is new; a known tag keeps the number it has.
                auto next = static_cast<std::uint32_t>(numberByTag.size());
                tagNumbers.push_back(numberByTag.try_emplace(composedText(tag), next).first->second);
            }
        }
        tagsStart.push_back(static_cast<std::uint32_t>(tagNumbers.size()));
    }

    // Which tag numbers `tags` name; a tag no story carries names none.
    std::vector<bool> numbered(const std::set<std::string>& tags) const {
        // Needs numberTags to have run; before that there are no numbers and nothing would be
        // chosen.
        std::vector<bool> chosen(numberByTag.size(), false);
        for (const auto& tag : tags)
            if (auto found = numberByTag.find(composedText(tag)); found != numberByTag.end())
                chosen[found->second] = true;
        return chosen;
    }

    bool carriesAny(std::uint32_t position, const std::vector<bool>& chosen) const {
        for (auto at = tagsStart[position]; at < tagsStart[position + 1]; ++at)
            if (chosen[tagNumbers[at]]) return true;
        return false;
    }
};

// What was asked, with the search already trimmed and folded. Tags are compared as given, so
// another spelling of the same tag counts as a new question and costs a fresh pass, with the same
// result.
struct StoryCatalogFilter::Question {
    std::string foldedSearch;
    std::set<std::string> includedTags;
    std::set<std::string> excludedTags;

    bool sameTags(const Question& other) const {
        return includedTags == other.includedTags && excludedTags == other.excludedTags;
    }
    bool asksForEverything() const {
        return foldedSearch.empty() && includedTags.empty() && excludedTags.empty();
    }
};

StoryCatalogFilter::StoryCatalogFilter() = default;
StoryCatalogFilter::~StoryCatalogFilter() = default;

// Answers with positions and not copies. The index and the last answer are reused without looking
// at the sections, so one filter must be given the same sections on each call. The tables for
// texts and tags are filled when a question first needs them.
std::shared_ptr<const StoryMatches> StoryCatalogFilter::matches(const std::vector<StorySection>& sections,
                                                                std::string_view search,
                                                                const std::set<std::string>& includedTags,
                                                                const std::set<std::string>& excludedTags) {
    Question question{foldedText(trimmed(search)), includedTags, excludedTags};
    const Question* last = m_lastQuestion.get();
    // Asking the same again hands out the same shared answer.
    if (last && last->foldedSearch == question.foldedSearch && last->sameTags(question)) return m_lastAnswer;
    if (!m_index) m_index = std::make_unique<Index>(sections);
    auto& index = *m_index;

    auto answer = std::make_shared<StoryMatches>();
    // Nothing to filter by: the answer lists the whole catalog, empty components included.
    // m_lastKeptAll records that, so the next question starts from all places and no list of them
    // is stored.
    if (question.asksForEverything()) {
        answer->sections.reserve(sections.size());
        for (std::uint32_t s = 0; s < sections.size(); ++s) {
            auto& section = answer->sections.emplace_back(StoryMatches::Section{s, {}});
            section.components.reserve(sections[s].components.size());
            for (std::uint32_t c = 0; c < sections[s].components.size(); ++c) {
                std::vector<std::uint32_t> stories(sections[s].components[c].stories.size());
                std::iota(stories.begin(), stories.end(), 0);
                section.components.push_back({c, std::move(stories)});
            }
        }
        m_lastKept.clear();
        m_lastKeptAll = true;
    } else {
        // A longer search only finds fewer of the same stories.
        bool narrows = last && last->sameTags(question) &&
                       question.foldedSearch.find(last->foldedSearch) != std::string::npos;
        // After "but", the search "butt" contains the old one and checks only the stories kept
        // then. Going back to "but" does not narrow, so it starts over from all places. Changed
        // tags start over too.
        bool fromAll = !narrows || m_lastKeptAll;
        // Taken out of the filter to be read here; the new list replaces it below.
        std::vector<std::uint32_t> candidates =
            fromAll ? std::vector<std::uint32_t>{} : std::move(m_lastKept);
        auto count = static_cast<std::uint32_t>(fromAll ? index.places.size() : candidates.size());

        bool byTags = !includedTags.empty() || !excludedTags.empty();
        if (byTags) index.numberTags(sections);
        if (!question.foldedSearch.empty()) index.foldTexts(sections);
        auto included = byTags ? index.numbered(includedTags) : std::vector<bool>{};
        auto excluded = byTags ? index.numbered(excludedTags) : std::vector<bool>{};

        std::vector<std::uint32_t> kept;
        for (std::uint32_t at = 0; at < count; ++at) {
            std::uint32_t position = fromAll ? at : candidates[at];
            // Exclusion wins: a story with both an excluded and an included tag is dropped. One
            // included tag is enough to stay, and if no story carries any of them, nothing is
            // kept.
            if (!excludedTags.empty() && index.carriesAny(position, excluded)) continue;
            if (!includedTags.empty() && !index.carriesAny(position, included)) continue;
            if (!question.foldedSearch.empty() &&
                index.foldedTexts[position].find(question.foldedSearch) == std::string::npos)
                continue;
            kept.push_back(position);
        }

        // Positions rise, so the stories of a component are neighbours and a change of number
        // starts a new entry. Places (0,0,0), (0,0,2) and (1,0,0) give section 0 with stories 0
        // and 2 of its component 0, then section 1 with story 0. Sections without a match do not
        // appear.
        for (auto position : kept) {
            const auto& place = index.places[position];
            if (answer->sections.empty() || answer->sections.back().index != place.section)
                answer->sections.push_back({place.section, {}});
            auto& components = answer->sections.back().components;
            if (components.empty() || components.back().index != place.component)
                components.push_back({place.component, {}});
            components.back().stories.push_back(place.story);
        }
        m_lastKept = std::move(kept);
        m_lastKeptAll = false;
    }
    // Stored only now, because last points to the question this replaces.
    m_lastQuestion = std::make_unique<Question>(std::move(question));
    m_lastAnswer = std::move(answer);
    return m_lastAnswer;
}

// Returns one page of matching stories as JSON, ordered by composed id so that pages of the same
// index fit together. Design pages are included.
Result<std::string> StoryIndexParser::compactListing(std::string_view indexBytes, std::string_view query,
                                                     const std::vector<std::string>& tags,
                                                     std::int64_t offset, std::int64_t limit) {
    // Only the lookup of the catalog shows here, so no sections are built.
    auto stories = keptStories(TRY(StorybookIndexFile::decode(indexBytes)));
    // Points into stories, which must stay unchanged until the page is written.
    std::vector<std::pair<std::string, const StoryRef*>> ordered;
    ordered.reserve(stories.size());
    for (const auto& story : stories)
        ordered.emplace_back(composedText(story.id), &story);
    std::ranges::sort(ordered, {}, &std::pair<std::string, const StoryRef*>::first);

    std::string foldedQuery = foldedText(trimmed(query));
    std::vector<std::string> required;
    for (const auto& tag : tags)
        required.push_back(composedText(tag));
    // A story needs all the tags asked for, while the catalog filter is content with one. The text
    // is looked for in id, title and name, not in the tags.
    auto matches = [&](const StoryRef& story) {
        if (!foldedQuery.empty() &&
            !containsFolded(story.id + " " + story.title + " " + story.name, foldedQuery))
            return false;
        return std::ranges::all_of(required, [&](const std::string& tag) {
            return std::ranges::any_of(story.tags,
                                       [&](const std::string& own) { return textEqual(own, tag); });
        });
    };

    // A negative offset counts as 0; a limit of 0 becomes 1 and one of 500 becomes 200.
    std::int64_t offsetUsed = std::max<std::int64_t>(offset, 0);
    std::int64_t limitUsed = std::clamp<std::int64_t>(limit, 1, kListingPageLimit);
    std::int64_t matched = 0;
    nlohmann::json page = nlohmann::json::array();
    for (const auto& [key, story] : ordered) {
        if (!matches(*story)) continue;
        // Counting goes on after the page is full, since matched reports the whole number. The
        // limit is tested by subtraction because offset plus limit could overflow.
        if (matched >= offsetUsed && matched - offsetUsed < limitUsed) page.push_back(listingEntry(*story));
        ++matched;
    }
    // Read before the page is moved into the listing, where hasMore needs it. With 5 matches,
    // offset 2 and limit 2, the page holds 2 of the 3 left, so there is more; at offset 3 it holds
    // both, so there is not. "total" counts the stories before query and tags.
    auto pageSize = static_cast<std::int64_t>(page.size());
    nlohmann::json listing = {{"total", stories.size()},
                              {"matched", matched},
                              {"offset", offsetUsed},
                              {"hasMore", offsetUsed < matched && matched - offsetUsed > pageSize},
                              {"stories", std::move(page)}};
    return writeJson(listing, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
}

} // namespace morvex
