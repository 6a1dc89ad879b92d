#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvex {

// The branch and commit of a Git working copy: a checkout, a pull or a new
// commit changes it, and the branch is what the panels show.
struct WorkspaceRevision {
    std::string branch;
    std::string commit;

    friend bool operator==(const WorkspaceRevision&, const WorkspaceRevision&) = default;

    // Reads the revision of the working copy `folder` lies in. Git runs as a
    // child process whose output the calling thread's main context collects,
    // so the loop never waits on it; `done` runs on a later turn. None when
    // the folder is in no working copy, HEAD names no commit or Git cannot
    // run. A detached head has the first 8 characters of its commit as branch.
    static void read(const std::filesystem::path& folder,
                     std::function<void(std::optional<WorkspaceRevision>)> done);
};

} // namespace morvex
