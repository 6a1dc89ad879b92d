/*
 * Shapes what a tool produced into the result of an MCP tools/call. A success becomes one text
 * block, or a text and an image block when the text is an object with a string "imageBase64". A
 * failure is sorted into an error class by classify, turned into a payload by toolError and sent
 * both as text and as structured content. The sorting leans on phrases in the error messages, so
 * rewording a message elsewhere can change the code and recovery an agent sees.
 */
#include "mcp/McpToolResult.h"

#include "mcp/AsciiText.h"
#include "platform/JsonWriter.h"
#include "storybook/WorkspaceError.h"

#include <algorithm>
#include <cctype>

namespace morvex {

namespace {

// What an agent is told about a kind of failure. The code is a default: toolError prefers one the
// error brings itself.
struct ErrorClass {
    std::string_view code;
    std::string_view recovery;
    // A retry of the same call can succeed once the recovery is done.
    bool retryable = false;
};

constexpr ErrorClass kDocumentNotOpen{
    "DOCUMENT_NOT_OPEN",
    "Ask the user to open the requested document; documents_list can verify availability. Do not substitute "
    "another document."};
// Left as not retryable here, like the preview class below, because toolError finds both from the
// message and sets the flag itself.
constexpr ErrorClass kRevisionConflict{"revision_conflict",
                                       "Read the current frame and retry against its current nodes."};
constexpr ErrorClass kPreviewNotReady{
    "preview_not_ready", "Retry inspection when the preview is ready; do not repeat a successful mutation."};
constexpr ErrorClass kFrameUnavailable{
    "frame_unavailable", "The frame could not provide an editor. Inspect its readiness; HTML edits "
                         "must work without activating a tab."};
constexpr ErrorClass kInvalidRequest{
    "invalid_request",
    "Correct the request using the tool schema and current node IDs or a unique selector."};
constexpr ErrorClass kToolFailed{"tool_failed", "Inspect the frame diagnostics before retrying."};
constexpr std::string_view kToolNotAvailableCode = "TOOL_NOT_AVAILABLE";
constexpr ErrorClass kToolNotAvailable{
    kToolNotAvailableCode,
    "This version of Morvex does not have this tool. Do not retry it or change its arguments; use the tools "
    "agent_discover_tools lists."};

// Failures of the project and its Storybook: the service failed, and what
// helps depends on how.
constexpr std::string_view kProjectUnavailableRecovery =
    "Check the project folder, its Storybook folder and the Storybook address, then call workspace_connect "
    "again.";
// The cases share one code and differ in recovery and in whether a retry can help. A case not
// listed falls through to the choice by source in classify.
constexpr std::pair<WorkspaceErrorCase, ErrorClass> kProjectFailures[] = {
    {WorkspaceErrorCase::designPageNotIndexed,
     {"tool_failed",
      "Restart the Morvex-managed Storybook: call workspace_stop_storybook, then workspace_start_storybook, "
      "then retry with the same arguments. A Storybook started outside Morvex must be stopped by its owner "
      "first.",
      true}},
    {WorkspaceErrorCase::storybookUnavailable,
     {"tool_failed",
      "Call workspace_status: while storybookState is \"starting\", call workspace_start_storybook again to "
      "wait for it; otherwise call workspace_start_storybook to start it. Then retry.",
      true}},
    {WorkspaceErrorCase::commandFailed,
     {"tool_failed", "The message ends with what the command printed: fix what it reports in the project, "
                     "then call the tool again."}},
    {WorkspaceErrorCase::missingStartCommand,
     {"tool_failed", "Call workspace_connect again with a startCommand, or start Storybook yourself and "
                     "connect its storybookUrl."}},
    {WorkspaceErrorCase::unconfirmedStartCommand,
     {"tool_failed", "Only the person can allow the start command: ask them to allow it in Morvex on this "
                     "computer, then call workspace_start_storybook again."}},
    {WorkspaceErrorCase::invalidRoot, {"tool_failed", kProjectUnavailableRecovery}},
    {WorkspaceErrorCase::missingStorybook, {"tool_failed", kProjectUnavailableRecovery}},
    {WorkspaceErrorCase::storybookOutsideRepository, {"tool_failed", kProjectUnavailableRecovery}},
    {WorkspaceErrorCase::invalidStorybookURL, {"tool_failed", kProjectUnavailableRecovery}},
    {WorkspaceErrorCase::invalidStorybookResponse, {"tool_failed", kProjectUnavailableRecovery}},
};

// Null when the error has no cause code or its case is not in the table. The pointer leads into a
// static table, so it never dangles.
const ErrorClass* projectFailureClass(const McpError& error) {
    if (!error.causeCode) return nullptr;
    auto errorCase = WorkspaceError::caseOf(Error{{}, *error.causeCode});
    for (const auto& [candidate, errorClass] : kProjectFailures)
        if (candidate == errorCase) return &errorClass;
    return nullptr;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// These phrases are matched with their case, unlike "changed during" and "still preparing", which
// are looked for in lowercased text.
bool isDocumentNotOpen(std::string_view message) {
    return contains(message, "no longer open") || contains(message, "document is not open") ||
           contains(message, "not this session");
}

bool isRevisionConflict(std::string_view message) {
    return contains(lowercased(message), "changed during");
}

bool isPreviewNotReady(std::string_view message) {
    return contains(lowercased(message), "still preparing") || contains(message, "become ready");
}

// The first match wins, from the most specific sign to the least. A page editor error saying
// "still preparing" is thus preview_not_ready, not invalid_request: its source is asked only after
// the message and the cause code.
const ErrorClass& classify(const McpError& error) {
    // No argument can make a missing tool work.
    if (error.code == kToolNotAvailableCode) return kToolNotAvailable;
    if (isDocumentNotOpen(error.message)) return kDocumentNotOpen;
    if (isRevisionConflict(error.message)) return kRevisionConflict;
    if (isPreviewNotReady(error.message)) return kPreviewNotReady;
    if (const auto* projectClass = projectFailureClass(error)) return *projectClass;
    switch (error.source) {
    case McpError::Source::frameUnavailable:
        return kFrameUnavailable;
    case McpError::Source::endpoint:
    case McpError::Source::pageEditor:
        return kInvalidRequest;
    case McpError::Source::other:
        break;
    }
    return kToolFailed;
}

// Whether a tool's text may hold an "imageBase64" member: only then is it
// parsed to look, since parsing every answer costs more than many tools do.
// A key spelt with escapes ("\u0069mage...") counts as a mention.
bool mayCarryImage(std::string_view text) {
    return contains(text, "imageBase64") || contains(text, "\\u");
}

nlohmann::ordered_json textBlock(std::string text) {
    nlohmann::ordered_json block;
    block["type"] = "text";
    block["text"] = std::move(text);
    return block;
}

nlohmann::ordered_json failedResult(const McpError& error, std::string_view toolName,
                                    const nlohmann::json& arguments,
                                    const std::optional<Uuid>& handlingDocumentID) {
    auto payload = toolError(error, toolName, arguments, handlingDocumentID);
    auto text = jsonText(payload);
    nlohmann::ordered_json result;
    // If the payload cannot be written as JSON, the bare message stands in as the text.
    result["content"] = nlohmann::ordered_json::array({textBlock(text ? *text : error.message)});
    result["structuredContent"] = payload;
    result["isError"] = true;
    return result;
}

} // namespace

Result<std::string> jsonText(const nlohmann::json& value) {
    return writeJson(value);
}

nlohmann::json toolError(const McpError& error, std::string_view toolName, const nlohmann::json& arguments,
                         const std::optional<Uuid>& handlingDocumentID) {
    const auto& errorClass = classify(error);
    nlohmann::json payload;
    // An error's own code replaces only the code; the recovery still comes from the class.
    payload["code"] = error.code ? *error.code : std::string(errorClass.code);
    payload["message"] = error.message;
    payload["tool"] = std::string(toolName);
    payload["retryable"] =
        errorClass.retryable || isRevisionConflict(error.message) || isPreviewNotReady(error.message);
    payload["recovery"] = std::string(errorClass.recovery);
    // The id the caller asked for wins over the session's, so a failure names the document that
    // was meant. A documentId that is not a string, such as 7, is passed over for the session's,
    // and null is given when there is neither. For arguments that are no object, end() is only a
    // placeholder and is not compared.
    auto documentID = arguments.is_object() ? arguments.find("documentId") : arguments.end();
    if (arguments.is_object() && documentID != arguments.end() && documentID->is_string())
        payload["documentId"] = *documentID;
    else if (handlingDocumentID)
        payload["documentId"] = handlingDocumentID->toString();
    else
        payload["documentId"] = nullptr;
    if (arguments.is_object()) {
        auto itemID = arguments.find("itemId");
        // Copied as given, whatever its type.
        if (itemID != arguments.end()) payload["itemId"] = *itemID;
    }
    return payload;
}

// True guarantees that toolCallResult passes a success on as a single unchanged text block. False
// only means it has to parse to find out.
bool answersAsOneTextBlock(std::string_view text) {
    return !mayCarryImage(text);
}

nlohmann::ordered_json toolCallResult(const McpResult<std::string>& outcome, std::string_view toolName,
                                      const nlohmann::json& arguments,
                                      const std::optional<Uuid>& handlingDocumentID) {
    if (!outcome) return failedResult(outcome.error(), toolName, arguments, handlingDocumentID);
    const std::string& text = *outcome;
    // The null value stands for "not parsed": it is no object, so the text goes straight to the
    // plain block at the end.
    auto parsed = mayCarryImage(text) ? parseJson(text) : Result<nlohmann::json>(nullptr);
    if (parsed && parsed->is_object()) {
        auto image = parsed->find("imageBase64");
        if (image != parsed->end() && image->is_string()) {
            // Copied out before the erase, which destroys the member the iterator points to.
            std::string data = image->get<std::string>();
            parsed->erase(image);
            // The image is taken out so that its data is not sent twice:
            // {"imageBase64":"AAAA","width":10} gives a text block holding only width and an image
            // block holding AAAA.
            auto rest = jsonText(*parsed);
            // Without its text the image is not sent either; the whole call is reported as failed.
            if (!rest) return failedResult(McpError(rest.error()), toolName, arguments, handlingDocumentID);
            nlohmann::ordered_json imageBlock;
            imageBlock["type"] = "image";
            imageBlock["mimeType"] = "image/png";
            imageBlock["data"] = std::move(data);
            nlohmann::ordered_json result;
            result["content"] = nlohmann::ordered_json::array({textBlock(*rest), imageBlock});
            return result;
        }
    }
    // Also reached by a text that was parsed in vain, because it is not valid JSON, not an object
    // or has no string image. It goes out as the tool wrote it, not rewritten from the parsed
    // value.
    nlohmann::ordered_json result;
    result["content"] = nlohmann::ordered_json::array({textBlock(text)});
    return result;
}

} // namespace morvex
