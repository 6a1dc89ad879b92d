#pragma once

#include "platform/Uuid.h"
#include "store/LibraryPresentation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The view state of the component list that the store does not keep.
struct LibraryListState {
    // Titles of the components whose stories are shown.
    std::set<std::string> expandedComponents;
    // Names of the sections folded shut; every section starts open.
    std::set<std::string> collapsedSections;
};

// One line of the component list, flattened so that the list can give
// widgets to the visible lines only. Two equal rows show the same thing, so a
// row that stays equal across rebuilds keeps its widget.
struct LibraryRow {
    enum class Kind { orphanHeader, orphan, sectionHeader, component, story };

    Kind kind = Kind::component;
    // sectionHeader: the section's name; orphan: the item's title.
    std::string title = {};
    // sectionHeader: the components the filters let through.
    std::size_t count = 0;
    // sectionHeader: open; component: its stories are listed.
    bool expanded = false;
    // sectionHeader: the rows above end an open section, whose body closes
    // with a gap.
    bool afterOpenSection = false;
    // orphan: the item and the story id it lost (or its title).
    Uuid itemID = {};
    std::string detail = {};
    // component and story rows: the component as its row shows it.
    std::shared_ptr<const LibraryRowIdentity> component = {};
    // story: which story of the component, and its own instances.
    std::size_t storyIndex = 0;
    std::vector<Uuid> storyInstances = {};

    const StoryRef& story() const { return component->component.stories.at(storyIndex); }
    bool storyOrphaned() const;

    friend bool operator==(const LibraryRow& a, const LibraryRow& b);
};

// The component records of the rows built before, one per component of the
// catalog: a component showing what it showed last time keeps its record
// without its stories being copied again, and so the list keeps its widget.
// A new catalog starts it over.
class LibraryRowCache {
  public:
    // Forgets the records of another catalog.
    void prepare(const AppStore& store);
    // The record of the component at `section`, `component` of the catalog's
    // sections, showing its stories at `stories`.
    std::shared_ptr<const LibraryRowIdentity> component(const AppStore& store, std::uint32_t section,
                                                        std::uint32_t component,
                                                        const std::vector<std::uint32_t>& stories,
                                                        bool expanded, const StoryInstanceIndex& instances);

  private:
    struct Entry {
        std::vector<std::uint32_t> stories;
        std::shared_ptr<const LibraryRowIdentity> identity;
    };

    std::optional<std::uint64_t> m_catalogRevision;
    // Where each section's components start in m_entries.
    std::vector<std::size_t> m_sectionStarts;
    std::vector<Entry> m_entries;
};

// The rows of the component list for the store's filtered catalog, in order:
// the missing-story block, then each section with its components and the
// stories of the expanded ones.
std::vector<LibraryRow> buildLibraryRows(const AppStore& store, const LibraryListState& state,
                                         LibraryRowCache& cache);

// Every component title of the unfiltered catalog, for expanding all at once.
std::set<std::string> allComponentTitles(const AppStore& store);

} // namespace morvex
