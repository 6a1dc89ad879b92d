/*
 * Checks and applies changes to the canvas comments, and passes open comments on to an agent. A
 * change is refused with an error before the model is touched if its text, point or target doesn't
 * hold up, or if edits are paused. Accepted changes run inside editCanvas under a name for the
 * undo history. Changes to an existing comment share editExistingComment, while adding one follows
 * its own path because it has to return the new id.
 */
#include "document/UnicodeBlanks.h"
#include "platform/Utf8.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {
namespace {

// Encoding is checked before the blanks are trimmed, so unreadable bytes are reported as such and
// not as an empty comment. Trimming serves the test alone: a text of spaces and line breaks is
// refused, but accepted text is passed on with its outer blanks.
Result<void> checkCommentText(std::string_view text) {
    if (!isValidUtf8(text)) return fail("The comment’s text could not be read.", "invalidCommentText");
    if (trimmedBlanks(text).empty())
        return fail("Write something before posting the comment.", "emptyCommentText");
    return {};
}

std::unexpected<Error> unknownCommentError() {
    return fail("This comment no longer exists.", "unknownComment");
}

// Returns the bare unexpected value so that it converts to both Result<Uuid> and Result<void>.
std::unexpected<Error> editsPausedError() {
    return fail("The document’s file changed on disk. Settle that before changing comments.", "editsPaused");
}

bool hasComment(const CanvasModel& model, const Uuid& id) {
    const auto& comments = model.comments();
    return std::any_of(comments.begin(), comments.end(), [&](const CanvasComment& c) { return c.id == id; });
}

} // namespace

// The model decides whether the item can take a comment: an empty id from it becomes the
// unknownItem error. The new comment's id is returned for later replies or edits.
Result<Uuid> AppStore::addComment(const Uuid& itemID, CanvasPoint point, std::string text,
                                  std::optional<CanvasComment::Element> element) {
    TRY_VOID(checkCommentText(text));
    if (!point.isFinite()) return fail("The comment’s place on the item is not a number.", "invalidPoint");
    if (!acceptsEdits()) return editsPausedError();
    // Filled by the lambda below through a reference and read right after, so editCanvas has to
    // run the change before it returns.
    std::optional<Uuid> added;
    editCanvas(kAddCommentUndoName,
               [&] { added = m_model.addComment(itemID, point, std::move(text), std::move(element)); });
    if (!added) return fail("The item is not on the page shown.", "unknownItem");
    return *added;
}

// The author is checked for encoding only; unlike the text, it may be blank.
Result<void> AppStore::replyToComment(const Uuid& commentID, std::string text, std::string author) {
    TRY_VOID(checkCommentText(text));
    if (!isValidUtf8(author)) return fail("The reply’s author could not be read.", "invalidCommentText");
    return editExistingComment(commentID, kReplyToCommentUndoName,
                               [&] { m_model.reply(commentID, std::move(text), std::move(author)); });
}

Result<void> AppStore::editComment(const Uuid& commentID, std::string text) {
    TRY_VOID(checkCommentText(text));
    return editExistingComment(commentID, kEditCommentUndoName,
                               [&] { m_model.updateComment(commentID, std::move(text)); });
}

// A comment can be moved only while its item is on the page shown, so this looks up the comment
// and then its item before the shared checks. An unknown comment is therefore reported ahead of an
// item that is elsewhere.
Result<void> AppStore::moveComment(const Uuid& commentID, CanvasPoint point) {
    if (!point.isFinite()) return fail("The comment’s place on the item is not a number.", "invalidPoint");
    const auto& comments = m_model.comments();
    auto comment = std::find_if(comments.begin(), comments.end(),
                                [&](const CanvasComment& c) { return c.id == commentID; });
    if (comment == comments.end()) return unknownCommentError();
    auto items = m_model.items();
    if (std::none_of(items.begin(), items.end(),
                     [&](const CanvasNode& item) { return item.id == comment->itemID; }))
        return fail("The item is not on the page shown.", "unknownItem");
    return editExistingComment(commentID, kMoveCommentUndoName,
                               [&] { m_model.moveComment(commentID, point); });
}

// Works in both directions; the flag also picks the undo name, so the history tells resolving from
// reopening.
Result<void> AppStore::resolveComment(const Uuid& commentID, bool resolved) {
    return editExistingComment(commentID, resolved ? kResolveCommentUndoName : kReopenCommentUndoName,
                               [&] { m_model.resolve(commentID, resolved); });
}

Result<void> AppStore::deleteComment(const Uuid& commentID) {
    // The model commits a delete of an unknown id; refusing it here keeps an
    // empty step out of the history and tells the caller nothing went.
    return editExistingComment(commentID, kDeleteCommentUndoName, [&] { m_model.deleteComment(commentID); });
}

// The comment's existence is checked before paused edits, so a caller holding a stale id learns
// that the comment is gone even while the file conflict is unsettled. The callers' lambdas capture
// their arguments by reference, so the change must not be kept beyond this call.
Result<void> AppStore::editExistingComment(const Uuid& commentID, std::string_view undoName,
                                           const std::function<void()>& change) {
    if (!hasComment(m_model, commentID)) return unknownCommentError();
    if (!acceptsEdits()) return editsPausedError();
    editCanvas(undoName, change);
    return {};
}

// Names the document by id and doesn't include the comments themselves.
std::string AppStore::resolveCommentsCopyText() const {
    return AgentPrompts::resolveCommentsInstructions() + " Target file: " + m_model.documentID().toString() +
           ".";
}

// Returns false when no copy callback is installed, so the caller doesn't report a copy that never
// happened.
bool AppStore::copyResolveCommentsPrompt() {
    if (!m_copyText) return false;
    m_copyText(resolveCommentsCopyText());
    return true;
}

// Tries a draft in the agent panel first, then the clipboard, and returns which of them worked.
// Without a comment id the request covers what commentResolution gathers; with one it covers that
// comment alone.
AppStore::CommentHandOff AppStore::handCommentsToAgent(const std::optional<Uuid>& commentID) {
    if (draftCommentResolution(commentID)) return CommentHandOff::drafted;
    // Without an agent panel to take the draft, the person can still paste
    // the same request into an agent of their own.
    std::optional<std::string> prompt;
    if (!commentID) {
        if (auto resolution = commentResolution()) prompt = std::move(resolution->prompt);
    } else {
        // An id that is unknown or belongs to a comment no longer open leaves the prompt empty,
        // and the result is then none.
        const auto& comments = m_model.comments();
        auto found = std::find_if(comments.begin(), comments.end(), [&](const CanvasComment& comment) {
            return comment.id == *commentID && comment.status == CanvasComment::Status::open;
        });
        if (found != comments.end())
            prompt = commentResolutionPrompt({*found}, "frame " + found->itemID.toString());
    }
    // None stands for two cases: there was nothing to ask for, or there was no way to copy it.
    if (!prompt || !m_copyText) return CommentHandOff::none;
    m_copyText(*prompt);
    return CommentHandOff::copied;
}

} // namespace morvex
