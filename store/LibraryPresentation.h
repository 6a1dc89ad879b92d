#pragma once

#include "platform/Uuid.h"
#include "storybook/StoryCatalog.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvex {

class AppStore;

// Exactly what the library sidebar's content shows of its tab's store. The
// store publishes a change for nearly everything that happens in the tab
// (selection, camera, previews); the sidebar rebuilds its content only when
// this snapshot changes. Built fresh from the store on every read; main thread only.
struct LibraryPresentationIdentity {
    // The catalog's sections and tags, by the store's revision of them: the
    // snapshot is taken on nearly every change, the catalog rarely changes.
    std::uint64_t catalogRevision = 0;
    // 0 search text, 1 document name, 2 branch ("" for none), 3 catalog
    // message, 4 recovery action, 5 connection state (both by case name),
    // 6 connection action, 7 known Storybook address ("" for none), 8 agent
    // connection text, 9 outdated count, 10 library tab title.
    std::array<std::string, 11> strings;
    // 0 workspace updating, 1 has a project connection, 2 a Storybook address
    // is known, 3 something is outdated or the catalog is stale, 4 a catalog
    // load is running, 5 Storybook is starting, 6 design previews need setup,
    // 7 the server serves other stories, 8 a connection or items on the page,
    // 9 the project needs setup, 10 this tab's service owns the server.
    std::array<bool, 11> flags{};
    // Included tags, excluded tags, stale component titles, orphaned story ids.
    std::array<std::set<std::string>, 4> sets;
    // Per item of the page shown, in drawing order: its id, its title and the
    // story it shows ("" for web pages and HTML frames). The id is kept as it
    // is: written out, it cost a large page an allocation per item.
    struct Presence {
        Uuid id;
        std::string title;
        std::string storyID;
        friend bool operator==(const Presence&, const Presence&) = default;
    };
    std::vector<Presence> presence;
    // The document's pages, id and title, in order, and the one shown.
    std::vector<std::array<std::string, 2>> pages;
    std::string shownPage;
    std::vector<Uuid> affected;
    std::map<Uuid, std::vector<std::string>> review;

    static LibraryPresentationIdentity make(const AppStore& store);
    const std::string& documentName() const { return strings[1]; }

    friend bool operator==(const LibraryPresentationIdentity&, const LibraryPresentationIdentity&) = default;
};

// What one component row of the library shows, so that a change of one
// component rebuilds its row alone.
struct LibraryRowIdentity {
    ComponentGroup component;
    bool expanded = false;
    // The story artboards of the page shown that show one of its stories.
    std::vector<Uuid> instanceIDs;
    bool stale = false;
    // The store's whole set: a change of it rebuilds every row.
    std::set<std::string> orphanedStories;

    static LibraryRowIdentity make(const AppStore& store, const ComponentGroup& component, bool expanded);
    // The same, with the instances already found (see StoryInstanceIndex).
    static LibraryRowIdentity make(const AppStore& store, ComponentGroup component, bool expanded,
                                   std::vector<Uuid> instanceIDs);

    friend bool operator==(const LibraryRowIdentity&, const LibraryRowIdentity&) = default;
};

// The story artboards of the page shown by the story they show, read in one
// pass over the page for all the rows of a list; AppStore::instanceIDs reads
// the page on every call.
class StoryInstanceIndex {
  public:
    explicit StoryInstanceIndex(const AppStore& store);

    bool empty() const { return m_ids.empty(); }
    // The artboards showing the story, or any of the stories, in drawing order.
    std::vector<Uuid> showing(const std::string& storyID) const;
    std::vector<Uuid> showingAny(const std::vector<const std::string*>& storyIDs) const;

  private:
    std::vector<Uuid> idsInDrawingOrder(std::vector<std::size_t> positions) const;

    // Every item of the page by its position; the positions of the story artboards by story id.
    std::vector<Uuid> m_ids;
    std::unordered_map<std::string, std::vector<std::size_t>> m_positionsByStory;
};

} // namespace morvex
