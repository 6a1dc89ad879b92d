/*
 * Covers finding Storybook projects in a folder tree and working out how to start and reach them.
 * Each test builds its own temporary folders, and the searches are compared as complete ordered
 * lists, so extra hits and a changed order fail too. The later tests go from package.json to the
 * script, then to the start command, the port and finally the local address.
 */
#include "storybook/StorybookDiscovery.h"

#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::makeStorybookHost;
using test::writeText;

TEST(StorybookDiscoveryTest, FindsTheMainConfigByExtensionOrder) {
    auto folder = test::makeTempFolder("config");
    EXPECT_FALSE(StorybookDiscovery::configURL(folder));
    writeText(folder / ".storybook/preview.ts", "");
    // Neither a preview file nor a main file with the extension json counts as a config.
    writeText(folder / ".storybook/main.json", "");
    EXPECT_FALSE(StorybookDiscovery::configURL(folder));
    // Files pile up in the same folder, so each check sees all earlier ones: tsx wins over cjs,
    // then ts wins over both.
    makeStorybookHost(folder, "cjs");
    makeStorybookHost(folder, "tsx");
    EXPECT_EQ(StorybookDiscovery::configURL(folder), folder / ".storybook/main.tsx");
    makeStorybookHost(folder, "ts");
    EXPECT_EQ(StorybookDiscovery::configURL(folder), folder / ".storybook/main.ts");
}

TEST(StorybookDiscoveryTest, SearchesEightLevelsDeep) {
    auto root = test::makeTempFolder("depth");
    auto depth8 = root / "1/2/3/4/5/6/7/8";
    // Sits on its own branch instead of below depth8, so it is missed because of its depth and not
    // because the search stopped at a found project.
    auto depth9 = root / "a/2/3/4/5/6/7/8/9";
    makeStorybookHost(depth8);
    makeStorybookHost(depth9);
    EXPECT_EQ(StorybookDiscovery::candidates(root), std::vector<fs::path>{depth8});
}

TEST(StorybookDiscoveryTest, NeverEntersSkippedFoldersLinksOrHiddenFolders) {
    auto root = test::makeTempFolder("skip");
    // Each host lies one folder below the skipped name, so the search must refuse to enter, not
    // just refuse to list. The entry deep/build shows that the rule also holds further down.
    for (auto name : {"node_modules", "vendor", "dist", "build", "worktrees", ".hidden", "deep/build"})
        makeStorybookHost(root / name / "pkg");
    auto elsewhere = test::makeTempFolder("elsewhere");
    makeStorybookHost(elsewhere);
    // The target is a valid project, so following the link would add a second result.
    fs::create_symlink(elsewhere, root / "linked");
    makeStorybookHost(root / "Build/pkg"); // case matters
    EXPECT_EQ(StorybookDiscovery::candidates(root), std::vector<fs::path>{root / "Build/pkg"});
}

TEST(StorybookDiscoveryTest, ListsAMonorepoFolderBeforeItsSubfolders) {
    auto root = test::makeTempFolder("monorepo");
    makeStorybookHost(root);
    // Created before ui but expected after it, so the result is sorted and does not follow
    // creation order. A found project does not end the search either: ui/nested is listed right
    // after ui.
    makeStorybookHost(root / "packages/web");
    makeStorybookHost(root / "packages/ui");
    makeStorybookHost(root / "packages/ui/nested");
    // Story files without a main config do not make a folder a candidate.
    writeText(root / "packages/stories-only/Button.stories.tsx", "");
    EXPECT_EQ(StorybookDiscovery::candidates(root),
              (std::vector<fs::path>{root, root / "packages/ui", root / "packages/ui/nested",
                                     root / "packages/web"}));
}

TEST(StorybookDiscoveryTest, ChildRootsAreDirectChildrenOnly) {
    auto root = test::makeTempFolder("children");
    // Two levels down, so it is out of reach for this lookup although nothing else in the folder
    // competes with it.
    makeStorybookHost(root / "deep/down");
    EXPECT_TRUE(StorybookDiscovery::childStorybookRoots(root).empty());
    makeStorybookHost(root / "app");
    makeStorybookHost(root / ".hidden");
    EXPECT_EQ(StorybookDiscovery::childStorybookRoots(root), std::vector<fs::path>{root / "app"});
}

TEST(StorybookDiscoveryTest, ReadsScripts) {
    auto folder = test::makeTempFolder("scripts");
    struct Case {
        const char* name;
        std::optional<std::string> packageJson;
        std::optional<std::string> expected;
    };
    // An unusable package.json is treated like an absent one: each broken shape gives no script,
    // with no separate error.
    std::vector<Case> cases{
        {"no file", std::nullopt, std::nullopt},
        {"not JSON", "{", std::nullopt},
        {"not an object", "[]", std::nullopt},
        {"scripts not an object", R"({"scripts": ["storybook"]})", std::nullopt},
        {"script not a string", R"({"scripts": {"storybook": 1}})", std::nullopt},
        {"script", R"({"scripts": {"storybook": "storybook dev -p 6006"}})", "storybook dev -p 6006"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Clears what the previous case wrote; removing an absent file is not an error, so the
        // first case passes through here too.
        fs::remove(folder / "package.json");
        if (item.packageJson) writeText(folder / "package.json", *item.packageJson);
        EXPECT_EQ(StorybookDiscovery::scriptNamed("storybook", folder), item.expected);
    }
}

TEST(StorybookDiscoveryTest, ChoosesTheStartCommandByLockFile) {
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        bool script;
        std::vector<std::string> lockFiles;
        Command expected;
    };
    // Without a storybook script there is no command, even with a lock file present. With both
    // lock files pnpm wins, whatever order they are written in. The npm form needs the extra "--"
    // so that --no-open reaches the script instead of npm.
    std::vector<Case> cases{
        {"no script", false, {"pnpm-lock.yaml"}, std::nullopt},
        {"pnpm", true, {"pnpm-lock.yaml"}, std::vector<std::string>{"pnpm", "storybook", "--no-open"}},
        {"yarn", true, {"yarn.lock"}, std::vector<std::string>{"yarn", "storybook", "--no-open"}},
        {"pnpm before yarn",
         true,
         {"yarn.lock", "pnpm-lock.yaml"},
         std::vector<std::string>{"pnpm", "storybook", "--no-open"}},
        {"npm otherwise",
         true,
         {"package-lock.json"},
         std::vector<std::string>{"npm", "run", "storybook", "--", "--no-open"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh folder for each case keeps lock files of earlier cases from deciding the
        // command.
        auto folder = test::makeTempFolder("lock");
        writeText(folder / "package.json",
                  item.script ? R"({"scripts": {"storybook": "storybook dev"}})" : "{}");
        for (const auto& lock : item.lockFiles)
            writeText(folder / lock, "");
        EXPECT_EQ(StorybookDiscovery::startCommand(folder), item.expected);
    }
}

TEST(StorybookDiscoveryTest, ExtractsThePort) {
    struct Case {
        const char* script;
        std::optional<int> expected;
    };
    // Both flags accept a space or an equals sign. Zero is refused, and so is 99999, which lies
    // above the highest port 65535. An unusable value does not end the search: "-p 99999 --port
    // 6200" still gives 6200.
    std::vector<Case> cases{
        {"storybook dev -p 6007", 6007},
        {"storybook dev --port=9009", 9009},
        {"storybook dev --port 7000", 7000},
        {"storybook dev -p=7001", 7001},
        {"storybook dev -p 7", std::nullopt},
        {"storybook dev --port 0", std::nullopt},
        {"storybook dev --port 00", std::nullopt},
        {"storybook dev -p 99999", std::nullopt},
        {"storybook dev --port 7000 -p 6100", 6100},
        {"storybook dev -p 99999 --port 6200", 6200},
        {"storybook dev", std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.script);
        EXPECT_EQ(StorybookDiscovery::port(item.script), item.expected);
    }
}

TEST(StorybookDiscoveryTest, BuildsTheAddressFromTheScript) {
    auto folder = test::makeTempFolder("address");
    // There is no package.json yet, so the address falls back to port 6006.
    EXPECT_EQ(StorybookDiscovery::storybookURL(folder), "http://127.0.0.1:6006");
    writeText(folder / "package.json", R"({"scripts": {"storybook": "storybook dev -p 6007"}})");
    // The same folder now gives another address, so the script has to be read again on each call.
    EXPECT_EQ(StorybookDiscovery::storybookURL(folder), "http://127.0.0.1:6007");
}

} // namespace
} // namespace morvex
