#include "share/GitSharing.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

constexpr std::string_view kShareClosing =
    ". Include companion files when present. Exclude local caches and machine settings. Preserve existing "
    "object IDs. Commit the intended changes on a branch, push it, and open a pull request using this "
    "repository\u2019s conventions. Do not merge the pull request. If integrating changes, compare both "
    "branches with their common ancestor and ask about competing design edits. Validate the canvas JSON "
    "and request visual review in Morvex.";

TEST(GitSharingTest, UntitledCanvasIsNamedWithoutCompanionFolder) {
    EXPECT_EQ(GitSharing::prompt(std::nullopt, false),
              "Help share the current Morvex canvas through Git. Review its diff and related source, assets, "
              "and companion files" +
                  std::string(kShareClosing));
    EXPECT_EQ(GitSharing::prompt(std::nullopt, true),
              "Resolve Git conflicts in the current Morvex canvas. Compare the common ancestor and both "
              "branches. Match frames and comments by ID; preserve independent edits, ordering, and valid "
              "references. Do not regenerate IDs or choose one side wholesale. Ask about competing design "
              "changes. Include related source and companion files. Validate the JSON and summarize the "
              "result for visual review in Morvex. Do not commit until reviewed.");
}

TEST(GitSharingTest, SavedCanvasNamesItsPathAndCompanionFolder) {
    struct Case {
        std::string file;
        std::string companion;
    };
    const Case cases[] = {
        {"/projects/ui/canvases/Home.morvex", "/projects/ui/canvases/Home.designs"},
        {"/projects/ui/Home.final.morvex", "/projects/ui/Home.final.designs"},
        {"/projects/ui/Home", "/projects/ui/Home.designs"},
        // Inserted as they are: no quotes, no percent-encoding.
        {"/home/zoë/My Canvases/Café plan.morvex", "/home/zoë/My Canvases/Café plan.designs"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        EXPECT_EQ(GitSharing::companionFolder(test.file).string(), test.companion);
        auto sharing = GitSharing::prompt(std::filesystem::path(test.file), false);
        EXPECT_EQ(sharing,
                  "Help share " + test.file +
                      " through Git. Review its diff and related source, assets, and companion files (" +
                      test.companion + ")" + std::string(kShareClosing));
        auto conflicts = GitSharing::prompt(std::filesystem::path(test.file), true);
        EXPECT_TRUE(conflicts.starts_with("Resolve Git conflicts in " + test.file + ". Compare"));
        EXPECT_NE(conflicts.find("Include related source and companion files (" + test.companion +
                                 "). Validate the JSON"),
                  std::string::npos);
        EXPECT_TRUE(conflicts.ends_with("Do not commit until reviewed."));
        EXPECT_EQ(conflicts.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace morvex
