#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvex::test {

// A real Git repository in a folder of the test's own, driven by the git on
// this computer; author and committer are fixed so commits never depend on
// the developer's settings.
class GitTestRepository {
  public:
    // Makes `root` and starts a repository there on the branch "main".
    explicit GitTestRepository(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }
    // Runs git in the repository and answers its trimmed standard output; a
    // failing command fails the test.
    std::string git(const std::vector<std::string>& arguments) const;
    // Stages everything and commits it; answers the new commit's identifier.
    std::string commitAll(const std::string& message) const;

  private:
    std::filesystem::path m_root;
};

} // namespace morvex::test
