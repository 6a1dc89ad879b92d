/*
 * Carries out the canvas's editing commands, from a command name down to changes in the model.
 * Copied nodes leave as an encoded payload through one hook and come back through another, while
 * grouping, and duplicating layers inside an open page, are handed to the page editor. Paste,
 * duplicate and option-duplicate all end in pasteCanvasNodes, which gives the copies new
 * identities, adds them and selects them.
 */
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/CanvasNodesPayload.h"
#include "document/DocumentPortability.h"
#include "store/AppStore.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace morvex {

namespace {

constexpr double kPasteOffset = 20;
constexpr std::string_view kDeleteUndoName = "Delete objects";
constexpr std::string_view kPasteUndoName = "Paste objects";

// Whether the item has a page editor that can take layers.
bool hasPageEditor(const CanvasNode& item) {
    return storyContent(item) || htmlContent(item) || designPageContent(item);
}

bool isFrameOrArtboard(const CanvasNode& item) {
    return !item.canvasKind || *item.canvasKind == HTMLCanvasKind::frame;
}

// A copy's design page must not write over the files of the page it was copied from.
std::string copiedSlug(const std::string& slug, const Uuid& copyID) {
    // The start of the copy's own ID keeps the slugs apart: "home" with an ID beginning 3F2A9C10
    // becomes "home-3f2a9c10". The lambda takes an unsigned char because tolower is undefined for
    // negative values.
    std::string suffix = copyID.toString().substr(0, 8);
    std::ranges::transform(suffix, suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return slug + "-" + suffix;
}

} // namespace

// True means that the name was recognised, not that anything changed: copying with nothing
// selected also returns true. While edits are not accepted, every command is refused, the sidebar
// one included.
bool AppStore::handleCanvasCommand(std::string_view name) {
    if (!acceptsEdits()) return false;
    if (name == "toggleSidebars")
        toggleSidebars();
    else if (name == "copy")
        copyCanvasSelection();
    else if (name == "paste")
        pasteCanvasSelection();
    else if (name == "cut") {
        // Copying comes first because the deletion removes the nodes and clears the selection that
        // the copy reads.
        copyCanvasSelection();
        deleteCanvasSelection();
    } else if (name == "duplicate")
        duplicateSelection();
    else if (name == "delete")
        deleteCanvasSelection();
    else if (name == "group" || name == "ungroup")
        sendDesignEditorCommand(name);
    else if (name == "undo")
        undo();
    else if (name == "redo")
        redo();
    else
        return false;
    return true;
}

// Keeps the model's order rather than the order of the ID set, so copies are later added in the
// same sequence as their originals.
std::vector<CanvasNode> AppStore::selectedCanvasNodes() const {
    auto ids = m_canvasView.selectedNodeIDs();
    std::vector<CanvasNode> nodes;
    for (const auto& item : m_model.selectedItems())
        if (ids.contains(item.id)) nodes.push_back(item);
    return nodes;
}

void AppStore::deleteCanvasSelection() {
    auto ids = m_canvasView.selectedNodeIDs();
    if (ids.empty()) return;
    editCanvas(kDeleteUndoName, [&] { m_model.remove(ids); });
    m_canvasView.select(std::nullopt, true);
}

void AppStore::copyCanvasSelection() {
    if (m_canvasView.selectedNodeIDs().empty() || !m_copyCanvasNodes) return;
    auto payload = CanvasNodesPayload::encode(selectedCanvasNodes());
    if (payload) m_copyCanvasNodes(*payload);
}

void AppStore::pasteCanvasSelection() {
    if (!m_readCanvasNodes) return;
    m_readCanvasNodes([weak = weak_from_this()](Result<std::optional<std::string>> payload) {
        auto self = weak.lock();
        // The clipboard answers later, so the store may be gone or may have stopped accepting
        // edits by then. Both are checked again here, and once more after decoding.
        if (!self || !self->acceptsEdits()) return;
        if (!payload) {
            if (self->m_presentError) self->m_presentError(payload.error());
            return;
        }
        if (!*payload) {
            // Nothing of the canvas to paste: the selected item's page editor may paste what there is.
            if (auto selected = self->selectedItem(); selected && hasPageEditor(*selected))
                self->sendDesignEditorCommand("requestPaste");
            return;
        }
        auto paste = [weak](Result<std::vector<CanvasNode>> items) {
            auto self = weak.lock();
            if (!self || !self->acceptsEdits()) return;
            if (!items) {
                if (self->m_presentError) self->m_presentError(items.error());
                return;
            }
            self->pasteCanvasNodes(*items, kPasteOffset, true);
        };
        // Small payloads are decoded on the spot. Larger ones are decoded on a thread of their
        // own, and the result is posted to the store's queue so that the model is changed there
        // and not on that thread. The queue is captured by reference and has to outlive the
        // thread.
        if ((*payload)->size() <= CanvasNodesPayload::kMainThreadBytes)
            return paste(CanvasNodesPayload::decode(**payload));
        std::thread([&queue = self->m_queue, paste = std::move(paste), bytes = std::move(**payload)] {
            auto items = CanvasNodesPayload::decode(bytes);
            queue.post([paste, items = std::move(items)] { paste(items); });
        }).detach();
    });
}

void AppStore::duplicateSelection() {
    auto selected = selectedItem();
    const auto& session = m_designEditorSession;
    // Layers are duplicated inside the page only if the editor session belongs to the selected
    // frame and has layers selected. In other cases the canvas items themselves are duplicated.
    if (selected && isFrameOrArtboard(*selected) && session.itemID() == selected->id && session.snapshot() &&
        !session.snapshot()->selectedIDs.empty()) {
        sendDesignEditorCommand("duplicate");
        return;
    }
    duplicateCanvasItems();
}

void AppStore::duplicateCanvasItems() {
    pasteCanvasNodes(selectedCanvasNodes(), kPasteOffset, true);
}

std::optional<Uuid> AppStore::beginOptionDuplicate(const Uuid& id) {
    // A copy: the paste changes the items it came from.
    auto item = itemOfPageShown(id);
    if (!item) return std::nullopt;
    // An offset of zero puts the copy exactly over its original, and no undo step is registered
    // here. One item gives at most one ID, so the first is the copy.
    auto ids = pasteCanvasNodes({*item}, 0, false);
    if (ids.empty()) return std::nullopt;
    return *ids.begin();
}

// Returns the IDs the model accepted, which can be fewer than the items given. An empty set means
// that nothing was added and the canvas selection was left alone.
std::set<Uuid> AppStore::pasteCanvasNodes(const std::vector<CanvasNode>& items, double offset,
                                          bool registerUndo) {
    std::set<Uuid> added;
    if (items.empty() || !acceptsEdits()) return added;
    auto addCopies = [&] {
        for (const auto& item : items) {
            CanvasNode copy = item;
            copy.id = Uuid::random();
            copy.x += offset;
            copy.y += offset;
            copy.pageID.reset();
            if (const auto* page = designPageContent(item)) {
                auto content = DocumentPortability::portablePage(*page, m_model.workspace());
                content.slug = copiedSlug(content.slug, copy.id);
                copy.content = std::move(content);
            }
            // The model places it on the selected page, in front of the others.
            if (auto id = m_model.add(std::move(copy), false)) added.insert(*id);
        }
    };
    if (registerUndo) {
        editCanvas(kPasteUndoName, addCopies);
    } else {
        // Without an undo step the additions still share one batch.
        ChangeBatch batch(m_model);
        addCopies();
    }
    if (added.empty()) return added;
    // A failure leaves the pages unwritten until the next save writes them.
    rematerializeDesignPages();
    // The selection is set last, when the copies are already in the model.
    m_canvasView.setCanvasSelection(added);
    return added;
}

} // namespace morvex
