/*
 * Supplies the definitions of the tools that create, edit, import, export and publish HTML content
 * on a canvas. Most are plain lists of arguments; the batch edit tool also needs a nested schema,
 * which nodeUpdates builds by hand because an entry of its array is an object with rules of its
 * own. buildCatalog merges the list with the other groups and makeRecord adds documentId to each
 * tool. The descriptions carry rules for the agent that the schemas do not express, such as which
 * arguments an operation uses.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

namespace {

// One edit of a batch, naming its target by node id or by a unique selector.
JsonSchema nodeUpdates() {
    // Describes one edit first and wraps it in the array at the end. Its fields are those
    // canvas_edit_node takes for a single edit; itemId, screenshot and includeOutline stay outside
    // because they hold for the whole batch.
    JsonSchema update;
    update["type"] = "object";
    JsonSchema properties;
    properties["nodeId"] = schema::string();
    properties["selector"] = schema::string();
    // The same helper serves canvas_edit_node, so both tools offer the same operations.
    properties["operation"] = schema::editOperation();
    for (const char* name : {"html", "text", "imageURL", "alt", "name", "parentId"})
        properties[name] = schema::string();
    properties["index"] = schema::integer();
    properties["styles"] = schema::stringMap();
    update["properties"] = std::move(properties);
    // Only operation is needed in every edit, since the other fields depend on it: a move uses
    // parentId and index, a rename uses name. The explicit array keeps this a list even with a
    // single entry, as JSON Schema demands.
    update["required"] = JsonSchema::array({"operation"});
    // An edit has to satisfy at least one of two small schemas, one requiring nodeId and one
    // requiring selector. With operation alone it fails both; with either target it passes, and
    // with both it passes too, since anyOf does not ask for exactly one. The reference points into
    // update, so it has to be filled before update is moved into the array below.
    auto& anyOf = update["anyOf"] = JsonSchema::array();
    for (const char* target : {"nodeId", "selector"}) {
        JsonSchema requirement;
        requirement["required"] = JsonSchema::array({target});
        anyOf.push_back(std::move(requirement));
    }
    auto updates = schema::arrayOf(std::move(update));
    // An empty batch is ruled out, and so is one of 101 edits. The description of
    // canvas_edit_nodes states the same range of 1 to 100, so the two have to change together.
    updates["minItems"] = 1;
    updates["maxItems"] = 100;
    return updates;
}

} // namespace

// A flat property list can mark a single argument as required but cannot say that one of two is
// needed. canvas_edit_node therefore leaves nodeId and selector both optional, while the batch
// tool states that rule through nodeUpdates. canvas_update_html likewise leaves html and source
// optional, as it serves both HTML frames and design pages. canvas_add_webpage and canvas_add_html
// pass their own arguments through placedItemProperties; an argument that shows in their records
// but not in their lists here comes from that helper or, for documentId, from makeRecord.
std::vector<ToolDefinition> htmlToolDefinitions() {
    return {
        {
            "canvas_publish_web",
            "Publish all frames as paused HTML to the document's workspace. Only use when the user "
            "explicitly requests publishing. Anyone with the link can read the rendered "
            "markup/styles/assets; comments and credentials are excluded. Existing publication URL is "
            "retained.",
            {
                {"publish", schema::boolean(), kRequired},
                {"expectedShareToken", schema::string()},
            },
        },
        {
            "canvas_edit_nodes",
            "Atomically apply 1–100 edits with one Undo step. Each update needs operation and either nodeId "
            "or a unique CSS selector. screenshot:true bundles visual verification. Targets editable body "
            "nodes; use canvas_update_html for head/stylesheets. Failures roll back every edit; success "
            "returns node receipts.",
            {
                {"itemId", schema::string(), kRequired},
                {"screenshot", schema::boolean()},
                {"includeOutline", schema::boolean()},
                {"updates", nodeUpdates(), kRequired},
            },
        },
        {
            "canvas_edit_node",
            "Edit a body node by nodeId or unique CSS selector; use canvas_update_html for head/stylesheets. "
            "screenshot:true bundles visual verification. Preserves other node identities and participates "
            "in Undo. Styles accept CSS or camelCase property/value pairs and reject invalid values. Returns "
            "changed/created nodes and parent order. move uses parentId and optional zero-based index; "
            "duplicate returns descendantIdMap; select sets DOM selection; rename uses name. image updates "
            "imageURL and/or alt in place, preserving identity and layout; import local files with "
            "canvas_import_image first.",
            {
                {"itemId", schema::string(), kRequired},
                {"nodeId", schema::string()},
                {"selector", schema::string()},
                {"screenshot", schema::boolean()},
                {"includeOutline", schema::boolean()},
                {"operation", schema::editOperation(), kRequired},
                {"parentId", schema::string()},
                {"index", schema::integer(0)},
                {"name", schema::string()},
                {"html", schema::string()},
                {"text", schema::string()},
                {"imageURL", schema::string()},
                {"alt", schema::string()},
                {"styles", schema::stringMap()},
            },
        },
        {
            "canvas_import_image",
            "Import a local image file into Morvex’s content-addressed asset store. Returns imageURL, "
            "assetName, pixel dimensions and byte count. Use imageURL with canvas_add_node or "
            "canvas_edit_node operation image. The document owns the bytes when referenced and saved; the "
            "original file can be removed.",
            {
                {"path", schema::string(), kRequired},
            },
        },
        {
            "canvas_export_html",
            "Write an HTML snapshot to path, embedding linked Morvex project and stored assets for "
            "portability. Missing local assets fail explicitly. External asset URLs are downloaded and "
            "embedded too; failures leave the destination untouched.",
            {
                {"itemId", schema::string(), kRequired},
                {"path", schema::string(), kRequired},
            },
        },
        {
            "canvas_add_node",
            "Create an HTML frame or loose canvas text, shape, or image. Supply parentId to insert the layer "
            "inside an existing frame.",
            {
                {"kind", schema::stringEnum({"frame", "text", "shape", "image"}), kRequired},
                {"parentId", schema::string()},
                {"title", schema::string()},
                {"text", schema::string()},
                {"imageURL", schema::string()},
                {"fill", schema::string()},
                {"x", schema::number()},
                {"y", schema::number()},
                {"width", schema::number()},
                {"height", schema::number()},
            },
        },
        {
            "canvas_reparent_node",
            "Move an HTML layer within a frame, preserving its visible position. frameId identifies the "
            "artboard; nodeId and parentId are DOM layer IDs. Omit parentId to move to the frame root.",
            {
                {"frameId", schema::string(), kRequired},
                {"nodeId", schema::string(), kRequired},
                {"parentId", schema::string()},
            },
        },
        {
            "canvas_add_webpage",
            "Add a live webpage artboard of an http or https url.",
            placedItemProperties({
                {"url", schema::string(), kRequired},
            }),
        },
        {
            "canvas_add_html",
            "Create an editable HTML/CSS frame; omit x/y to place beside existing frames automatically. "
            "Returns identity and geometry. screenshot:true bundles a PNG; includeOutline:true bundles node "
            "receipts. No follow-up state read is needed. Use design pages for React imports.",
            placedItemProperties({
                {"html", schema::string(), kRequired},
                {"includeOutline", schema::boolean()},
                {"screenshot", schema::boolean()},
                {"useDesignSystem", schema::boolean()},
                {"stylesheetPath", schema::string()},
            }),
        },
        {
            "canvas_update_html",
            "Replace HTML source, including head/stylesheets, or update live design-page source; use "
            "canvas_edit_nodes for targeted body edits.",
            {
                {"itemId", schema::string(), kRequired},
                {"html", schema::string()},
                {"source", schema::string()},
                {"title", schema::string()},
                {"useDesignSystem", schema::boolean()},
                {"stylesheetPath", schema::string()},
            },
        },
    };
}

} // namespace morvex
