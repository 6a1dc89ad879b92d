#pragma once

#include "platform/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>

namespace morvex {

// The rules of choosing an agent's project from the panel that need no display.
struct AgentProjectRules {
    // The per-document user-defaults key of the repository chosen without a connection.
    static std::string rememberedFolderKey(const Uuid& documentID);

    // The connection's repository root when it has one, else the chosen folder.
    static std::optional<std::string> effectivePath(const std::optional<std::string>& repositoryRoot,
                                                    const std::optional<std::string>& projectFolder);

    // The Storybook folder below the root, trimmed of "/", "." for the root itself.
    static std::string storybookPath(const std::string& root, const std::string& storybook);
    // The name a candidate's button shows: its path below the root, or the
    // whole path for the root itself.
    static std::string candidateTitle(const std::string& root, const std::string& candidate);

    struct LabelInput {
        std::optional<std::string> effectivePath = {};
        // The current thread has begun, and in which folder its agent runs.
        bool threadHasTitle = false;
        std::string threadDirectory = {};
        std::string temporaryFolder = {};
        bool hasRepositoryRoot = false;
        std::optional<std::string> currentBranch = {};
        std::optional<std::string> branch = {};
    };
    // The context bar's project button: "Connect Repo", the folder of a
    // thread running elsewhere, the branch, or the project folder's name.
    static std::string projectLabel(const LabelInput& input);

    // The last name of a folder path.
    static std::string folderName(const std::string& path);
};

} // namespace morvex
