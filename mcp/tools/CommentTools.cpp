/*
 * Lists a document's comments and lets an agent reply to, edit, resolve or delete one. The list is
 * read from the model, while the changes go through the store. A change first checks its
 * arguments, then calls the store, then passes the outcome to commentChangeAnswer(), which alone
 * decides between an error and the prepared sentence. A missing or malformed commentId therefore
 * fails, but a well-formed id of a comment that no longer exists does not.
 */
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

namespace {

constexpr std::string_view kDefaultReplyAuthor = "Agent";

// Fails in two ways: with requiredString()'s own error when the argument cannot be read, and with
// "Invalid commentId" when the text does not parse. Whether such a comment exists is left to the
// store.
McpResult<Uuid> requiredCommentID(const nlohmann::json& arguments) {
    auto text = requiredString(arguments, "commentId");
    if (!text) return std::unexpected(text.error());
    auto id = Uuid::parse(*text);
    if (!id) return mcpFail("Invalid commentId");
    return *id;
}

// A comment that is gone is no failure for an agent: it answers as though
// the change was made, and nothing changed.
McpResult<std::string> commentChangeAnswer(const Result<void>& outcome, std::string answer) {
    // The error code, not the message, tells a comment that is gone from a real failure; the
    // store's code must stay "unknownComment" for this to hold.
    if (!outcome && outcome.error().code != "unknownComment") return mcpFail(outcome.error().message);
    return answer;
}

McpResult<std::string> commentsList(McpDocument& document, const nlohmann::json& arguments) {
    const CanvasModel& model = document.model();
    const bool onlyOpen = booleanArgument(arguments, "onlyOpen").value_or(false);
    // Fetched once for the whole list, as the items are searched again for each comment that is
    // kept.
    const auto items = model.items();
    auto entries = nlohmann::json::array();
    for (const auto& comment : model.comments()) {
        if (onlyOpen && comment.status != CanvasComment::Status::open) continue;
        nlohmann::json entry{{"comment", toJson(comment)}};
        auto item =
            std::ranges::find_if(items, [&](const CanvasNode& node) { return node.id == comment.itemID; });
        // A comment whose itemID matches no item is still listed, just without an "artboard" key.
        if (item != items.end()) entry["artboard"] = toJson(*item);
        entries.push_back(std::move(entry));
    }
    return jsonAnswer(entries);
}

McpResult<std::string> commentsReply(McpDocument& document, const nlohmann::json& arguments) {
    auto id = requiredCommentID(arguments);
    if (!id) return std::unexpected(id.error());
    auto text = requiredString(arguments, "text");
    if (!text) return std::unexpected(text.error());
    // An absent author becomes "Agent", so a reply is stored with a name even when the caller
    // gives none.
    auto author = stringArgument(arguments, "author").value_or(std::string(kDefaultReplyAuthor));
    auto outcome = document.store().replyToComment(*id, std::move(*text), std::move(author));
    // The id is printed from its parsed form, so its spelling may differ from what the agent sent.
    return commentChangeAnswer(outcome, "Reply added to comment " + id->toString() + ".");
}

McpResult<std::string> commentsUpdate(McpDocument& document, const nlohmann::json& arguments) {
    auto id = requiredCommentID(arguments);
    if (!id) return std::unexpected(id.error());
    auto text = requiredString(arguments, "text");
    if (!text) return std::unexpected(text.error());
    auto outcome = document.store().editComment(*id, std::move(*text));
    return commentChangeAnswer(outcome, "Updated comment " + id->toString() + ".");
}

McpResult<std::string> commentsResolve(McpDocument& document, const nlohmann::json& arguments) {
    auto id = requiredCommentID(arguments);
    if (!id) return std::unexpected(id.error());
    // Resolving is the default; an explicit false reopens the comment through the same call and
    // gets the same "Updated" sentence.
    auto resolved = booleanArgument(arguments, "resolved").value_or(true);
    auto outcome = document.store().resolveComment(*id, resolved);
    return commentChangeAnswer(outcome, "Updated comment " + id->toString() + ".");
}

McpResult<std::string> commentsDelete(McpDocument& document, const nlohmann::json& arguments) {
    auto id = requiredCommentID(arguments);
    if (!id) return std::unexpected(id.error());
    auto outcome = document.store().deleteComment(*id);
    return commentChangeAnswer(outcome, "Deleted comment " + id->toString() + ".");
}

} // namespace

void registerCommentTools(McpToolRegistry& tools) {
    tools.add("comments_list", synchronousTool(commentsList));
    tools.add("comments_reply", synchronousTool(commentsReply));
    tools.add("comments_update", synchronousTool(commentsUpdate));
    tools.add("comments_resolve", synchronousTool(commentsResolve));
    tools.add("comments_delete", synchronousTool(commentsDelete));
}

} // namespace morvex
