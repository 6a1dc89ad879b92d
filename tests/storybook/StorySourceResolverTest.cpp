#include "storybook/StorySourceResolver.h"

#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace morvex;

TEST(StorySourceResolverTest, ResolvesIndexPathsToExistingFilesOnly) {
    test::TempHome home;
    auto root = home.root() / "app" / ".storybook-host";
    std::filesystem::create_directories(root / "src");
    std::filesystem::create_directories(home.root() / "app" / "packages");
    std::ofstream(root / "src" / "Button.stories.tsx") << "export default {}";
    std::ofstream(home.root() / "app" / "packages" / "Card.tsx") << "export const Card = 1";

    struct Case {
        const char* importPath;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"./src/Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        {"src/Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        {"/src/Button.stories.tsx/", root / "src" / "Button.stories.tsx"},
        {"./src/./Button.stories.tsx", root / "src" / "Button.stories.tsx"},
        // A monorepo's stories may live beside the Storybook package.
        {"../packages/Card.tsx", home.root() / "app" / "packages" / "Card.tsx"},
        {"./src/Missing.tsx", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
        {"./", root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.importPath);
        auto resolved = StorySourceResolver::fileURL(root, c.importPath);
        EXPECT_EQ(resolved.has_value(), c.expected.has_value());
        if (resolved && c.expected) {
            EXPECT_TRUE(std::filesystem::equivalent(*resolved, *c.expected));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "src" / "Missing.tsx")) << "nothing is created";
}
