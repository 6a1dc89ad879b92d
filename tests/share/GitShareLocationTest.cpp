#include "share/GitShareLocation.h"

#include "tests/share/GitTestRepository.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(GitShareLocationTest, RemoteFileLinksOnlyForGitHubAndGitLab) {
    const std::string commit = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
    struct Case {
        std::optional<std::string> remote;
        std::string revision;
        std::string path;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"git@github.com:acme/ui.git", "main", "canvases/Home.morvex",
         "https://github.com/acme/ui/blob/main/canvases/Home.morvex"},
        {"https://gitlab.com/group/sub/ui.git", "feature/login", "Home.morvex",
         "https://gitlab.com/group/sub/ui/-/blob/feature%2Flogin/Home.morvex"},
        {"ssh://git@github.com:22/acme/ui", commit, "My Canvas.morvex",
         "https://github.com/acme/ui/blob/" + commit + "/My%20Canvas.morvex"},
        // User, password and port never reach the link.
        {"https://ann:secret@github.com:8443/acme/ui", "main", "a.morvex",
         "https://github.com/acme/ui/blob/main/a.morvex"},
        // The host is compared and written lower-cased; the rest keeps its case.
        {"https://GitHub.COM/Acme/UI.git", "main", "a.morvex",
         "https://github.com/Acme/UI/blob/main/a.morvex"},
        {"http://github.com/acme/ui", "v1#2?", "Café/50%.morvex",
         "https://github.com/acme/ui/blob/v1%232%3F/Caf%C3%A9/50%25.morvex"},
        {std::nullopt, "main", "a.morvex", std::nullopt},
        {"https://gitlab.example.com/acme/ui.git", "main", "a.morvex", std::nullopt},
        {"https://www.github.com/acme/ui", "main", "a.morvex", std::nullopt},
        {"git://github.com/acme/ui.git", "main", "a.morvex", std::nullopt},
        {"github.com/acme/ui", "main", "a.morvex", std::nullopt},
        {"deploy@github.com:acme/ui.git", "main", "a.morvex", std::nullopt},
        {"git@github.com", "main", "a.morvex", std::nullopt},
        {"https://github.com/", "main", "a.morvex", std::nullopt},
        {"https://github.com/acme/ui", "", "a.morvex", std::nullopt},
        {"https://github.com/acme/ui", "main", "", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.remote.value_or("(no remote)") + " " + test.revision + " " + test.path);
        EXPECT_EQ(GitShareLocation::remoteFileURL(test.remote, test.revision, test.path), test.link);
    }
}

class GitShareLocationReadTest : public testing::Test {
  protected:
    void writeCanvas(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "{}";
    }

    test::TempHome m_home;
    std::filesystem::path m_root = m_home.root() / "design-system";
    std::filesystem::path m_file = m_root / "canvases" / "Home.morvex";
};

TEST_F(GitShareLocationReadTest, ABranchWithAnOriginOnGitHub) {
    test::GitTestRepository repository(m_root);
    writeCanvas(m_file);
    repository.commitAll("Home");
    repository.git({"remote", "add", "origin", "git@github.com:acme/design-system.git"});

    // The file is named as the document holds it, not necessarily normalised.
    auto location = GitShareLocation::read(m_root / "canvases" / "." / "Home.morvex", m_root);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location,
              (GitShareLocation{"design-system/canvases/Home.morvex", "main", false,
                                "https://github.com/acme/design-system/blob/main/canvases/Home.morvex"}));
    EXPECT_EQ(location->copyText(), "design-system/canvases/Home.morvex\nBranch: main");
}

TEST_F(GitShareLocationReadTest, ADetachedHeadIsNamedByItsCommit) {
    test::GitTestRepository repository(m_root);
    writeCanvas(m_file);
    auto commit = repository.commitAll("Home");
    repository.git({"checkout", "--quiet", "--detach"});
    repository.git({"remote", "add", "origin", "https://gitlab.com/acme/design-system"});

    auto location = GitShareLocation::read(m_file, m_root);
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->isDetached);
    EXPECT_EQ(location->branch, commit);
    EXPECT_EQ(location->remoteURL,
              "https://gitlab.com/acme/design-system/-/blob/" + commit + "/canvases/Home.morvex");
    EXPECT_EQ(location->copyText(), "design-system/canvases/Home.morvex\nCommit: " + commit);
}

TEST_F(GitShareLocationReadTest, AnUnbornBranchWithoutOriginStillHasAPlace) {
    test::GitTestRepository repository(m_root);
    repository.git({"symbolic-ref", "HEAD", "refs/heads/feature/login"});
    writeCanvas(m_file);

    auto location = GitShareLocation::read(m_file, m_root);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location,
              (GitShareLocation{"design-system/canvases/Home.morvex", "feature/login", false, {}}));
}

TEST_F(GitShareLocationReadTest, AFolderGitDoesNotKnowHasNoPlace) {
    writeCanvas(m_file);
    EXPECT_EQ(GitShareLocation::read(m_file, m_root), std::nullopt);
}

} // namespace
} // namespace morvex
