/*
 * Supplies the definitions of the tools that list, answer, resolve, edit and delete canvas
 * comments, which buildCatalog merges with the other groups.
 */
#include "mcp/ToolGroupDefinitions.h"

namespace morvex {

// Each tool that acts on an existing comment requires commentId. An argument without kRequired
// stays out of the schema's required list, as resolved does in comments_resolve. A tool added here
// must also enter kCatalogOrder, or it is not advertised.
std::vector<ToolDefinition> commentsToolDefinitions() {
    return {
        {
            "comments_list",
            "List canvas comments, including their artboard IDs and anchored coordinates.",
            {
                {"onlyOpen", schema::boolean()},
            },
        },
        {
            "comments_reply",
            "Reply to a canvas comment.",
            {
                {"commentId", schema::string(), kRequired},
                {"text", schema::string(), kRequired},
                {"author", schema::string()},
            },
        },
        {
            "comments_resolve",
            "Resolve or reopen a canvas comment.",
            {
                {"commentId", schema::string(), kRequired},
                {"resolved", schema::boolean()},
            },
        },
        {
            "comments_update",
            "Edit the text of a canvas comment.",
            {
                {"commentId", schema::string(), kRequired},
                {"text", schema::string(), kRequired},
            },
        },
        {
            "comments_delete",
            "Permanently delete a canvas comment thread.",
            {
                {"commentId", schema::string(), kRequired},
            },
        },
    };
}

} // namespace morvex
