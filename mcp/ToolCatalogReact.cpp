/*
 * Describes the tools that place and change live stories and React design pages on the canvas. The
 * two tools that add an artboard pass their properties through placedItemProperties(), which puts
 * title, position and size in front; the update tools list just what they accept. It is plain
 * data, built anew on each call.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// toolGroup() sorts these tools into "react" by name: "design_page" or "story" anywhere in the
// name is enough, and canvas_set_globals, which has neither, is matched in full. Renaming a tool
// here can therefore move it to another group.
std::vector<ToolDefinition> reactToolDefinitions() {
    // After the merge canvas_add_story has ten properties, the five for placement and then its own
    // five, and canvas_add_design_page has eight. Args and globals are maps of texts, so
    // {"disabled": "true"} fits the schema and {"disabled": true} does not. The update tools name
    // an existing artboard by a required itemId; the add tools have no such property, as the item
    // does not exist yet.
    return {
        {
            "canvas_add_story",
            "Add a live Storybook story artboard.",
            placedItemProperties({
                {"baseUrl", schema::string(), kRequired},
                {"storyId", schema::string(), kRequired},
                {"args", schema::stringMap()},
                {"globals", schema::stringMap()},
                {"viewport", schema::string()},
            }),
        },
        {
            "canvas_update_story",
            "Update args, globals, or viewport on an existing story artboard.",
            {
                {"itemId", schema::string(), kRequired},
                {"args", schema::stringMap()},
                {"globals", schema::stringMap()},
                {"viewport", schema::string()},
            },
        },
        {
            "canvas_set_globals",
            "Set canvas-wide Storybook globals applied to all story artboards.",
            {
                {"globals", schema::stringMap(), kRequired},
            },
        },
        {
            "canvas_add_design_page",
            "Create a local React design page from complete TSX exporting function Page, with an explicit "
            "React import. Use @morvex/project/ imports relative to the Storybook package (../ allowed) and "
            "./fork/ for private files. Uses a Morvex overlay without project config edits. Inherits "
            "decorators; globals selects theme. Returns itemId, modulePath and previewUrl after "
            "indexing/mounting; render failures retain source and itemId for repair. syntaxValidation "
            "reports compiler availability.",
            placedItemProperties({
                {"source", schema::string()},
                {"slug", schema::string()},
                {"globals",
                 schema::described(schema::stringMap(), "Per-page Storybook globals, e.g. theme: light or "
                                                        "dark when supported by project decorators.")},
            }),
        },
        {
            "canvas_update_design_page",
            "Replace a design page with complete TSX exporting function Page; files maps fork/ paths to "
            "private component/CSS source. Returns modulePath and previewUrl after indexing/rendering; "
            "source is retained on preview failure. Retry workspace_prepare_design_pages for preview "
            "recovery.",
            {
                {"itemId", schema::string(), kRequired},
                {"resetVisualEdits",
                 schema::described(schema::boolean(),
                                   "Reset authored visual overrides to the source layout. Undoable; use only "
                                   "when explicitly restoring/resetting visual changes.")},
                {"source", schema::string()},
                {"files", schema::stringMap()},
                {"globals", schema::stringMap()},
                {"title", schema::string()},
            },
        },
    };
}

} // namespace morvex
