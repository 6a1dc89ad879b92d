/*
 * Turns the store's filtered catalog into the flat run of rows that the component list shows.
 * Orphaned items come first, then each matching section, leaving out the components of folded
 * sections and the stories of unexpanded components. The cache supplies the shared record behind
 * component and story rows and hands back the earlier one while nothing in it changed, which keeps
 * rows equal from one build to the next. It must be prepared for the current catalog before a
 * record is asked for.
 */
#include "sidebar/LibraryRow.h"

#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "storybook/StoryIndexParser.h"

namespace morvex {

namespace {

// An unchanged component keeps its record in the cache, so the pointer test settles that case
// without comparing stories. Two nulls are equal, and a null never equals a record.
bool sameComponent(const std::shared_ptr<const LibraryRowIdentity>& a,
                   const std::shared_ptr<const LibraryRowIdentity>& b) {
    if (a == b) return true;
    return a && b && *a == *b;
}

// The story id an orphaned item lost, or its title when it shows none.
std::string orphanDetail(const CanvasNode& item) {
    if (auto* story = storyContent(item)) return story->storyID;
    if (auto* page = designPageContent(item)) return page->storyID;
    return item.title;
}

} // namespace

// For story rows only: component must be set, and story() throws when storyIndex is past the shown
// stories.
bool LibraryRow::storyOrphaned() const {
    return component->orphanedStories.contains(story().id);
}

bool operator==(const LibraryRow& a, const LibraryRow& b) {
    return a.kind == b.kind && a.title == b.title && a.count == b.count && a.expanded == b.expanded &&
           a.afterOpenSection == b.afterOpenSection && a.itemID == b.itemID && a.detail == b.detail &&
           a.storyIndex == b.storyIndex && a.storyInstances == b.storyInstances &&
           sameComponent(a.component, b.component);
}

void LibraryRowCache::prepare(const AppStore& store) {
    // The revision is empty at first, so the first call sizes the tables whatever the store's
    // revision is.
    if (m_catalogRevision == store.catalogRevision()) return;
    m_catalogRevision = store.catalogRevision();
    m_sectionStarts.clear();
    std::size_t count = 0;
    // Each start is the number of components before the section: sections of 3, 0 and 2 components
    // give starts 0, 3 and 3, and 5 entries.
    for (const auto& section : store.catalog().sections) {
        m_sectionStarts.push_back(count);
        count += section.components.size();
    }
    m_entries.assign(count, {});
}

std::shared_ptr<const LibraryRowIdentity>
LibraryRowCache::component(const AppStore& store, std::uint32_t section, std::uint32_t component,
                           const std::vector<std::uint32_t>& stories, bool expanded,
                           const StoryInstanceIndex& instances) {
    const auto& group = store.catalog().sections[section].components[component];
    std::vector<Uuid> instanceIDs;
    if (!instances.empty()) {
        std::vector<const std::string*> storyIDs;
        storyIDs.reserve(stories.size());
        for (auto story : stories)
            storyIDs.push_back(&group.stories[story].id);
        instanceIDs = instances.showingAny(storyIDs);
    }

    // With starts 0, 3 and 3, component 1 of section 2 is entry 4. The index is not checked, so
    // prepare() must have run for this catalog.
    auto& entry = m_entries[m_sectionStarts[section] + component];
    if (entry.identity && entry.stories == stories) {
        const auto& last = *entry.identity;
        if (last.expanded == expanded && last.instanceIDs == instanceIDs &&
            last.stale == store.staleComponentIDs().contains(group.title) &&
            last.orphanedStories == store.orphanedStoryIDs())
            return entry.identity;
        // The same stories shown in another state need a new record, but it starts from the last
        // one's component instead of the catalog.
        entry.identity = std::make_shared<const LibraryRowIdentity>(
            LibraryRowIdentity::make(store, last.component, expanded, std::move(instanceIDs)));
        return entry.identity;
    }
    ComponentGroup shown{group.title, {}};
    shown.stories.reserve(stories.size());
    for (auto story : stories)
        shown.stories.push_back(group.stories[story]);
    // Kept as catalog indices, so the next call compares numbers rather than stories.
    entry.stories = stories;
    entry.identity = std::make_shared<const LibraryRowIdentity>(
        LibraryRowIdentity::make(store, std::move(shown), expanded, std::move(instanceIDs)));
    return entry.identity;
}

std::vector<LibraryRow> buildLibraryRows(const AppStore& store, const LibraryListState& state,
                                         LibraryRowCache& cache) {
    std::vector<LibraryRow> rows;
    auto orphans = store.orphanedCanvasItems();
    if (!orphans.empty()) {
        rows.push_back({.kind = LibraryRow::Kind::orphanHeader});
        for (const auto& item : orphans)
            rows.push_back({.kind = LibraryRow::Kind::orphan,
                            .title = item.title,
                            .itemID = item.id,
                            .detail = orphanDetail(item)});
    }
    // Has to come before the loop, because component() indexes the tables this sizes.
    cache.prepare(store);
    StoryInstanceIndex instances(store);
    const auto& sections = store.catalog().sections;
    auto matches = store.storyMatches();
    bool afterOpenSection = false;
    for (const auto& section : matches->sections) {
        const auto& name = sections[section.index].name;
        bool open = !state.collapsedSections.contains(name);
        rows.push_back({.kind = LibraryRow::Kind::sectionHeader,
                        .title = name,
                        .count = section.components.size(),
                        .expanded = open,
                        .afterOpenSection = afterOpenSection});
        // Set before a folded section is skipped, so the next header learns about it too: sections
        // open, folded, open give their headers false, true, false.
        afterOpenSection = open;
        if (!open) continue;
        for (const auto& component : section.components) {
            const auto& title = sections[section.index].components[component.index].title;
            bool expanded = state.expandedComponents.contains(title);
            auto identity = cache.component(store, section.index, component.index, component.stories,
                                            expanded, instances);
            rows.push_back(
                {.kind = LibraryRow::Kind::component, .expanded = expanded, .component = identity});
            if (!expanded) continue;
            // storyIndex counts within the record's filtered stories: if catalog stories 2 and 5
            // match, their rows hold 0 and 1.
            const auto& stories = identity->component.stories;
            for (std::size_t index = 0; index < stories.size(); ++index)
                rows.push_back({.kind = LibraryRow::Kind::story,
                                .component = identity,
                                .storyIndex = index,
                                .storyInstances = instances.showing(stories[index].id)});
        }
    }
    return rows;
}

// Components that share a title give one entry and expand together, since the expanded state is
// keyed by title.
std::set<std::string> allComponentTitles(const AppStore& store) {
    std::set<std::string> titles;
    for (const auto& section : store.catalog().sections)
        for (const auto& group : section.components)
            titles.insert(group.title);
    return titles;
}

} // namespace morvex
