/*
 * Adds nodes to the canvas or to a frame's page, and moves layers within a page. addNode() reads
 * the arguments into a NodeRequest, imports a local image file on a worker if one is needed, and
 * lets placeNode() finish with the resulting image URL. With a parent id the layer becomes an
 * "insert" command for the page's editor; without one it becomes an item of its own in the store.
 * Reparenting takes the same command path and needs no import.
 */
#include "mcp/tools/FrameNodeTools.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/HTMLFrameContent.h"
#include "document/ImageImport.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/EditImageSources.h"
#include "platform/OffMainLoop.h"
#include "store/AppStore.h"

#include <algorithm>
#include <cctype>
#include <glib.h>

namespace morvex {

namespace {

constexpr double kDefaultLayerWidth = 200;
constexpr double kDefaultLayerHeight = 100;
// The fallback for both x and y of a layer inserted into a frame. A layer placed on the canvas
// falls back to 0 instead.
constexpr double kLayerOffsetInParent = 32;
constexpr std::string_view kTextColor = "#202020";
constexpr double kFontSize = 20;
constexpr std::string_view kCreateLayerUndoName = "Create object";

// What canvas_add_node reads before anything touches the disk.
struct NodeRequest {
    HTMLFrameElement::Kind kind;
    double width;
    double height;
    std::string title;
    std::string text;
    std::string fill;
    // The source as the agent gave it. An imported file's source travels beside the request and
    // does not replace this field.
    std::string imageURL;
    // Decides where the node goes: into that frame when set, onto the canvas when not.
    std::optional<Uuid> parentID;
};

std::string capitalized(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is required: std::toupper() is undefined for the negative values
    // that bytes outside ASCII can have as a plain char.
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Only the kind can fail here; the other fields have fallbacks. Sizes are at least 1, so a width
// of 0 or -5 becomes 1 while a missing one becomes 200. A missing title is made from the kind:
// "image" gives "Image".
McpResult<NodeRequest> nodeRequest(const nlohmann::json& arguments) {
    auto kindText = TRY(requiredString(arguments, "kind"));
    auto kind = htmlFrameElementKindFromString(kindText);
    if (!kind) return mcpFail("Unknown node kind");
    auto parent = stringArgument(arguments, "parentId");
    return NodeRequest{
        .kind = *kind,
        .width = std::max(1.0, numberArgument(arguments, "width").value_or(kDefaultLayerWidth)),
        .height = std::max(1.0, numberArgument(arguments, "height").value_or(kDefaultLayerHeight)),
        .title = stringArgument(arguments, "title").value_or(capitalized(kindText)),
        .text = stringArgument(arguments, "text").value_or("Text"),
        .fill = stringArgument(arguments, "fill").value_or("#FFFFFF"),
        .imageURL = stringArgument(arguments, "imageURL").value_or(""),
        // A parent that is no UUID is no parent: the node goes onto the canvas.
        .parentID = parent ? Uuid::parse(*parent) : std::nullopt,
    };
}

// The image source once a local file is in the frame-asset store. An image's
// own file must import; a file named by another kind of layer falls back to
// its URL, as that layer does not show it.
Result<std::string> importedImageURL(const NodeRequest& request) {
    auto file = fileURLPath(request.imageURL);
    // A layer of another kind that goes onto the canvas keeps its URL and the file is not read.
    bool needed = request.kind == HTMLFrameElement::Kind::image || request.parentID;
    if (!file || !needed) return request.imageURL;
    auto imported = ImageImport::importImage(*file);
    if (imported) return imported->source;
    if (request.kind == HTMLFrameElement::Kind::image) return std::unexpected(imported.error());
    return request.imageURL;
}

// Decides whether addNode() leaves the main loop, and must match the test in importedImageURL().
// Were it narrower, an image could be placed with its file URL still in it, since the direct path
// does no import.
bool importsFile(const NodeRequest& request) {
    return (request.kind == HTMLFrameElement::Kind::image || request.parentID) &&
           fileURLPath(request.imageURL).has_value();
}

// A story, HTML frame or design page of the current page: the items whose
// page runs an editor that takes commands.
std::optional<CanvasNode> editableFrame(const CanvasModel& model, const std::optional<Uuid>& id) {
    // An absent id and an unknown one give the same empty result, so callers have a single case to
    // refuse.
    auto item = id ? itemOnCurrentPage(model, *id) : std::nullopt;
    if (!item || !(storyContent(*item) || htmlContent(*item) || designPageContent(*item)))
        return std::nullopt;
    return item;
}

// Accepts absolute URLs only: "images/a.png" has no scheme and fails.
bool parsesAsURL(const std::string& text) {
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return false;
    g_uri_unref(uri);
    return true;
}

McpResult<std::string> insertLayer(McpDocument& document, const NodeRequest& request,
                                   const std::string& imageURL, const nlohmann::json& arguments) {
    // An import may have run since the arguments were read, so the parent is looked up in the
    // document as it is now.
    auto parent = editableFrame(document.model(), request.parentID);
    if (!parent) return mcpFail("Parent must be an HTML frame");
    // Editor commands carry text values, so numbers are written in CSS form first.
    auto number = [&](std::string_view key, double fallback) {
        return HTMLFrameContent::cssNumber(numberArgument(arguments, key).value_or(fallback));
    };
    // A source that is no absolute URL is sent as an empty "src", so a relative path does not
    // reach the page.
    StringMap values{
        {"kind", std::string(toString(request.kind))},
        {"name", request.title},
        {"text", request.text},
        {"fill", request.fill},
        {"src", parsesAsURL(imageURL) ? imageURL : std::string()},
        {"x", number("x", kLayerOffsetInParent)},
        {"y", number("y", kLayerOffsetInParent)},
    };
    // A text sizes itself to its words unless the agent gave it a size.
    bool text = request.kind == HTMLFrameElement::Kind::text;
    // The arguments are asked again because request.width already holds the default and cannot
    // tell a given 200 from a missing one. A text given only a width of 300 is sent that width and
    // no height.
    if (!text || numberArgument(arguments, "width"))
        values["width"] = HTMLFrameContent::cssNumber(request.width);
    if (!text || numberArgument(arguments, "height"))
        values["height"] = HTMLFrameContent::cssNumber(request.height);
    CanvasViewClient& canvas = document.canvasView();
    // The frame is selected before the command is sent, as the command is meant for the editor of
    // the selected frame.
    canvas.select(parent->id, false);
    canvas.sendDesignEditorCommand(parent->id, "insert", values);
    return std::string("Inserted HTML layer in frame.");
}

McpResult<std::string> addCanvasLayer(McpDocument& document, const NodeRequest& request,
                                      const std::string& imageURL, const nlohmann::json& arguments) {
    HTMLFrameElement element;
    element.kind = request.kind;
    element.text = request.text;
    element.fill = request.fill;
    element.color = std::string(kTextColor);
    element.fontSize = kFontSize;
    element.imageURL = imageURL;
    // The item and the markup inside it get the same size and title, so the content fills its
    // artboard from the start.
    auto item =
        CanvasNode::make(request.title, numberArgument(arguments, "x").value_or(0),
                         numberArgument(arguments, "y").value_or(0), request.width, request.height,
                         HTMLFrameContent::content(element, {request.width, request.height}, request.title));
    // The kind is not among the arguments of make(), so it is set before the item moves into the
    // store.
    item.canvasKind = htmlCanvasKindFromString(toString(request.kind));
    auto id = document.store().addArtboard(std::move(item), false, kCreateLayerUndoName);
    if (!id) return mcpFail("x, y, width and height must be finite numbers.");
    return "Created canvas layer " + id->toString();
}

// Takes the import's result whole, so the direct path and the worker path end in the same place. A
// failed import returns before the document is touched.
McpResult<std::string> placeNode(McpDocument& document, const NodeRequest& request,
                                 Result<std::string> imageURL, const nlohmann::json& arguments) {
    if (!imageURL) return std::unexpected(McpError(imageURL.error()));
    if (request.parentID) return insertLayer(document, request, *imageURL, arguments);
    return addCanvasLayer(document, request, *imageURL, arguments);
}

void addNode(McpToolCall call, McpToolCompletion done) {
    auto request = nodeRequest(call.arguments);
    if (!request) return done(std::unexpected(std::move(request).error()));
    // With nothing to import the node is placed, and `done` called, before this function returns.
    if (!importsFile(*request))
        return done(placeNode(*call.document, *request, request->imageURL, call.arguments));
    // The completion holds this so that the document lives until the worker has finished.
    auto document = call.document;
    // The worker gets a copy of the request and no access to the document, which is used only in
    // the completion.
    runOffMainLoop(
        document->store().queue(), [request = *request] { return importedImageURL(request); },
        [document, request = *request, arguments = std::move(call.arguments),
         done = std::move(done)](Result<std::string> imageURL) {
            done(placeNode(*document, request, std::move(imageURL), arguments));
        });
}

McpResult<std::string> reparentNode(McpDocument& document, const nlohmann::json& arguments) {
    // Text that is no UUID gives an empty id, which editableFrame() refuses like an unknown frame.
    auto frameID = Uuid::parse(TRY(requiredString(arguments, "frameId")));
    auto frame = editableFrame(document.model(), frameID);
    if (!frame) return mcpFail("frameId must identify an editable HTML frame");
    auto nodeID = TRY(requiredString(arguments, "nodeId"));
    CanvasViewClient& canvas = document.canvasView();
    canvas.select(frame->id, false);
    // Both ids name layers inside the page, so they are passed on as text without a lookup in the
    // canvas model. An absent "parentId" is sent as empty text, not left out.
    canvas.sendDesignEditorCommand(
        frame->id, "reparent",
        {{"id", nodeID}, {"parentId", stringArgument(arguments, "parentId").value_or("")}});
    return std::string("Reparented HTML layer in frame.");
}

} // namespace

void registerFrameNodeTools(McpToolRegistry& tools) {
    // Registered directly because it may complete later, after an import. reparentNode() returns
    // its answer at once and needs the wrapper.
    tools.add("canvas_add_node", addNode);
    tools.add("canvas_reparent_node", synchronousTool(reparentNode));
}

} // namespace morvex
