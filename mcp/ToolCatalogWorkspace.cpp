/*
 * Describes the tools that tie a canvas to a repository and run its Storybook server, as plain
 * data built on each call.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// The workspace_ prefix alone decides the group of these tools, so a new one needs no entry in
// ToolGroups.cpp. Without the prefix, a name containing "design_page" or "story" would go to
// "react".
std::vector<ToolDefinition> workspaceToolDefinitions() {
    // Only workspace_connect takes input; the other seven leave the property list at its empty
    // default and act on the connection the canvas already has. rootPath is the sole required
    // property, because the rest narrow or override what discovery finds. startCommand is an array
    // with one text per argument, such as ["npm", "run", "storybook"], which fits a start that
    // invokes no shell to split a line.
    return {
        {
            "workspace_connect",
            "Discover existing Storybook packages with rootPath alone; a sole host connects, multiple hosts "
            "return candidates. storybookPath selects a host; storybookUrl/startCommand override discovery. "
            "connected=false means none found. Do not install Storybook or change branches. Does not modify "
            "repository files; local designs export beside a canvas saved in the repo.",
            {
                {"rootPath", schema::string(), kRequired},
                {"storybookPath", schema::string()},
                {"storybookUrl", schema::string()},
                {"startCommand", schema::arrayOf(schema::string())},
            },
        },
        {
            "workspace_disconnect",
            "Disconnect this canvas from its repository and Storybook, stopping only this canvas’s "
            "Morvex-managed server. Preserves all frames and comments; does not stop external servers or "
            "change repository files.",
        },
        {
            "workspace_status",
            "Return the connected repository, branch, dirty state, changed files, managed Storybook status, "
            "and outdated component/story freshness.",
        },
        {
            "workspace_outdated",
            "List stale on-canvas components, orphaned story IDs, stale design pages, and whether the "
            "Storybook index drifted.",
        },
        {
            "workspace_diff",
            "Return the uncommitted Git diff for the connected repository. This is read-only.",
        },
        {
            "workspace_start_storybook",
            "Start the configured Storybook command without invoking a shell, wait until the story index is "
            "reachable, then refresh the Stories sidebar.",
        },
        {
            "workspace_stop_storybook",
            "Stop the Storybook process started by Morvex.",
        },
        {
            "workspace_prepare_design_pages",
            "Retry saved/pending design pages, materialize preview modules and verify indexing/rendering. "
            "For managed-server failures, stop/start Storybook then retry; external servers require their "
            "owner to stop them first. No project config edits are needed.",
        },
    };
}

} // namespace morvex
