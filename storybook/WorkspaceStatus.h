#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The Git state of a connection as agents receive it.
struct WorkspaceStatus {
    WorkspaceConnection workspace;
    // Empty on a detached head.
    std::string branch;
    bool isDirty = false;
    // The porcelain status lines as Git printed them, leading blanks kept.
    std::vector<std::string> status;
    bool storybookRunning = false;

    // Builds the status from Git's standard output of the branch and status queries.
    static WorkspaceStatus fromGitOutput(WorkspaceConnection workspace, std::string_view branchOutput,
                                         std::string_view statusOutput, bool storybookRunning);

    friend bool operator==(const WorkspaceStatus&, const WorkspaceStatus&) = default;
};

nlohmann::json toJson(const WorkspaceStatus& status);
Result<WorkspaceStatus> workspaceStatusFromJson(const nlohmann::json& value);

// Which folder of a stored connection is gone.
enum class WorkspacePathIssue { projectFolder, storybookFolder };

std::string_view description(WorkspacePathIssue issue);

} // namespace morvex
