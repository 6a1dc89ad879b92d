/*
 * Creates HTML frames, updates their content and title, and edits nodes inside them through the
 * page. Adding a frame and editing nodes both end in a mutation receipt, while an update answers
 * with one sentence. A node edit runs in a fixed order: the frame is checked, images are imported,
 * the frame is looked up again, the page is asked, and the receipt is sent. The services a receipt
 * needs are built once at registration and copied into the handlers.
 */
#include "mcp/tools/HtmlFrameTools.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "mcp/McpArguments.h"
#include "mcp/McpDispatcher.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/EditImageSources.h"
#include "mcp/tools/FrameToolPreparation.h"
#include "mcp/tools/MutationReceipt.h"
#include "mcp/tools/PlacedItem.h"
#include "platform/JsonWriter.h"
#include "store/AppStore.h"

namespace morvex {

namespace {

constexpr std::string_view kDefaultFrameTitle = "HTML wireframe";
constexpr double kDefaultFrameWidth = 900;
constexpr double kDefaultFrameHeight = 700;
constexpr std::string_view kAddFrameUndoName = "Add HTML Frame";
constexpr std::string_view kUpdateFrameUndoName = "Update HTML Frame";

// Lets a receipt send requests into frames and call other tools. A dispatcher is made for each
// such call over the same registry, which is held by reference.
MutationReceiptServices receiptServices(McpToolRegistry& tools, FrameAgentRequest frameAgentRequest) {
    return MutationReceiptServices{
        .frameAgentRequest = std::move(frameAgentRequest),
        // The registry lives as long as the endpoint that runs these tools.
        .callTool =
            [&tools](McpToolCall call, McpToolCompletion done) {
                McpDispatcher(tools).call(std::move(call), std::move(done));
            },
    };
}

McpResult<HTMLArtboardContent> frameContent(std::string html, const nlohmann::json& arguments) {
    HTMLArtboardContent content;
    content.html = std::move(html);
    content.useDesignSystem = booleanArgument(arguments, "useDesignSystem").value_or(false);
    // A refused path leaves the function with its error, while an absent one only skips the
    // assignment.
    if (auto path = TRY(projectPathArgument(arguments, "stylesheetPath")))
        content.stylesheetPath = std::move(*path);
    return content;
}

void addHTMLFrame(const MutationReceiptServices& services, McpToolCall call, McpToolCompletion done) {
    const auto& arguments = call.arguments;
    auto html = requiredString(arguments, "html");
    if (!html) return done(std::unexpected(std::move(html).error()));
    auto content = frameContent(std::move(*html), arguments);
    if (!content) return done(std::unexpected(std::move(content).error()));
    auto title = stringArgument(arguments, "title").value_or(std::string(kDefaultFrameTitle));
    auto item = placedItem(arguments, std::move(title), std::move(*content));
    // Each side has its own default, replacing what placedItem() chose: a call that gives only a
    // width of 500 gets a height of 700.
    if (!numberArgument(arguments, "width")) item.width = kDefaultFrameWidth;
    if (!numberArgument(arguments, "height")) item.height = kDefaultFrameHeight;
    CanvasModel& model = call.document->model();
    // A free place is sought only when both coordinates are missing. With x alone, the position
    // from placedItem() stands, so the agent's x is kept.
    if (!numberArgument(arguments, "x") && !numberArgument(arguments, "y")) {
        auto place = model.nextPlacement(AppStore::kPlacementGap);
        item.x = place.x;
        item.y = place.y;
    }
    auto id = call.document->store().addArtboard(std::move(item), false, kAddFrameUndoName);
    if (!id) return done(mcpFail("x, y, width and height must be finite numbers."));
    sendMutationReceipt(services, call.document, *id, arguments, {{"created", true}}, std::move(done));
}

// canvas_edit_node (no operation of its own: the agent's stays) and
// canvas_edit_nodes ("batch").
void editFrameNodes(const MutationReceiptServices& services, std::optional<std::string_view> operation,
                    McpToolCall call, McpToolCompletion done) {
    // Checked on the original arguments before the import, so a call that names no HTML frame
    // stores no images. The frame found here is not used further.
    auto frame = requiredHTMLFrame(*call.document, call.arguments);
    if (!frame) return done(std::unexpected(std::move(frame).error()));
    auto document = call.document;
    // The receipt is made from the agent's own arguments; the rewritten request goes only to the
    // page.
    auto arguments = call.arguments;
    importImageSources(
        document->store().queue(), call.arguments,
        [services, operation, document, arguments, done = std::move(done)](Result<nlohmann::json> request) {
            if (!request) return done(std::unexpected(McpError(request.error())));
            // The import may have taken a while, and the frame may have been removed or the page
            // switched since the first check.
            auto prepared = prepareFrameRequest(*document, *request, operation);
            if (!prepared) return done(std::unexpected(std::move(prepared).error()));
            auto itemID = prepared->item.id;
            // The page may answer after this callback has ended, so the inner one captures by
            // value all that the receipt needs, the document included.
            sendFrameRequest(services.frameAgentRequest, *document, *prepared,
                             [services, document, itemID, arguments, done](McpResult<std::string> answer) {
                                 if (!answer) return done(std::unexpected(std::move(answer).error()));
                                 // The page's result leads the receipt; an answer
                                 // that is no object adds nothing.
                                 auto result = parseJson(*answer);
                                 // Text that does not parse is treated the same way, so an edit
                                 // the page has answered still gets its receipt.
                                 auto extras = result && result->is_object() ? std::move(*result)
                                                                             : nlohmann::json::object();
                                 sendMutationReceipt(services, document, itemID, arguments, std::move(extras),
                                                     done);
                             });
        });
}

McpResult<std::string> updateHTMLFrame(McpDocument& document, const nlohmann::json& arguments) {
    auto id = Uuid::parse(TRY(requiredString(arguments, "itemId")));
    if (!id) return mcpFail("Invalid itemId");
    CanvasModel& model = document.model();
    auto item = itemOnCurrentPage(model, *id);
    if (!item || !htmlContent(*item)) return mcpFail("No design page with that itemId");

    // The optionals tell an absent argument from a given one. A call with only "useDesignSystem"
    // set to false turns it off and leaves the markup, stylesheet and title as they are.
    auto html = stringArgument(arguments, "html");
    auto useDesignSystem = booleanArgument(arguments, "useDesignSystem");
    // Read before the edit begins, so a refused path returns with the document unchanged.
    auto stylesheetPath = TRY(projectPathArgument(arguments, "stylesheetPath"));
    auto title = stringArgument(arguments, "title");
    // Content and title change inside one edit, under a single undo name.
    document.store().editCanvas(kUpdateFrameUndoName, [&] {
        // A call that changes only the title does not touch the frame's content.
        if (html || useDesignSystem || stylesheetPath)
            model.updateHTMLContent(*id, [&](HTMLArtboardContent& content) {
                if (html) content.html = *html;
                if (useDesignSystem) content.useDesignSystem = *useDesignSystem;
                if (stylesheetPath) content.stylesheetPath = *stylesheetPath;
            });
        if (title) model.updateTitle(*id, *title);
    });
    return "Updated HTML wireframe " + id->toString() + ".";
}

} // namespace

void registerHtmlFrameTools(McpToolRegistry& tools, FrameAgentRequest frameAgentRequest) {
    // Must be read before the next line moves the function away; afterwards its state is
    // unspecified.
    bool editsNodes = static_cast<bool>(frameAgentRequest);
    auto services = receiptServices(tools, std::move(frameAgentRequest));
    tools.add("canvas_add_html", [services](McpToolCall call, McpToolCompletion done) {
        addHTMLFrame(services, std::move(call), std::move(done));
    });
    tools.add("canvas_update_html", synchronousTool(updateHTMLFrame));
    // Without a way into the page the two node tools are not registered at all. Adding and
    // updating frames work on the store and the model, so they stay available.
    if (!editsNodes) return;
    tools.add("canvas_edit_node", [services](McpToolCall call, McpToolCompletion done) {
        editFrameNodes(services, std::nullopt, std::move(call), std::move(done));
    });
    // The operation is kept as a view while the import and the page request run, so it must point
    // to text that outlives them, as this literal does.
    tools.add("canvas_edit_nodes", [services](McpToolCall call, McpToolCompletion done) {
        editFrameNodes(services, "batch", std::move(call), std::move(done));
    });
}

} // namespace morvex
