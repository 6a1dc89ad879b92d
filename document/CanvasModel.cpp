/*
 * Content edits change the members first and then go through commitCanvasEdit, which takes a new
 * revision, sets the dirty flag, writes the journal, calls the owners and schedules the autosave,
 * in that order. Inside a change batch only the revision moves, and the rest waits for the
 * outermost end. Which items an edit or a read covers is decided by resolvedPageID against the
 * selected page. setItems only replaces items, so its callers must announce the change themselves.
 */
#include "document/CanvasModel.h"

#include "document/RecordRanges.h"

#include <algorithm>
#include <atomic>

namespace morvex {

namespace {

constexpr auto kAutosaveDelay = std::chrono::milliseconds(350);
constexpr std::string_view kUntitled = "Untitled Canvas";

// One counter serves every model in the process. Relaxed order is enough because only the
// uniqueness of the number matters, not what other threads see around it. The first value is 1, so
// the 0 a model's field starts with is never handed out.
std::uint64_t nextModelRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

CanvasModel::CanvasModel(MainQueue& queue)
    : m_queue(queue), m_documentID(Uuid::random()), m_title(kUntitled), m_pages{CanvasPage::initial()},
      m_selectedPageID(CanvasPage::firstID) {
    noteMutation();
}

CanvasModel::~CanvasModel() {
    // An active timer means frame changes are still unwritten, so they are written now instead of
    // after the delay.
    if (m_geometryPersistTask.isActive()) persistGeometrySnapshot();
    // The journal stays unless its owner ended it: a quit may leave a file
    // it could not write, which the journal then knows for the tab's own.
}

// An item with no page, or one naming a page that is not in the list, counts as on the first page,
// so it stays reachable.
Uuid CanvasModel::resolvedPageID(const CanvasNode& item) const {
    if (item.pageID) {
        auto named =
            std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == *item.pageID; });
        if (named != m_pages.end()) return named->id;
    }
    return firstPageID();
}

std::vector<CanvasNode> CanvasModel::items() const {
    // Most documents have one page, which holds every item. The canvas
    // copies a large one at each change, as a save does.
    if (m_pages.size() <= 1)
        return m_selectedPageID == firstPageID()
                   ? copiedInRanges(m_allItems, recordRangeCount(), kRecordsPerRange)
                   : std::vector<CanvasNode>{};
    std::vector<CanvasNode> selected;
    for (const auto& item : m_allItems)
        if (resolvedPageID(item) == m_selectedPageID) selected.push_back(item);
    return selected;
}

void CanvasModel::noteMutation() {
    m_revision = nextModelRevision();
}

// The page test reads each item before it is moved from. With A1, B1, A2 held and page A selected,
// setting A3 leaves B1, A3.
void CanvasModel::setItems(std::vector<CanvasNode> items) {
    noteMutation();
    std::vector<CanvasNode> all;
    all.reserve(m_allItems.size() + items.size());
    for (auto& item : m_allItems)
        if (resolvedPageID(item) != m_selectedPageID) all.push_back(std::move(item));
    for (auto& item : items)
        all.push_back(std::move(item));
    m_allItems = std::move(all);
}

std::string CanvasModel::documentDisplayName() const {
    if (m_fileURL) return m_fileURL->filename().string();
    if (!m_title.empty()) return m_title;
    return std::string(kUntitled);
}

DocumentFileSync& CanvasModel::fileSync() {
    if (!m_fileSync) m_fileSync = std::make_unique<DocumentFileSync>(*this, m_queue);
    return *m_fileSync;
}

void CanvasModel::commitCanvasEdit() {
    noteMutation();
    // The revision has already moved, so an answer cached under the old one is stale even while
    // the batch is open.
    if (m_changeBatchDepth > 0) {
        m_changeBatchPending = true;
        return;
    }
    if (!m_suppressAutosave) m_isDirty = true;
    // Before anyone hears of it: an agent's answer or the next frame may follow at once.
    journalChange();
    if (onChange) onChange();
    scheduleAutosave();
}

void CanvasModel::beginChangeBatch() {
    ++m_changeBatchDepth;
}

void CanvasModel::endChangeBatch() {
    // An end without a begin is ignored, which keeps the depth from going negative.
    if (m_changeBatchDepth == 0) return;
    --m_changeBatchDepth;
    if (m_changeBatchDepth == 0 && m_changeBatchPending) {
        // Cleared before the commit, so a batch that a listener opens during it does not inherit
        // this request.
        m_changeBatchPending = false;
        commitCanvasEdit();
    }
}

void CanvasModel::connectWorkspace(std::optional<WorkspaceConnection> connection) {
    m_workspace = std::move(connection);
    noteChange();
}

void CanvasModel::setCanvasGlobals(StringMap globals) {
    m_globals = std::move(globals);
    noteChange();
}

void CanvasModel::changeStorybookAddress(const std::string& from, const std::string& to) {
    // The noteChange below only marks the batch pending; the commit comes when `batch` is
    // destroyed, or at the end of an outer batch.
    ChangeBatch batch(*this);
    if (m_workspace) m_workspace->storybookURL = to;
    for (auto& item : m_allItems) {
        if (auto* story = std::get_if<StoryArtboardContent>(&item.content); story && story->baseURL == from)
            story->baseURL = to;
        else if (auto* page = std::get_if<LiveDesignPageContent>(&item.content);
                 page && page->baseURL == from)
            page->baseURL = to;
    }
    noteChange();
}

void CanvasModel::updateTitle(const Uuid& id, std::string title) {
    for (auto& item : m_allItems) {
        // A match on another page does not end the search. When nothing matches, no commit is
        // made.
        if (item.id != id || resolvedPageID(item) != m_selectedPageID) continue;
        item.title = std::move(title);
        noteChange();
        return;
    }
}

void CanvasModel::clear() {
    m_pendingStorySizes.clear();
    // The ids must be collected before setItems drops the items, since the comments are matched by
    // item id.
    std::vector<Uuid> removed;
    for (const auto& item : m_allItems)
        if (resolvedPageID(item) == m_selectedPageID) removed.push_back(item.id);
    setItems({});
    removeCommentsOf(removed);
    noteChange();
}

void CanvasModel::removeCommentsOf(const std::vector<Uuid>& removedIDs) {
    std::erase_if(m_comments, [&](const CanvasComment& comment) {
        return std::find(removedIDs.begin(), removedIDs.end(), comment.itemID) != removedIDs.end();
    });
}

void CanvasModel::scheduleAutosave() {
    // The file test comes first, so an untitled document does not create a file sync here.
    if (!m_fileURL || m_suppressAutosave || !fileSync().acceptsEdits()) return;
    // Rescheduling replaces the pending task: only the last change's delay counts.
    m_autosaveTask = m_queue.postAfter(kAutosaveDelay, [this] { autosave(); });
}

} // namespace morvex
