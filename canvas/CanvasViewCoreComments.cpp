/*
 * Changes comments and brings them into view. The callbacks installed on a frame view turn its
 * reports into model changes, which pass through commitCommentEdit: snapshot, change, then the
 * edit hook. focusComment moves the camera and the selection without editing a comment, and
 * editCommentInline builds on it to open the editor. The callbacks hold the core weakly, so a
 * report that arrives after the core is gone does nothing.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

// Comment edits from a frame's pins and composer take the canvas's own edit
// road, one named undo step each, under the names the store's comment
// commands use, so the Edit menu reads the same whichever road a change took.
void CanvasViewCore::commitCommentEdit(std::string_view undoName,
                                       const std::function<void(CanvasModel&)>& change) {
    // The snapshot has to come first, as the hook is given the state before the change. The change
    // runs within this call, which is why callers may capture their arguments by reference.
    CanvasEditSnapshot before = m_model.snapshot();
    change(m_model);
    if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, std::string(undoName));
}

// Returns false, with camera and selection untouched, when the comment is unknown or its item is
// not on the page.
bool CanvasViewCore::focusComment(const Uuid& commentID) {
    const auto& comments = m_model.comments();
    auto comment = std::find_if(comments.begin(), comments.end(),
                                [&](const CanvasComment& candidate) { return candidate.id == commentID; });
    if (comment == comments.end()) return false;
    auto item = pageItem(comment->itemID);
    if (!item) return false;
    // The comment's point is measured down from the content's top, below the unscaled title strip.
    CanvasRect rect = screenRect(*item);
    double scale = m_camera.scale;
    // The view's y grows upwards, so the content's top is the rect's upper edge less the title.
    // With rect.y = 100, a height of 424, a title of 24, a scale of 0.5 and a comment y of 200,
    // the point lies at 100 + 424 - 24 - 100 = 400.
    CanvasPoint point{rect.x + comment->x * scale,
                      rect.y + rect.height - titleHeight(item->id) - comment->y * scale};
    CanvasSize bounds = m_surface.boundsSize();
    CanvasCamera camera = m_camera;
    // Shifts by the distance from the comment to the middle of the surface and keeps the scale: on
    // a surface 1000 wide, a point at x = 300 adds 200 to the translation.
    camera.translation.x += bounds.width / 2 - point.x;
    camera.translation.y += bounds.height / 2 - point.y;
    setCamera(camera);
    select(item->id, true);
    updateWorkspaceCursors(false);
    m_performance.measure("syncArtboardFrames", [&] { syncArtboardFrames(false); });
    return true;
}

void CanvasViewCore::editCommentInline(const Uuid& commentID) {
    const auto& comments = m_model.comments();
    auto comment = std::find_if(comments.begin(), comments.end(),
                                [&](const CanvasComment& candidate) { return candidate.id == commentID; });
    if (comment == comments.end()) return;
    // Copied out first: focusComment runs a selection and a sync, and the iterator into the
    // model's list should not be relied on after them.
    Uuid itemID = comment->itemID;
    focusComment(commentID);
    // Looked up only after focusing, since the sync may have changed which frames are mounted.
    // With no view mounted, the comment is brought into view but no editor opens.
    if (auto mounted = m_artboards.find(itemID); mounted != m_artboards.end())
        mounted->second->beginEditing(commentID);
}

void CanvasViewCore::addComment(const Uuid& itemID, CanvasPoint point, const std::string& text,
                                const std::optional<CanvasComment::Element>& element) {
    if (!pageItem(itemID)) return;
    commitCommentEdit(AppStore::kAddCommentUndoName,
                      [&](CanvasModel& model) { model.addComment(itemID, point, text, element); });
}

void CanvasViewCore::installCommentCallbacks(CanvasFrameView& view) {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    auto& callbacks = view.callbacks;
    callbacks.onCommentCommit = [weak](const Uuid& itemID, CanvasPoint point, const std::string& text,
                                       const std::optional<CanvasComment::Element>& element) {
        if (auto self = weak.lock()) self->addComment(itemID, point, text, element);
    };
    callbacks.onCommentUpdate = [weak](const Uuid& commentID, const std::string& text) {
        auto self = weak.lock();
        if (!self) return;
        self->commitCommentEdit(AppStore::kEditCommentUndoName,
                                [&](CanvasModel& model) { model.updateComment(commentID, text); });
    };
    callbacks.onCommentMove = [weak](const Uuid& commentID, CanvasPoint point) {
        auto self = weak.lock();
        if (!self) return;
        self->commitCommentEdit(AppStore::kMoveCommentUndoName,
                                [&](CanvasModel& model) { model.moveComment(commentID, point); });
    };
    // The id is captured, not the view, so the view raised is the one mounted for the item when
    // the composer opens.
    callbacks.onCommentComposerOpen = [weak, itemID = view.itemID()](bool open) {
        auto self = weak.lock();
        if (!self) return;
        // Closed, the frame goes back to its place among the page's items.
        if (!open) return self->syncItemStacking(*self->pageItems());
        auto mounted = self->m_artboards.find(itemID);
        // An open composer takes its frame out of the page's order and puts it just below the
        // floating comments.
        if (mounted != self->m_artboards.end())
            self->m_surface.insertSubview(*mounted->second, self->m_surface.floatingComments());
    };
}

} // namespace morvex
