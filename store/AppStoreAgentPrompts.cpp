/*
 * Builds the texts a coding agent is given about this document: how to connect to it and which
 * open comments to address. makeCommentResolution picks the comments and words the offer, and
 * commentResolution keeps that result until the model revision or the selection changes.
 * draftCommentResolution takes either that result or a single comment, stages the prompt in the
 * agent conversation and then brings the agent tab into view. Both ways word their prompt through
 * commentResolutionPrompt.
 */
#include "agent/AgentConnectionPrompt.h"
#include "agent/AgentProjectRules.h"
#include "platform/Defaults.h"
#include "store/AgentPrompts.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {
namespace {

std::string countedComments(std::size_t count) {
    return count == 1 ? "comment" : "comments";
}

} // namespace

// An open workspace with a non-empty root wins. Otherwise the folder remembered in the defaults
// under this document's ID is used, so an empty result means that neither is known.
std::optional<std::string> AppStore::agentProjectRoot() const {
    const auto& workspace = m_model.workspace();
    if (workspace && !workspace->repositoryRoot.empty()) return workspace->repositoryRoot;
    return Defaults::shared().string(AgentProjectRules::rememberedFolderKey(m_model.documentID()));
}

std::string AppStore::agentConnectionPrompt() const {
    return morvex::agentConnectionPrompt(m_model.documentID(), agentProjectRoot().has_value());
}

std::optional<AppStore::CommentResolution> AppStore::commentResolution() const {
    auto revision = m_model.revision();
    // The memo also holds an empty result, so a canvas without open comments is not searched again
    // on each call. Anything further that makeCommentResolution comes to depend on must join this
    // key, or callers get a stale offer.
    if (!m_commentResolution || m_commentResolution->revision != revision ||
        m_commentResolution->selectedItemID != m_selectedItemID)
        m_commentResolution = CommentResolutionMemo{revision, m_selectedItemID, makeCommentResolution()};
    return m_commentResolution->resolution;
}

std::optional<AppStore::CommentResolution> AppStore::makeCommentResolution() const {
    std::vector<CanvasComment> open;
    for (const auto& comment : m_model.comments())
        if (comment.status == CanvasComment::Status::open) open.push_back(comment);
    // Only a frame gathers comments; a loose layer is part of the canvas.
    auto selected = selectedItem();
    std::optional<Uuid> target;
    if (selected && (!selected->canvasKind || *selected->canvasKind == HTMLCanvasKind::frame))
        target = selected->id;
    std::vector<CanvasComment> onFrame;
    if (target)
        for (const auto& comment : open)
            if (comment.itemID == *target) onFrame.push_back(comment);
    // A selected frame narrows the offer only if it has open comments itself. With five open
    // comments, two of them on the selected frame, the title reads "Resolve 2 comments on this
    // frame"; with none on that frame it reads "Resolve 5 comments on this canvas".
    const bool frameScope = !onFrame.empty();
    const auto& comments = frameScope ? onFrame : open;
    if (comments.empty()) return std::nullopt;
    return CommentResolution{
        "Resolve " + std::to_string(comments.size()) + " " + countedComments(comments.size()) + " on " +
            (frameScope ? "this frame" : "this canvas"),
        commentResolutionPrompt(comments, frameScope ? "frame " + target->toString() : "this canvas")};
}

bool AppStore::draftCommentResolution(const std::optional<Uuid>& commentID) {
    std::string prompt;
    if (!commentID) {
        auto resolution = commentResolution();
        if (!resolution) return false;
        prompt = std::move(resolution->prompt);
    } else {
        const auto& comments = m_model.comments();
        auto found = std::find_if(comments.begin(), comments.end(), [&](const CanvasComment& comment) {
            return comment.id == *commentID && comment.status == CanvasComment::Status::open;
        });
        // A comment that has been closed or removed since the caller got its ID counts as not
        // found.
        if (found == comments.end()) return false;
        prompt = commentResolutionPrompt({*found}, "frame " + found->itemID.toString());
    }
    // Staging comes before the sidebar changes, so a missing conversation or a refused draft
    // leaves the sidebar as it was.
    if (!m_agentConversation || !m_agentConversation->stageDraft(prompt)) return false;
    setLibrarySidebarTab(LibrarySidebarTab::agent);
    setSidebarCollapsed(false);
    updateCanvasViewportInsets();
    return true;
}

std::string AppStore::commentResolutionPrompt(const std::vector<CanvasComment>& comments,
                                              std::string_view target) {
    std::string ids;
    for (const auto& comment : comments)
        ids += (ids.empty() ? "" : ", ") + comment.id.toString();
    return "Address the open " + countedComments(comments.size()) + " on " + std::string(target) +
           " with these IDs: " + ids +
           ". Summarize the changes and flag anything that needs clarification. Leave comment statuses open "
           "for "
           "my review.";
}

} // namespace morvex
