/*
 * Finds the Storybook address and opens stories there, or their source files through the same
 * handler. An address set on the workspace wins over one inferred from the document. Browser and
 * file openings both end in openAddress, which does nothing while m_openURI is unset.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentSession.h"
#include "platform/HttpClient.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/StorybookURLBuilder.h"

namespace morvex {

std::optional<std::string> AppStore::inferredStorybookURL() const {
    // The answer is kept with the model revision it was worked out for, and "no address" is kept
    // too, so the inference runs again only once the revision differs.
    if (!m_inferredStorybookURL || m_inferredStorybookURL->first != m_model.revision())
        m_inferredStorybookURL.emplace(m_model.revision(), morvex::inferredStorybookURL(m_model));
    return m_inferredStorybookURL->second;
}

std::optional<std::string> AppStore::knownStorybookURL() const {
    // A connection with an empty address counts as having none and falls through to the inferred
    // one.
    if (const auto& connection = m_model.workspace(); connection && !connection->storybookURL.empty())
        return connection->storybookURL;
    return inferredStorybookURL();
}

void AppStore::openAddress(const std::string& uri) const {
    if (m_openURI) m_openURI(uri);
}

void AppStore::openStoryInStorybook(const std::string& baseURL, const std::string& storyID) const {
    // A document names the address: only a web address goes to the browser,
    // never a file or another scheme's handler.
    if (!isHttpURL(baseURL)) return;
    if (auto address = StorybookURLBuilder::managerURL(baseURL, storyID)) openAddress(*address);
}

void AppStore::openStorySource(std::optional<StoryRef> story) {
    openStoryFile(std::move(story), false);
}

void AppStore::openComponentSource(std::optional<StoryRef> story) {
    openStoryFile(std::move(story), true);
}

void AppStore::openStoryFile(std::optional<StoryRef> story, bool component) {
    if (!story) story = selectedStoryRef();
    if (!story) return;
    const auto& indexPath = component ? story->componentPath : story->importPath;
    auto roots = storySourceRoots();
    // The index may give no path for the file asked for, and there may be no source roots; either
    // way nothing opens.
    if (!indexPath || !roots) return;
    // Only a plain file of the repository is opened, whatever the index names.
    if (auto file = StorySourceResolver::fileURL(*roots, *indexPath)) openAddress(fileURLText(*file));
}

void AppStore::openInStorybook(std::optional<StoryRef> story) {
    auto selected = selectedItem();
    const auto* artboard = selected ? storyContent(*selected) : nullptr;
    std::optional<std::string> storyID;
    if (story)
        storyID = story->id;
    else if (artboard)
        storyID = artboard->storyID;
    // A story artboard is served from its own address, whichever story is asked for.
    auto base = artboard ? std::optional(artboard->baseURL) : knownStorybookURL();
    // With artboard A selected and story B passed in, B opens at A's address. With neither, there
    // is no story ID and nothing opens.
    if (storyID && base) openStoryInStorybook(*base, *storyID);
}

void AppStore::openStoryArtboardInStorybook(const Uuid& id) {
    for (const auto& item : m_model.selectedItems()) {
        if (item.id != id) continue;
        const auto* story = storyContent(item);
        if (story) openStoryInStorybook(story->baseURL, story->storyID);
        // The ID has been found, so the search ends here even when the item holds no story.
        return;
    }
}

} // namespace morvex
