/*
 * Checks how the outcome of a tool becomes the JSON of a "tools/call" answer. toolCallResult wraps
 * a successful text, or a failure, into content blocks, and toolError turns a failure into a
 * payload with a code, a retry flag, recovery advice and the document and item concerned. The
 * tests call these functions directly, with no server or open document, and pass a fixed document
 * id wherever a call is handled by one.
 */
#include "mcp/McpToolResult.h"

#include "storybook/WorkspaceError.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Expected values use kHandlingDocument.toString() and not this literal, so the tests do not
// depend on how a Uuid spells its letters.
const Uuid kHandlingDocument = *Uuid::parse("0A0B0C0D-0000-4000-8000-000000000001");

// The picture leaves the JSON text, which keeps just the width, and its base64 data is carried
// over unchanged into a second block. The order matters to readers of the answer: text first,
// image after it.
TEST(McpToolResultTest, MovesAPictureIntoAnImageBlock) {
    auto result =
        nlohmann::json(toolCallResult(std::string(R"({"width":3,"imageBase64":"iVBORw0KGgo="})"),
                                      "canvas_get_screenshot", nlohmann::json::object(), kHandlingDocument));
    EXPECT_EQ(result,
              (nlohmann::json{{"content",
                               {{{"type", "text"}, {"text", R"({"width":3})"}},
                                {{"type", "image"}, {"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}}}}}));
}

// Each text misses one condition for the picture treatment: an array, a sentence that is not JSON,
// an object without a picture, and an object whose imageBase64 is a number. The third has two
// spaces and unsorted keys, so parsing it and writing it out again would change it and fail the
// comparison.
TEST(McpToolResultTest, PassesEveryOtherTextUnchanged) {
    const std::string texts[] = {
        R"([1,2])",
        "Saved the canvas.",
        R"({"b":1,  "a":2})",
        R"({"imageBase64":5})",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        auto result =
            nlohmann::json(toolCallResult(text, "canvas_save", nlohmann::json::object(), kHandlingDocument));
        EXPECT_EQ(result, (nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}));
    }
}

// The code, the retry flag and the recovery advice are checked separately because they can come
// from different sources: a failure may keep its own code and still get the advice of the class
// its message falls into.
TEST(McpToolResultTest, ClassifiesFailuresForRecovery) {
    struct Case {
        std::string name;
        McpError error;
        std::string code;
        bool retryable;
        std::string recovery;
    };
    // Wraps a plain Error the way a failure from under the tools arrives. Its code helps to pick
    // the class but does not reach the payload as it stands, whereas a code given straight to
    // McpError does, as "EDIT_RACE" shows.
    auto fromBelow = [](std::string message, std::string code = {}) {
        return McpError(Error{std::move(message), std::move(code)});
    };
    const std::string notOpen =
        "Ask the user to open the requested document; documents_list can verify availability. "
        "Do not substitute another document.";
    // Shared by two rows whose codes differ: "revision_conflict" is assigned from the message,
    // "EDIT_RACE" is the error's own.
    const std::string conflict = "Read the current frame and retry against its current nodes.";
    // Warns against repeating the mutation because it may already have been applied when the
    // preview was not ready, and a second run would apply it again.
    const std::string notReady =
        "Retry inspection when the preview is ready; do not repeat a successful mutation.";
    // Expected both for a refusal by the page editor, recognised by its code, and for an McpError
    // that has a message but no code.
    const std::string invalid =
        "Correct the request using the tool schema and current node IDs or a unique selector.";
    // The advice for failures that match no class, such as "Permission denied."; they also get the
    // code "tool_failed" and are not retryable.
    const std::string failed = "Inspect the frame diagnostics before retrying.";
    // Several rows pin down how messages are matched. "CHANGED DURING" counts in capitals, but
    // "Become Ready" does not count as "become ready" and falls through to "tool_failed". The last
    // row matches two classes: "not open" is tried first and decides the code and the advice,
    // while "changed during" still makes the failure retryable, so the result is DOCUMENT_NOT_OPEN
    // with a retry flag of true.
    const Case cases[] = {
        {"routing refusal", McpError("Requested document is not open.", "DOCUMENT_NOT_OPEN"),
         "DOCUMENT_NOT_OPEN", false, notOpen},
        {"closed document from below", fromBelow("The document is no longer open."), "DOCUMENT_NOT_OPEN",
         false, notOpen},
        {"conflict in any case", fromBelow("Frame CHANGED DURING editing."), "revision_conflict", true,
         conflict},
        {"own code kept with class recovery", McpError("The frame changed during the edit.", "EDIT_RACE"),
         "EDIT_RACE", true, conflict},
        {"preview still preparing", fromBelow("The component preview is Still Preparing."),
         "preview_not_ready", true, notReady},
        {"preview to become ready", fromBelow("Waited for the page to become ready."), "preview_not_ready",
         true, notReady},
        {"become ready is case-sensitive", fromBelow("Waited to Become Ready."), "tool_failed", false,
         failed},
        {"frame without an editor", fromBelow("Unsupported.", std::string(kFeatureUnsupportedErrorCode)),
         "frame_unavailable", false,
         "The frame could not provide an editor. Inspect its readiness; HTML edits must work without "
         "activating a "
         "tab."},
        {"page editor refusal", fromBelow("Selector matched no nodes.", std::string(kNodeEditErrorCode)),
         "invalid_request", false, invalid},
        {"argument error", McpError("Missing itemId"), "invalid_request", false, invalid},
        {"a tool this build lacks is no argument error",
         McpError("The tool canvas_add_html is not available yet in this version of Morvex.",
                  "TOOL_NOT_AVAILABLE"),
         "TOOL_NOT_AVAILABLE", false,
         "This version of Morvex does not have this tool. Do not retry it or change its arguments; use the "
         "tools agent_discover_tools lists."},
        {"file system failure", fromBelow("Permission denied."), "tool_failed", false, failed},
        // The project's own failures say what recovers from them.
        {"preview that needs its server restarted",
         fromBelow("Storybook did not index Morvex/Design pages.",
                   WorkspaceError::code(WorkspaceErrorCase::designPageNotIndexed)),
         "tool_failed", true,
         "Restart the Morvex-managed Storybook: call workspace_stop_storybook, then "
         "workspace_start_storybook, "
         "then retry with the same arguments. A Storybook started outside Morvex must be stopped by its "
         "owner "
         "first."},
        {"storybook not answering",
         fromBelow("Storybook isn’t running.",
                   WorkspaceError::code(WorkspaceErrorCase::storybookUnavailable)),
         "tool_failed", true,
         "Call workspace_status: while storybookState is \"starting\", call workspace_start_storybook again "
         "to "
         "wait for it; otherwise call workspace_start_storybook to start it. Then retry."},
        {"start command failed",
         fromBelow("Storybook failed to start (npm run storybook).\nerror",
                   WorkspaceError::code(WorkspaceErrorCase::commandFailed)),
         "tool_failed", false,
         "The message ends with what the command printed: fix what it reports in the project, then call the "
         "tool again."},
        {"no start command",
         fromBelow("No Storybook start command is configured.",
                   WorkspaceError::code(WorkspaceErrorCase::missingStartCommand)),
         "tool_failed", false,
         "Call workspace_connect again with a startCommand, or start Storybook yourself and connect its "
         "storybookUrl."},
        {"start command not allowed",
         fromBelow("Confirm the Storybook start command first.",
                   WorkspaceError::code(WorkspaceErrorCase::unconfirmedStartCommand)),
         "tool_failed", false,
         "Only the person can allow the start command: ask them to allow it in Morvex on this computer, then "
         "call workspace_start_storybook again."},
        {"project not found",
         fromBelow("Workspace root does not exist: /gone",
                   WorkspaceError::code(WorkspaceErrorCase::invalidRoot)),
         "tool_failed", false,
         "Check the project folder, its Storybook folder and the Storybook address, then call "
         "workspace_connect again."},
        {"first class wins, retry flag from its text",
         fromBelow("The document is not open; it changed during loading."), "DOCUMENT_NOT_OPEN", true,
         notOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = toolError(c.error, "canvas_edit_node", nlohmann::json::object(), kHandlingDocument);
        EXPECT_EQ(payload["code"], c.code);
        EXPECT_EQ(payload["retryable"], c.retryable);
        EXPECT_EQ(payload["recovery"], c.recovery);
        // Classification must not reword the failure: the message reaches the caller exactly as it
        // was raised.
        EXPECT_EQ(payload["message"], c.error.message);
        EXPECT_EQ(payload["tool"], "canvas_edit_node");
    }
}

// The two ids follow different rules. A documentId argument counts when it is text, so the number
// 5 gives way to the handling document, while an itemId is copied whatever its type, so the number
// 12 stays a number.
TEST(McpToolResultTest, NamesTheDocumentAndItemOfTheCall) {
    struct Case {
        std::string name;
        nlohmann::json arguments;
        std::optional<Uuid> handling;
        nlohmann::json documentId;
        // nullopt means that the key must be missing from the payload, which is different from a
        // null value.
        std::optional<nlohmann::json> itemId;
    };
    const Case cases[] = {
        {"argument text wins", {{"documentId", "abc"}, {"itemId", "X"}}, kHandlingDocument, "abc", "X"},
        {"handling document otherwise",
         {{"documentId", 5}},
         kHandlingDocument,
         kHandlingDocument.toString(),
         std::nullopt},
        {"item copied as given", {{"itemId", 12}}, kHandlingDocument, kHandlingDocument.toString(), 12},
        {"no document at all", nlohmann::json::object(), std::nullopt, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = toolError(McpError("Missing text"), "comments_reply", c.arguments, c.handling);
        EXPECT_EQ(payload["documentId"], c.documentId);
        // Asks with contains before indexing, since operator[] on a non-const JSON object would
        // insert a missing key as null.
        EXPECT_EQ(payload.contains("itemId"), c.itemId.has_value());
        if (c.itemId) {
            EXPECT_EQ(payload["itemId"], *c.itemId);
        }
    }
}

// The payload appears as structured content and again as text, for clients that read just the
// content blocks. Comparing with jsonText makes the two copies agree to the character.
TEST(McpToolResultTest, FailedCallCarriesThePayloadTwice) {
    auto result = nlohmann::json(toolCallResult(mcpFail("Unknown tool: x", "UNKNOWN_TOOL"), "x",
                                                nlohmann::json::object(), kHandlingDocument));
    EXPECT_EQ(result["isError"], true);
    auto payload = result["structuredContent"];
    EXPECT_EQ(result["content"][0]["type"], "text");
    EXPECT_EQ(result["content"][0]["text"], *jsonText(payload));
}

// The keys go in as b, a and come out as a, b, without spaces, and the slash is not written as an
// escaped one. Tests that compare serialised text rely on this fixed form.
TEST(McpToolResultTest, JsonTextIsCompactSortedAndKeepsSlashes) {
    nlohmann::json value = {{"b", "a/b"}, {"a", {1, 2}}};
    EXPECT_EQ(*jsonText(value), R"({"a":[1,2],"b":"a/b"})");
}

} // namespace
} // namespace morvex
