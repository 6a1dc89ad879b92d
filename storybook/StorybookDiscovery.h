#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Finds the folders of a repository that host a Storybook and reads how each
// is started and where it serves. A folder hosts a Storybook when it holds a
// main config (".storybook/main" with a script extension); stories alone do
// not count. Stateless and never failing: what cannot be read gives fewer
// answers. Safe on any thread.
struct StorybookDiscovery {
    static constexpr int kMaximumDepth = 8;
    static constexpr std::string_view kDefaultURL = "http://127.0.0.1:6006";

    // The folder's Storybook main config: the first existing ".storybook/main"
    // with the extension ts, tsx, js, jsx, mjs or cjs, in that order.
    static std::optional<std::filesystem::path> configURL(const std::filesystem::path& storybookRoot);
    static bool hostsStorybook(const std::filesystem::path& folder) { return configURL(folder).has_value(); }

    // Every host at depths 0 to 8 below `root`, a folder before its subfolders
    // and siblings by path; symbolic links and the folders of skippedFolders()
    // are never entered, hidden entries never listed.
    static std::vector<std::filesystem::path> candidates(const std::filesystem::path& root);
    static bool isSkippedFolder(std::string_view name);

    // The text of the script `name` in the folder's package.json.
    static std::optional<std::string> scriptNamed(std::string_view name, const std::filesystem::path& folder);

    // How the folder's "storybook" script is run, chosen by its lock file, or
    // none without such a script. The script's own text is never run here:
    // the package manager runs it.
    static std::optional<std::vector<std::string>> startCommand(const std::filesystem::path& storybookRoot);

    // The port a script text asks for, by the first of -p N, --port N, -p=N,
    // --port=N that gives one from 1 to 65535.
    static std::optional<int> port(std::string_view script);

    // "http://127.0.0.1:" with the "storybook" script's port, else kDefaultURL.
    static std::string storybookURL(const std::filesystem::path& storybookRoot);

    // The direct child folders of `folder` that host a Storybook, in listing order.
    static std::vector<std::filesystem::path> childStorybookRoots(const std::filesystem::path& folder);
};

} // namespace morvex
