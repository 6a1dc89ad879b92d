/*
 * Turns the paths and branches the caller already has into the keys, relative paths and labels
 * that the project panel shows. The functions keep no state and compare paths as plain text,
 * without looking at the disk.
 */
#include "agent/AgentProjectRules.h"

namespace morvex {

std::string AgentProjectRules::rememberedFolderKey(const Uuid& documentID) {
    return "Morvex.terminalProject." + documentID.toString();
}

std::optional<std::string> AgentProjectRules::effectivePath(const std::optional<std::string>& repositoryRoot,
                                                            const std::optional<std::string>& projectFolder) {
    // An empty root counts as no root, so the chosen folder is used.
    if (repositoryRoot && !repositoryRoot->empty()) return repositoryRoot;
    return projectFolder;
}

std::string AgentProjectRules::storybookPath(const std::string& root, const std::string& storybook) {
    // Cuts by length without comparing the prefix, so the storybook must lie below the root.
    // "/w/app" and "/w/app/packages/ui/" leave "/packages/ui/", which is trimmed to "packages/ui".
    auto below = storybook.size() > root.size() ? storybook.substr(root.size()) : std::string();
    auto first = below.find_first_not_of('/');
    if (first == std::string::npos) return ".";
    auto last = below.find_last_not_of('/');
    return below.substr(first, last - first + 1);
}

std::string AgentProjectRules::candidateTitle(const std::string& root, const std::string& candidate) {
    // The added slash keeps "/w/app2" from passing as a folder below "/w/app".
    auto prefix = root + "/";
    return candidate.starts_with(prefix) ? candidate.substr(prefix.size()) : candidate;
}

std::string AgentProjectRules::folderName(const std::string& path) {
    auto folder = std::filesystem::path(path);
    // "/w/app/" has no filename, so its parent "/w/app" supplies "app". The root "/" stays as it
    // is and gives an empty name.
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path())
        folder = folder.parent_path();
    return folder.filename().string();
}

std::string AgentProjectRules::projectLabel(const LabelInput& input) {
    if (!input.effectivePath) return "Connect Repo";
    if (input.threadHasTitle && input.threadDirectory != *input.effectivePath &&
        input.threadDirectory != input.temporaryFolder)
        return folderName(input.threadDirectory);
    if (input.hasRepositoryRoot && input.currentBranch) return *input.currentBranch;
    if (input.branch) return *input.branch;
    return folderName(*input.effectivePath);
}

} // namespace morvex
