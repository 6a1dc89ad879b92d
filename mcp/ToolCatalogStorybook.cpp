/*
 * Describes the tools that list stories, refresh previews and open story sources, as plain data
 * built on each call.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// The storybook_ prefix fixes the group of these tools. It matters because "storybook" contains
// "story", which would otherwise make them "react".
std::vector<ToolDefinition> storybookToolDefinitions() {
    // Paging bounds are part of the schema here: offset starts at 0 with no upper bound, and limit
    // runs from 1 to 200. The default of 100 is told only in the description, since no schema
    // helper writes a default.
    return {
        {
            "storybook_list_stories",
            "List compact story IDs/titles/names with source paths. query is case-insensitive literal text, "
            "not regex. Filter by tags; paginated (default 100, maximum 200). An absent story does not "
            "establish that a product feature is absent; inspect source too. raw=true returns the full index "
            "only when needed. Also refreshes the Stories sidebar.",
            {
                {"query", schema::string()},
                {"tags", schema::arrayOf(schema::string())},
                {"offset", schema::integer(0)},
                {"limit", schema::integer(1, 200)},
                {"raw", schema::boolean()},
            },
        },
        {
            "storybook_refresh",
            "Refresh Storybook previews. scope=all reloads everything; outdated refreshes only drifted "
            "items; storyIds refreshes components containing those stories.",
            {
                {"scope", schema::stringEnum({"all", "outdated", "storyIds"})},
                {"storyIds", schema::arrayOf(schema::string())},
                {"storyId", schema::string()},
            },
        },
        {
            "storybook_open_source",
            "Open a story or component source file from the connected workspace.",
            {
                {"storyId", schema::string(), kRequired},
                {"kind", schema::stringEnum({"story", "component"})},
            },
        },
    };
}

} // namespace morvex
