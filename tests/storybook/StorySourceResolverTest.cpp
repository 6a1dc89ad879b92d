/*
 * Checks how a path from a story index becomes a file on disk, and which error code each
 * unacceptable path gets. A small monorepo is built in a temporary home with real links, hidden
 * files and a FIFO, then a table of index paths is resolved against the package and repository
 * roots. Accepted paths come back in normal form; refused ones are told apart by code, so a path
 * refused for the wrong reason also fails.
 */
#include "storybook/StorySourceResolver.h"

#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace morvex;

namespace {

namespace fs = std::filesystem;

// A monorepo whose Storybook is one package, beside another package, its own
// hidden files, links into and out of it, a FIFO and a file outside it.
TEST(StorySourceResolverTest, ResolvesIndexPathsOnlyToPlainFilesInsideTheRepository) {
    test::TempHome home;
    auto repository = home.root() / "repo";
    auto root = repository / "packages" / "ui";
    for (const auto& folder :
         {root / "src", repository / "packages" / "cards", repository / ".git", root / "src" / ".cache"})
        fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // anything is resolved.
    std::ofstream(root / "src" / "Button.stories.tsx") << "export default {}";
    std::ofstream(repository / "packages" / "cards" / "Card.tsx") << "export const Card = 1";
    std::ofstream(repository / ".env") << "TOKEN=secret";
    std::ofstream(repository / ".git" / "config") << "[core]";
    std::ofstream(root / "src" / ".cache" / "x.tsx") << "cached";
    // It really exists, so the refusals below cannot come from a missing file.
    std::ofstream(home.root() / "outside.tsx") << "not the project's";
    fs::create_symlink(home.root() / "outside.tsx", root / "src" / "Out.tsx");
    // The link has a plain name but a hidden target, so looking at the link's name alone would let
    // it through.
    fs::create_symlink(repository / ".env", root / "src" / "Env.tsx");
    fs::create_symlink(repository / "packages" / "cards" / "Card.tsx", root / "src" / "Card.tsx");
    // Opening a FIFO for reading can block until a writer comes, so its type has to be found out
    // without opening it.
    ASSERT_EQ(mkfifo((root / "src" / "Pipe.tsx").c_str(), 0600), 0);

    struct Case {
        std::string indexPath;
        std::optional<fs::path> expected;
        const char* code = "";
    };
    // Paths are relative to the Storybook package even with a leading slash. A hidden folder
    // counts even when a later ".." leaves it again, as in .cache/../Button.stories.tsx. The
    // explicit length 29 keeps the zero byte and the ".png" after it, which a C string would cut
    // off. An empty path and "///" are outside, while "./" names the package folder itself and so
    // is not a regular file.
    const Case cases[] = {
        {"./src/Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        {"src/Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        {"/src/Button.stories.tsx/", root / "src" / "Button.stories.tsx"},
        {"./src/./Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        // A monorepo's stories may live beside the Storybook package.
        {"../cards/Card.tsx", repository / "packages" / "cards" / "Card.tsx"},
        // A link elsewhere inside the repository is followed; the path stays as named.
        {"./src/Card.tsx", root / "src" / "Card.tsx"},
        {"../../../../../../../../etc/passwd", std::nullopt, "path.outside"},
        {"../../../outside.tsx", std::nullopt, "path.outside"},
        {"./src/Out.tsx", std::nullopt, "path.outside"},
        {"../../.env", std::nullopt, "path.hidden"},
        {"../../.git/config", std::nullopt, "path.hidden"},
        {"./src/.cache/x.tsx", std::nullopt, "path.hidden"},
        {"./src/.cache/../Button.stories.tsx", std::nullopt, "path.hidden"},
        {"./src/Env.tsx", std::nullopt, "path.hidden"},
        {"./src/Pipe.tsx", std::nullopt, "path.notRegular"},
        {"./src", std::nullopt, "path.notRegular"},
        {"./src/Missing.tsx", std::nullopt, "path.missing"},
        {std::string("./src/Button.stories.tsx\0.png", 29), std::nullopt, "path.control"},
        {"./src/Button\n.stories.tsx", std::nullopt, "path.control"},
        {"", std::nullopt, "path.outside"},
        {"///", std::nullopt, "path.outside"},
        {"./", std::nullopt, "path.notRegular"},
    };
    StorySourceRoots roots{root, repository};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indexPath);
        auto resolved = StorySourceResolver::sourceFile(roots, c.indexPath);
        if (c.expected) {
            ASSERT_TRUE(resolved) << resolved.error().message;
            // Normalising the expected path makes the comparison one of spelling, so a followed
            // link must come back under its own name, not its target's.
            EXPECT_EQ(*resolved, c.expected->lexically_normal());
        } else {
            ASSERT_FALSE(resolved) << *resolved;
            EXPECT_EQ(resolved.error().code, c.code) << resolved.error().message;
        }
    }
    EXPECT_FALSE(fs::exists(root / "src" / "Missing.tsx")) << "nothing is created";
}

} // namespace
