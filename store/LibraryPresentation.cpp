/*
 * Condenses the store's state into plain values that compare with ==, one snapshot for the whole
 * sidebar content and one for each component row, so a view can tell whether it has to rebuild.
 * The sidebar snapshot goes into fixed arrays whose meaning depends on position alone.
 * StoryInstanceIndex reads the page once and then answers which artboards show given stories; its
 * answers can be handed to the row snapshot that takes ready-made instances.
 */
#include "store/LibraryPresentation.h"

#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {
namespace {

// The switch has no default, so compilers can warn when a new enumerator lacks a name here.
std::string_view recoveryActionCaseName(AppStore::CatalogRecoveryAction action) {
    switch (action) {
    case AppStore::CatalogRecoveryAction::none:
        return "none";
    case AppStore::CatalogRecoveryAction::reconnect:
        return "reconnect";
    case AppStore::CatalogRecoveryAction::retry:
        return "retry";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string_view previewHealthCaseName(PreviewHealth health) {
    switch (health) {
    case PreviewHealth::disconnected:
        return "disconnected";
    case PreviewHealth::checking:
        return "checking";
    case PreviewHealth::starting:
        return "starting";
    case PreviewHealth::connected:
        return "connected";
    case PreviewHealth::offline:
        return "offline";
    case PreviewHealth::failed:
        return "failed";
    case PreviewHealth::projectMissing:
        return "projectMissing";
    case PreviewHealth::wrongServer:
        return "wrongServer";
    }
    return {};
}

// The story an item shows, for the library's instance marks.
std::string presenceStoryID(const CanvasNode& item) {
    // Design pages count here as well, whereas StoryInstanceIndex collects story artboards only.
    if (const auto* story = storyContent(item)) return story->storyID;
    if (const auto* page = designPageContent(item)) return page->storyID;
    return {};
}

} // namespace

LibraryPresentationIdentity LibraryPresentationIdentity::make(const AppStore& store) {
    const auto& model = store.model();
    auto address = store.knownStorybookURL();
    // Read once for two slots: the number goes into the strings, and whether it is above zero into
    // the flags.
    auto outdated = store.outdatedCount();
    auto items = model.selectedItems();
    const auto& service = store.workspaceService();

    LibraryPresentationIdentity identity;
    identity.catalogRevision = store.catalogRevision();
    // Slots are positional and must keep the order listed in the header, since documentName()
    // reads slot 1 by number. An absent address and an empty one both give "" here; the flag for a
    // known address tells them apart.
    identity.strings = {
        store.searchText(),
        model.documentDisplayName(),
        store.currentBranch().value_or(""),
        store.catalogMessage(),
        std::string(recoveryActionCaseName(store.catalogRecoveryAction())),
        std::string(previewHealthCaseName(store.previewHealth())),
        store.connectionAction(),
        address.value_or(""),
        store.agentConnectionCopyText(),
        std::to_string(outdated),
        std::string(libraryTabTitle(store.librarySidebarTab())),
    };
    // Same rule as for the strings: the position is the meaning, so a new flag needs a larger
    // array and a line in the header's list.
    identity.flags = {
        store.workspaceUpdating(),
        model.workspace().has_value(),
        address.has_value(),
        outdated > 0 || store.catalogIsStale(),
        store.catalogLoadPhase() != AppStore::CatalogLoadPhase::idle,
        store.catalogLoadPhase() == AppStore::CatalogLoadPhase::starting,
        store.needsDesignPreviewSetup(),
        store.serverHasDifferentStories(),
        model.workspace().has_value() || !items.empty(),
        store.workspaceNeedsSetup(),
        service && service->ownsStorybookServer(),
    };
    // Whole sets are copied, so swapping one tag for another shows as a change even though the
    // size stays the same.
    identity.sets = {store.includedTags(), store.excludedTags(), store.staleComponentIDs(),
                     store.orphanedStoryIDs()};
    for (const auto& item : items)
        identity.presence.push_back({item.id, item.title, presenceStoryID(item)});
    for (const auto& page : model.pages())
        identity.pages.push_back({page.id.toString(), page.title});
    identity.shownPage = model.selectedPageID().toString();
    for (const auto& item : store.affectedPreviewItems())
        identity.affected.push_back(item.id);
    identity.review = store.propertyReview();
    return identity;
}

LibraryRowIdentity LibraryRowIdentity::make(const AppStore& store, const ComponentGroup& component,
                                            bool expanded) {
    // A set, so a story listed twice in the component is looked up once.
    std::set<std::string> storyIDs;
    for (const auto& story : component.stories)
        storyIDs.insert(story.id);
    return make(store, component, expanded, store.instanceIDs(storyIDs));
}

LibraryRowIdentity LibraryRowIdentity::make(const AppStore& store, ComponentGroup component, bool expanded,
                                            std::vector<Uuid> instanceIDs) {
    // Read before the return below, which moves the component and its title away.
    bool stale = store.staleComponentIDs().contains(component.title);
    return LibraryRowIdentity{
        .component = std::move(component),
        .expanded = expanded,
        .instanceIDs = std::move(instanceIDs),
        .stale = stale,
        .orphanedStories = store.orphanedStoryIDs(),
    };
}

// Counts every item but records only story artboards. For a page of a web page, story A, story B
// and story A again, A maps to positions 1 and 3, B to 2.
StoryInstanceIndex::StoryInstanceIndex(const AppStore& store) {
    std::size_t position = 0;
    for (const auto& item : store.model().selectedItems()) {
        if (const auto* story = storyContent(item)) {
            m_positionsByStory[story->storyID].push_back(position);
            // Slots skipped by other items hold a default Uuid. They are never handed out, because
            // no story's positions point at them, and a page without story artboards leaves m_ids
            // empty.
            if (m_ids.size() <= position) m_ids.resize(position + 1);
            m_ids[position] = item.id;
        }
        // Advances for items of other kinds too, so positions follow the page's drawing order.
        ++position;
    }
}

std::vector<Uuid> StoryInstanceIndex::showing(const std::string& storyID) const {
    return showingAny({&storyID});
}

// The pointers must not be null and are used only during the call. Ids that no artboard shows add
// nothing.
std::vector<Uuid> StoryInstanceIndex::showingAny(const std::vector<const std::string*>& storyIDs) const {
    if (m_ids.empty()) return {};
    std::vector<std::size_t> positions;
    for (const auto* id : storyIDs)
        if (auto found = m_positionsByStory.find(*id); found != m_positionsByStory.end())
            positions.insert(positions.end(), found->second.begin(), found->second.end());
    return idsInDrawingOrder(std::move(positions));
}

std::vector<Uuid> StoryInstanceIndex::idsInDrawingOrder(std::vector<std::size_t> positions) const {
    // Sorting restores drawing order across stories and brings duplicates together, which unique()
    // relies on. Asking for A, B and A again on the page above collects 1, 3, 2, 1, 3, which
    // becomes 1, 2, 3.
    std::ranges::sort(positions);
    positions.erase(std::ranges::unique(positions).begin(), positions.end());
    std::vector<Uuid> ids;
    ids.reserve(positions.size());
    for (auto position : positions)
        ids.push_back(m_ids[position]);
    return ids;
}

} // namespace morvex
