#pragma once

#include "agent/AgentRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace morvex {

// How the history browser narrows the saved threads: by project folder and
// by a query over titles and folder names.
struct AgentThreadFilter {
    // The folder an agent works in when the document has no project.
    static std::string temporaryFolder();

    // "Canvas only" for the temporary folder, else the folder's last name.
    static std::string scopeLabel(const std::string& directory);
    // The distinct folders of the threads, in plain byte order.
    static std::vector<std::string> directories(const std::vector<AgentConversationThread>& threads);
    // The menu of folders: "All projects" (empty id) first.
    static std::vector<InspectorOption> directoryOptions(const std::vector<std::string>& directories);

    // The threads of `directory` (all without one) whose title or scope label
    // contains `query` ignoring case; the query is used as typed.
    static std::vector<AgentConversationThread> filter(const std::vector<AgentConversationThread>& threads,
                                                       const std::string& query,
                                                       const std::optional<std::string>& directory);

    // How long ago, as a row says it: "now", "5 min ago", "3 hr ago", "2 days ago".
    static std::string age(double seconds);

    // What the list says when no thread passes.
    static std::string emptyText(const std::string& query);
};

} // namespace morvex
