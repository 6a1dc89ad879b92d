/*
 * Adds, copies, removes and edits canvas items, and has design pages written to disk through an
 * optional writer. Items of all pages share one list, m_allItems, whose order is the stacking
 * order; edits reach only the selected page, while ids must be unique across all pages. Changes
 * that take effect finish with noteChange, after pending story sizes and comments have been
 * brought into line. File work is separate from these edits: callers ask for it explicitly, either
 * with a returned result or with a callback.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "document/DocumentPortability.h"
#include "platform/AppPaths.h"

#include <algorithm>

namespace morvex {

namespace {

constexpr CanvasPoint kFirstPlacement{80, 80};
// Horizontal space between the rightmost item of the page and a new copy.
constexpr double kDuplicateGap = 48;

// Lets `mutate` change a copy of the item's payload and puts the copy back.
// The item is looked up again afterwards: `mutate` is the caller's code and
// may have changed the model meanwhile.
template <typename Payload, typename Find>
bool updatePayload(const Find& find, const std::function<void(Payload&)>& mutate) {
    CanvasNode* item = find();
    const auto* payload = item ? std::get_if<Payload>(&item->content) : nullptr;
    if (!payload) return false;
    // Working on a copy keeps the payload valid even if `mutate` makes m_allItems reallocate.
    Payload copy = *payload;
    // Calling an empty std::function would throw, so it is skipped and the payload goes back as it
    // was.
    if (mutate) mutate(copy);
    item = find();
    auto* target = item ? std::get_if<Payload>(&item->content) : nullptr;
    // The item may have gone, or now hold another kind of content; the edit is then dropped.
    if (!target) return false;
    *target = std::move(copy);
    // Means the payload was written back, not that it differs from before.
    return true;
}

} // namespace

// Returns null for an item on another page, even if its id exists. The pointer leads into
// m_allItems, so adding or removing items can invalidate it; look the item up again after such a
// step or a callback.
CanvasNode* CanvasModel::selectedItem(const Uuid& id) {
    // Handed out for writing: the caller may change the item without a commit (a frame).
    noteMutation();
    auto found = std::find_if(m_allItems.begin(), m_allItems.end(), [&](const CanvasNode& item) {
        return item.id == id && resolvedPageID(item) == m_selectedPageID;
    });
    return found == m_allItems.end() ? nullptr : &*found;
}

CanvasPoint CanvasModel::nextPlacement(double gap) const {
    const CanvasNode* rightmost = nullptr;
    for (const auto& item : m_allItems) {
        if (resolvedPageID(item) != m_selectedPageID) continue;
        // Strictly greater: of equal right edges the earlier item wins.
        if (!rightmost || item.x + item.width > rightmost->x + rightmost->width) rightmost = &item;
    }
    if (!rightmost) return kFirstPlacement;
    // Right of the rightmost item and level with its top: an item at x 100 with width 300 and a
    // gap of 48 gives x = 448.
    return {rightmost->x + rightmost->width + gap, rightmost->y};
}

// Returns the id of the new item, or nothing if its geometry is not finite or its id is in use on
// any page.
std::optional<Uuid> CanvasModel::add(CanvasNode item, bool autoSizeStory) {
    if (!item.hasFiniteGeometry()) return std::nullopt;
    // Two items with one id would share comments, frames and every lookup.
    bool taken = std::any_of(m_allItems.begin(), m_allItems.end(),
                             [&](const auto& other) { return other.id == item.id; });
    if (taken) return std::nullopt;
    item.holdFrameWithinDrawableRange();

    // A page's imports into the repository must travel with the document.
    if (auto* page = std::get_if<LiveDesignPageContent>(&item.content))
        *page = DocumentPortability::portablePage(std::move(*page), m_workspace);
    // Whatever page the item came with, it lands on the selected one.
    item.pageID = m_selectedPageID;
    // The id and the story check are taken now because the item is moved from below.
    const Uuid id = item.id;
    const bool sizeStory = autoSizeStory && storyContent(item);
    // Last of all items is also last of its page: in front of everything there.
    m_allItems.push_back(std::move(item));
    // Set before noteChange, so anything that reacts to the change already finds the request.
    if (sizeStory) m_pendingStorySizes[id] = Uuid::random();
    noteChange();
    return id;
}

// Design pages are refused; other items are copied with their content, size and design edits.
std::optional<Uuid> CanvasModel::duplicateArtboard(const Uuid& id) {
    // `source` points into m_allItems, so everything needed from it must be copied before add()
    // grows the list.
    const CanvasNode* source = selectedItem(id);
    if (!source || designPageContent(*source)) return std::nullopt;
    // No HTML kind: a copy of a loose layer is a frame.
    CanvasNode copy = CanvasNode::make(source->title + " Copy", nextPlacement(kDuplicateGap).x, source->y,
                                       source->width, source->height, source->content);
    // CanvasNode::make is not given the edits, so they are carried over separately.
    copy.designEdits = source->designEdits;
    // The copy keeps the size of its source, so no measurement is requested.
    return add(std::move(copy), false);
}

void CanvasModel::remove(const std::set<Uuid>& ids) {
    if (ids.empty()) return;
    std::vector<Uuid> removed;
    // Records the ids that really go. Ids that are unknown or on another page must not lose their
    // comments or pending sizes.
    std::erase_if(m_allItems, [&](const CanvasNode& item) {
        if (!ids.contains(item.id) || resolvedPageID(item) != m_selectedPageID) return false;
        removed.push_back(item.id);
        return true;
    });
    if (removed.empty()) return;
    for (const auto& id : removed)
        m_pendingStorySizes.erase(id);
    removeCommentsOf(removed);
    noteChange();
}

// Returns what restoreArtboard needs to bring the item back: the item, its position within the
// page and its comments.
std::optional<RemovedArtboardSnapshot> CanvasModel::removeArtboard(const Uuid& id) {
    auto page = items();
    auto found = std::find_if(page.begin(), page.end(), [&](const auto& item) { return item.id == id; });
    if (found == page.end()) return std::nullopt;

    // Copied because `id` may refer into the item that is erased below.
    const Uuid itemID = id;
    RemovedArtboardSnapshot snapshot{*found, static_cast<std::size_t>(found - page.begin()), {}};
    // Comments have to be collected before removeCommentsOf drops them.
    for (const auto& comment : m_comments)
        if (comment.itemID == itemID) snapshot.comments.push_back(comment);

    m_pendingStorySizes.erase(itemID);
    std::erase_if(m_allItems, [&](const CanvasNode& item) {
        return item.id == itemID && resolvedPageID(item) == m_selectedPageID;
    });
    removeCommentsOf({itemID});
    noteChange();
    return snapshot;
}

void CanvasModel::restoreArtboard(const RemovedArtboardSnapshot& snapshot) {
    if (!snapshot.item.hasFiniteGeometry()) return;
    // Checked across all pages: the item goes back to its own page, which need
    // not be the one selected now.
    const Uuid& id = snapshot.item.id;
    if (std::any_of(m_allItems.begin(), m_allItems.end(), [&](const auto& item) { return item.id == id; }))
        return;

    auto page = items();
    // The page may have shrunk since the removal, so the index is capped: index 5 on a page with 2
    // items appends at the end.
    page.insert(page.begin() + static_cast<std::ptrdiff_t>(std::min(snapshot.index, page.size())),
                snapshot.item);
    setItems(std::move(page));
    for (const auto& comment : snapshot.comments) {
        // A comment whose id is already present is kept as it is, not doubled.
        bool present = std::any_of(m_comments.begin(), m_comments.end(),
                                   [&](const CanvasComment& existing) { return existing.id == comment.id; });
        if (!present) m_comments.push_back(comment);
    }
    noteChange();
}

void CanvasModel::updateDesignEdits(const Uuid& id, std::string edits) {
    CanvasNode* item = selectedItem(id);
    // Only stories and design pages take design edits; for other content the call does nothing.
    if (!item || !(storyContent(*item) || designPageContent(*item))) return;
    // Setting the same edits again must not count as a change.
    if (item->designEdits == edits) return;
    item->designEdits = std::move(edits);
    noteChange();
}

void CanvasModel::updateStoryContent(const Uuid& id,
                                     const std::function<void(StoryArtboardContent&)>& mutate) {
    // `mutate` may replace the item that owns `id`, and the lambda needs the id again after it has
    // run.
    const Uuid itemID = id;
    // The payload type follows from `mutate`. If the item is missing or holds other content,
    // `mutate` is not called and no change is noted.
    if (updatePayload([&] { return selectedItem(itemID); }, mutate)) noteChange();
}

void CanvasModel::updateHTMLContent(const Uuid& id, const std::function<void(HTMLArtboardContent&)>& mutate) {
    const Uuid itemID = id;
    if (updatePayload([&] { return selectedItem(itemID); }, mutate)) noteChange();
}

// Changes the document only; the page's files are written by the materialize methods.
void CanvasModel::updateDesignPageContent(const Uuid& id,
                                          const std::function<void(LiveDesignPageContent&)>& mutate) {
    const Uuid itemID = id;
    if (updatePayload([&] { return selectedItem(itemID); }, mutate)) noteChange();
}

// Gathers design pages from the whole document, not just the selected page. One invalid slug fails
// the call, so no page is written from a partly valid set.
Result<std::vector<LiveDesignPageContent>> CanvasModel::designPagesToWrite() const {
    std::vector<LiveDesignPageContent> pages;
    for (const auto& item : m_allItems) {
        const auto* page = designPageContent(item);
        if (!page) continue;
        // A slug comes from the document and becomes a folder that is written
        // and, once its page is gone, deleted.
        if (!isSafeDesignPageSlug(page->slug))
            return fail("Invalid design page name: " + page->slug, "invalidDesignPageSlug");
        pages.push_back(*page);
    }
    return pages;
}

Result<void> CanvasModel::rematerializeDesignPages() {
    // Without a writer this counts as success, whereas writing a single page on request reports an
    // error.
    if (!m_designPageWriter) return {};
    auto pages = TRY(designPagesToWrite());
    std::optional<std::filesystem::path> componentRoot;
    // Without a workspace the component root stays empty and the writer is told so.
    if (m_workspace) componentRoot = storybookRootURL(*m_workspace);
    return m_designPageWriter->materializeAll(pages, designPageRoot(), componentRoot);
}

Result<void> CanvasModel::materializeDesignPage(const LiveDesignPageContent& page) {
    if (!m_designPageWriter) return fail("Design pages cannot be written in this window.");
    // The single page comes from the caller and has not passed designPagesToWrite, so its slug is
    // checked here.
    if (!isSafeDesignPageSlug(page.slug))
        return fail("Invalid design page name: " + page.slug, "invalidDesignPageSlug");
    std::optional<std::filesystem::path> componentRoot;
    if (m_workspace) componentRoot = storybookRootURL(*m_workspace);
    return m_designPageWriter->materialize(page, designPageRoot(), componentRoot);
}

// `done` runs before this returns when there is no writer or a slug is invalid; callers must cope
// with both an immediate and a later call.
void CanvasModel::rematerializeDesignPages(std::function<void(Result<void>)> done) {
    if (!m_designPageWriter) return done({});
    auto pages = designPagesToWrite();
    if (!pages) return done(std::unexpected(std::move(pages).error()));
    std::optional<std::filesystem::path> componentRoot;
    if (m_workspace) componentRoot = storybookRootURL(*m_workspace);
    m_designPageWriter->materializeAllLater(*pages, designPageRoot(), componentRoot, std::move(done));
}

void CanvasModel::materializeDesignPage(const LiveDesignPageContent& page,
                                        std::function<void(Result<void>)> done) {
    // Early failures go to `done` too, so the caller has a single place to handle errors.
    if (!m_designPageWriter) return done(fail("Design pages cannot be written in this window."));
    if (!isSafeDesignPageSlug(page.slug))
        return done(fail("Invalid design page name: " + page.slug, "invalidDesignPageSlug"));
    std::optional<std::filesystem::path> componentRoot;
    if (m_workspace) componentRoot = storybookRootURL(*m_workspace);
    m_designPageWriter->materializeLater(page, designPageRoot(), componentRoot, std::move(done));
}

// The document id in the path keeps equal slugs of different documents apart.
std::filesystem::path CanvasModel::designPageRoot() const {
    return AppPaths::applicationSupport() / "Previews" / m_documentID.toString();
}

std::optional<std::filesystem::path> CanvasModel::designPageFolder(std::string_view slug) const {
    if (!m_designPageWriter) return std::nullopt;
    return m_designPageWriter->directory(designPageRoot(), slug);
}

// Passing null turns file output off: bulk writes and removals then succeed without doing
// anything, and designPageFolder returns nothing.
void CanvasModel::setDesignPageWriter(std::unique_ptr<DesignPageWriter> writer) {
    m_designPageWriter = std::move(writer);
}

// Files are kept while any page in the document still uses the slug, so remove the item first and
// call this afterwards. Keeping them counts as success.
Result<void> CanvasModel::removeDesignPageFiles(const std::string& slug) {
    if (!m_designPageWriter) return {};
    for (const auto& item : m_allItems)
        if (const auto* page = designPageContent(item); page && page->slug == slug) return {};
    return m_designPageWriter->remove(slug, designPageRoot());
}

void CanvasModel::removeDesignPageFiles(const std::string& slug, std::function<void(Result<void>)> done) {
    if (!m_designPageWriter) return done({});
    // The slug is looked for when this is called, not when the writer gets round to the removal.
    for (const auto& item : m_allItems)
        if (const auto* page = designPageContent(item); page && page->slug == slug) return done({});
    m_designPageWriter->removeLater(slug, designPageRoot(), std::move(done));
}

} // namespace morvex
