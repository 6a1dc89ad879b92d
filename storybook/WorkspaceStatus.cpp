/*
 * Turns what Git printed for a workspace into a WorkspaceStatus and carries that value to JSON and
 * back. The writer and the reader share the same five keys, so a key changed in one has to change
 * in the other.
 */
#include "storybook/WorkspaceStatus.h"

#include "document/DocumentCoding.h"
#include "storybook/TextTrim.h"

namespace morvex {

WorkspaceStatus WorkspaceStatus::fromGitOutput(WorkspaceConnection workspace, std::string_view branchOutput,
                                               std::string_view statusOutput, bool storybookRunning) {
    WorkspaceStatus status;
    status.workspace = std::move(workspace);
    status.branch = std::string(trimmedWhitespace(branchOutput));
    // Output made only of blanks or line breaks counts as clean.
    status.isDirty = !trimmedWhitespace(statusOutput).empty();
    std::size_t start = 0;
    while (start < statusOutput.size()) {
        auto end = statusOutput.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = statusOutput.size();
        if (end > start) status.status.emplace_back(statusOutput.substr(start, end - start));
        start = end + 1;
    }
    status.storybookRunning = storybookRunning;
    return status;
}

nlohmann::json toJson(const WorkspaceStatus& status) {
    return {
        {"workspace", toJson(status.workspace)},
        {"branch", status.branch},
        {"isDirty", status.isDirty},
        {"status", status.status},
        {"storybookRunning", status.storybookRunning},
    };
}

Result<WorkspaceStatus> workspaceStatusFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return fail("A workspace status must be a JSON object.");
    WorkspaceStatus status;
    auto workspace = value.find("workspace");
    if (workspace == value.end()) return fail("A workspace status needs \"workspace\".");
    status.workspace = TRY(workspaceConnectionFromJson(*workspace, "workspace"));
    // A missing key and a value of the wrong type both throw a json::exception, so one handler
    // turns either into a failed Result.
    try {
        status.branch = value.at("branch").get<std::string>();
        status.isDirty = value.at("isDirty").get<bool>();
        status.status = value.at("status").get<std::vector<std::string>>();
        status.storybookRunning = value.at("storybookRunning").get<bool>();
    } catch (const nlohmann::json::exception&) {
        return fail("A workspace status needs \"branch\", \"isDirty\", \"status\" and \"storybookRunning\".");
    }
    return status;
}

std::string_view description(WorkspacePathIssue issue) {
    // With no default label, compilers can warn about an enumerator left out here.
    switch (issue) {
    case WorkspacePathIssue::projectFolder:
        return "Project folder not found.";
    case WorkspacePathIssue::storybookFolder:
        return "Storybook folder not found.";
    }
    return {};
}

} // namespace morvex
