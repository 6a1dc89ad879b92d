#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Where a canvas file lies in its Git repository: enough for a teammate to
// find it. Morvex only asks git three read-only questions (the checked-out
// branch, the commit of a detached head, the "origin" address) and never
// commits, pushes or fetches.
struct GitShareLocation {
    // The repository folder's name, "/", and the file's path inside it.
    std::string path;
    // The checked-out branch's short name, or the full commit identifier of a
    // detached head.
    std::string branch;
    bool isDetached = false;
    // The file's web page at that branch or commit, for an "origin" on GitHub
    // or GitLab.
    std::optional<std::string> remoteURL;

    friend bool operator==(const GitShareLocation&, const GitShareLocation&) = default;

    // Asks git about `file` in the repository rooted at `repository`. None
    // when git answers neither the branch nor the commit. Blocks while git
    // runs: never on the main thread.
    static std::optional<GitShareLocation> read(const std::filesystem::path& file,
                                                const std::filesystem::path& repository);

    // The web page of the file at `path` inside the repository at `revision`,
    // for a remote on GitHub or GitLab (https, http, ssh or the scp-like
    // "git@host:owner/repo" form); none for any other remote.
    static std::optional<std::string> remoteFileURL(const std::optional<std::string>& remote,
                                                    std::string_view revision, std::string_view path);

    // What "Copy path & branch" (or "& commit") puts on the clipboard: the
    // path, then "Branch: " or "Commit: " and the revision on a second line.
    std::string copyText() const;
};

// The host names the web links are made for, compared with a lower-cased host.
inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitLabHost = "gitlab.com";

} // namespace morvex
