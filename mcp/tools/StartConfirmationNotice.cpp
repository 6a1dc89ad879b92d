/*
 * Fills a fixed message with two values from the connection, the start command as text and the
 * folder it would run in, so the agent can name both to the person.
 */
#include "mcp/tools/StartConfirmationNotice.h"

#include "storybook/ManagedStart.h"
#include "storybook/WorkspaceService.h"

namespace morvex {

std::string startConfirmationNotice(const WorkspaceConnection& connection) {
    return "Storybook is waiting for the person to allow its start command: Morvex asks them “Run “" +
           commandText(connection.startCommand) + "” in “" +
           WorkspaceService::startFolder(connection).string() +
           "”?” in its window and runs nothing until they answer. Ask them to answer Run there if they "
           "trust the project. Then call workspace_start_storybook again to wait until Storybook is ready, "
           "or workspace_status to follow it.";
}

} // namespace morvex
