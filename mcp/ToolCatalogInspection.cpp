/*
 * Builds the catalogue records for the tools that look at a canvas: outlines, searches, captures,
 * diagnostics, node source, timings, selection and geometry. The one function holds data and no
 * logic, so nothing here runs a tool; it returns a new list on each call and shares no state. A
 * record joins a name and a description with input properties made by the schema helpers. The
 * descriptions also lead an agent from tool to tool: an outline or a search yields node IDs, which
 * canvas_get_node needs and canvas_get_screenshot can use to crop.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// Standing in this list does not put a tool in the inspection group; toolGroup() works the group
// out from the name. The canvas_get_ names get there by their prefix, while canvas_find_nodes,
// canvas_resolve_reference and canvas_performance are spelled out in kInspectionTools. A new
// canvas_measure added here alone would be reported as "html", because no test matches it and that
// is the fallback. Names and descriptions are string views, so they must point to text that
// outlives the returned list, as string literals do.
std::vector<ToolDefinition> inspectionToolDefinitions() {
    // The third value of a property marks it as required; left out, it stays false. A tool without
    // a property list, such as canvas_get_selection, gets the empty default. Limits are stated in
    // two ways: steps carries 6 to 1200 in its schema, so 5 does not fit it, while maxBytes is a
    // plain number whose default of 30000 and maximum of 100000 stand only in the description. A
    // change to a limit of the second kind has to be made in the words too, or agents read the old
    // one.
    return {
        {
            "canvas_get_outline",
            "Read a bounded HTML frame tree with node IDs, tags, names, text previews and dimensions. Start "
            "here before requesting subtree HTML. Paginate with offset/limit; depth defaults to 3. Returns "
            "semantic names, roles and visibility. Hidden/helper nodes are excluded unless "
            "includeHidden=true.",
            {
                {"itemId", schema::string(), kRequired},
                {"nodeId", schema::string()},
                {"depth", schema::number()},
                {"limit", schema::number()},
                {"offset", schema::number()},
                {"includeHidden", schema::boolean()},
            },
        },
        {
            "canvas_find_nodes",
            "Search the entire HTML frame by visible text, semantic name, or role (heading, button, textbox, "
            "dialog, etc). Returns bounded matches with IDs, names, roles, visibility and frame-relative "
            "bounds. Hidden/helper nodes are excluded unless includeHidden=true.",
            {
                {"itemId", schema::string(), kRequired},
                {"nodeId", schema::string()},
                {"query", schema::string()},
                {"role", schema::string()},
                {"limit", schema::number()},
                {"offset", schema::number()},
                {"includeHidden", schema::boolean()},
            },
        },
        {
            "canvas_get_screenshot",
            "Capture a content-only PNG from a fresh preview without changing selection or viewport; "
            "optional nodeId crops it. Waits for mount, fonts and images, but does not verify intended "
            "behavior. waitForSelector waits for visibility (timeoutSeconds 0.1–30, default 10); "
            "waitMilliseconds adds 0–10000 ms. scale defaults to 1, maximum 2.",
            {
                {"itemId", schema::string(), kRequired},
                {"nodeId", schema::string()},
                {"scale", schema::number()},
                {"waitForSelector", schema::string()},
                {"waitMilliseconds", schema::number()},
                {"timeoutSeconds", schema::number()},
            },
        },
        {
            "canvas_get_preview_diagnostics",
            "Inspect a fresh preview for console errors, failed resources, visibility, text and control "
            "bounds; includes captureError on failure. This is a new navigation, not live interactive state; "
            "origin storage may be shared. Wait options match canvas_get_screenshot.",
            {
                {"itemId", schema::string(), kRequired},
                {"waitForSelector", schema::string()},
                {"waitMilliseconds", schema::number()},
                {"timeoutSeconds", schema::number()},
            },
        },
        {
            "canvas_get_node",
            "Read HTML for one node, bounded to maxBytes (default 30000, maximum 100000). Oversized subtrees "
            "return metadata and guidance, never truncated HTML. Use canvas_get_outline to find a smaller "
            "subtree.",
            {
                {"itemId", schema::string(), kRequired},
                {"nodeId", schema::string(), kRequired},
                {"maxBytes", schema::number()},
            },
        },
        {
            "canvas_performance",
            "Run a paced canvas exercise or start and stop a manual recording. Returns JSON with pan and "
            "zoom timings, refresh-relative callback hitches, and renderer counts. Exercise restores the "
            "viewport and selection.",
            {
                {"action", schema::stringEnum({"start", "stop", "status", "focus", "exercise"})},
                {"itemId", schema::string()},
                {"zoom", schema::number()},
                {"scenario", schema::stringEnum({"mixed", "viewport", "overview", "detail", "components"})},
                {"steps", schema::integer(6, 1200)},
            },
        },
        {
            "canvas_get_selection",
            "Return selectedItems, primaryItemId and domSelection for the target document; empty "
            "selectedItems means none. domSelection contains the active frame and selected DOM elements when "
            "available. Multiple selected frames remain distinct.",
        },
        {
            "canvas_get_state",
            "Return {documentId, items} geometry; itemIds filters frames. includeDocument adds title, path, "
            "selection and inspectionTools. includeContent adds bounded source (maxContentBytes default "
            "30000, maximum 100000); oversized HTML returns diagnostics and inspection guidance.",
            {
                {"includeDocument", schema::boolean()},
                {"includeContent", schema::boolean()},
                {"maxContentBytes", schema::number()},
                {"itemIds", schema::arrayOf(schema::string())},
            },
        },
        {
            "canvas_resolve_reference",
            "Resolve a copied Morvex artboard reference to compact document/artboard metadata, size "
            "diagnostics and available inspection tools. Never returns full source.",
            {
                {"reference", schema::string(), kRequired},
            },
        },
    };
}

} // namespace morvex
