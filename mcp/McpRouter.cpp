/*
 * Settles which open document a tool call is for and hands the call to the dispatcher. Tool
 * discovery and the document list are answered before a target is looked for, so they need none.
 * For other tools an id is taken from the arguments or the session and matched against the open
 * documents; without a match, `done` gets a failure and the dispatcher is not called.
 */
#include "mcp/McpRouter.h"

#include "document/CanvasModel.h"
#include "mcp/AsciiText.h"
#include "mcp/DocumentsListing.h"
#include "mcp/McpArguments.h"
#include "mcp/ToolDiscovery.h"

namespace morvex {

namespace {

bool isIdCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

std::size_t idLength(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && isIdCharacter(text[length]))
        ++length;
    return length;
}

} // namespace

// A plain scan rather than a regular expression: an argument may be a
// megabyte of text, and backtracking matchers recurse per character.
std::optional<std::string> referencedDocumentID(std::string_view text) {
    constexpr std::string_view kPrefix = "morvex://document/";
    constexpr std::string_view kArtboard = "/artboard/";
    for (auto start = text.find(kPrefix); start != std::string_view::npos;
         start = text.find(kPrefix, start + 1)) {
        auto rest = text.substr(start + kPrefix.size());
        auto documentLength = idLength(rest);
        if (documentLength == 0 || !rest.substr(documentLength).starts_with(kArtboard)) continue;
        if (idLength(rest.substr(documentLength + kArtboard.size())) == 0) continue;
        return std::string(rest.substr(0, documentLength));
    }
    return std::nullopt;
}

void McpRouter::route(const std::string& name, const nlohmann::json& arguments, McpSession& session,
                      McpToolCompletion done) const {
    if (name == "agent_discover_tools") return done(discoverTools(arguments));

    auto documents = m_host.openDocuments();
    if (name == "documents_list") return done(listDocuments(documents, arguments, session.documentID()));

    std::optional<std::string> requestedID = stringArgument(arguments, "documentId");
    if (!requestedID && name == "canvas_resolve_reference") {
        if (auto reference = stringArgument(arguments, "reference"))
            requestedID = referencedDocumentID(*reference);
    }
    // The session's document steps in only when no id was found above; a requested id that is not
    // open does not fall back to it.
    if (!requestedID) {
        if (auto sessionID = session.documentID()) requestedID = sessionID->toString();
    }

    std::shared_ptr<McpDocument> target;
    if (requestedID) {
        for (const auto& document : documents) {
            // Ignoring case lets an id match whether its hexadecimal digits were sent in upper or
            // lower case.
            if (equalsIgnoringCase(document->model().documentID().toString(), *requestedID)) {
                target = document;
                break;
            }
        }
    }
    if (!target) return done(mcpFail("Requested document is not open.", "DOCUMENT_NOT_OPEN"));
    m_dispatcher.call(McpToolCall{std::move(target), name, arguments}, std::move(done));
}

} // namespace morvex
