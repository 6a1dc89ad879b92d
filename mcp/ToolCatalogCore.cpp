/*
 * Supplies the definitions of the tools that work on documents as a whole: finding a starting
 * context, discovering other tools, creating, opening and saving a canvas, stepping through its
 * history, and arranging, resizing or removing its items. It holds data only and runs none of the
 * tools. buildCatalog takes the returned list, looks each tool up by name and has makeRecord turn
 * it into the advertised record, so the names, descriptions and argument schemas written here are
 * what an agent reads.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// The order of the entries does not reach the agent, since kCatalogOrder sets it: canvas_history
// follows canvas_create here, but five inspection tools stand between them there. The group values
// of agent_discover_tools name the same seven groups that buildCatalog collects, so a new group
// has to be added in both places. canvas_clear and canvas_fit_all leave out the property list and
// end up with documentId as their one argument. The first three entries are the ones
// kReadOnlyTools marks, by name.
std::vector<ToolDefinition> coreToolDefinitions() {
    return {
        {
            "agent_bootstrap",
            "Read-only starting context for one document: identity, workspace, selection, bounded geometry "
            "and tool groups. Does not connect, start servers or change canvas state. Paginate with "
            "nextOffset.",
            {
                {"offset", schema::integer(0)},
                {"limit", schema::integer(1, 20)},
            },
        },
        {
            "agent_discover_tools",
            "Discover schemas by exact names or group; omit both to list names/groups. Mixed requests return "
            "known schemas plus unknownNames. Native clients can use standard tools/list.",
            {
                {"names", schema::arrayOf(schema::string())},
                {"group", schema::stringEnum(
                              {"core", "inspection", "html", "react", "comments", "workspace", "storybook"})},
            },
        },
        {
            "documents_list",
            "List open documents, or only documentId when supplied; includeState adds frame geometry. Use "
            "agent_bootstrap for bounded starting context.",
            {
                {"includeState", schema::boolean()},
            },
        },
        {
            "canvas_create",
            "Create a named empty canvas.",
            {
                {"title", schema::string()},
            },
        },
        {
            "canvas_history",
            "Read document Undo/Redo availability or perform one document history step. Includes agent edits "
            "and user edits; use immediately after your edit to undo it.",
            {
                {"action", schema::stringEnum({"status", "undo", "redo"})},
            },
        },
        {
            "canvas_delete_item",
            "Delete one canvas item and its comments, with document Undo support. Only delete items the user "
            "asked to remove or temporary items you created.",
            {
                {"itemId", schema::string(), kRequired},
            },
        },
        {
            "canvas_update_frame",
            "Resize, reposition, or rename one existing frame or canvas item without replacing it. Preserves "
            "itemId, source, comments and other frames; one Undo step. Dimensions are logical canvas points, "
            "from 1 to 32768. Use this to fix clipping and layout after screenshot verification.",
            {
                {"itemId", schema::string(), kRequired},
                {"title", schema::string()},
                {"x", schema::number()},
                {"y", schema::number()},
                {"width", schema::number()},
                {"height", schema::number()},
            },
        },
        {
            "canvas_clear",
            "Remove every item from the current canvas.",
        },
        {
            "canvas_open",
            "Open a .morvex document from an absolute filesystem path.",
            {
                {"path", schema::string(), kRequired},
            },
        },
        {
            "canvas_save",
            "Save the current canvas. Supply an absolute path for a new file or Save As.",
            {
                {"path", schema::string()},
            },
        },
        {
            "canvas_layout",
            "Arrange all items horizontally, vertically, or as a grid.",
            {
                {"direction", schema::stringEnum({"horizontal", "vertical", "grid"})},
                {"gap", schema::number()},
                {"columns", schema::integer()},
            },
        },
        {
            "canvas_fit_all",
            "Fit the viewport around all canvas items.",
        },
    };
}

} // namespace morvex
